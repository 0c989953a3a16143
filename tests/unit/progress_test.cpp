// progress_test.cpp: the first menu item's "NN% name" on each poll tick.
#include "harness.h"

#include <cstring>

namespace {

// A device's reply as text and the number that ReplyToNumber must read from it.
struct NumberCase {
    const char* name;
    const char* reply;
    LONG value;
};

// Leading white space is skipped, one sign at most is taken, and digits are read up to the first
// other character. In "+-5" the minus comes where a digit should, so the result is 0. Values past
// either end of LONG stop at that end. The smallest is written as -2147483647 - 1 because
// 2147483648 does not fit a LONG, and "\xA0" stands apart from "5" so that the escape does not
// take in the digit.
const NumberCase kNumbers[] = {
    {"digits", "75", 75},
    {"blanks_first", "   75", 75},
    {"every_white_space_first", "\t\n\v\f\r75", 75},
    {"unit_after", "75ms", 75},
    {"letter_first", "a75", 0},
    {"empty", "", 0},
    {"minus", "-5", -5},
    {"plus", "+5", 5},
    {"two_signs", "+-5", 0},
    {"largest", "2147483647", 2147483647},
    {"one_over_saturates", "2147483648", 2147483647},
    {"far_over_saturates", "99999999999999", 2147483647}, // however long
    {"smallest", "-2147483648", -2147483647 - 1},
    {"far_under_saturates", "-99999999999999", -2147483647 - 1},
    {"high_byte_is_no_white_space",
     "\xA0"
     "5",
     0}, // a byte of 128 or more is no white space
};

class ReplyNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(ReplyNumber, ReadsLeniently) {
    EXPECT_EQ(ReplyToNumber(GetParam().reply), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Progress, ReplyNumber, testing::ValuesIn(kNumbers),
                         [](const auto& info) { return std::string(info.param.name); });

class Progress : public ProgramTest {
  protected:
    // The player with its popup known, as after the first right click, and a device playing.
    HWND Playing(const char* name, long long position, long long length) {
        // The order matters: the right press needs the window, and it stores the popup that Item
        // and Checked read. The choice of 0 closes the menu without toggling repeat.
        HWND w = CreatePlayer();
        desk->menu_choices = {0};
        SendMessageA(w, WM_TRAYNOTIFY, ID_TRAYICON, WM_RBUTTONDOWN);
        KillTimer(w, IDT_POLL); // the test ticks by hand
        lstrcpynA(PlayerState.displayName, name, sizeof PlayerState.displayName);
        media->length_ms = length;
        media->position_ms = position;
        EXPECT_EQ(mciSendStringA("open \"x.mid\" alias BGM", NULL, 0, NULL), 0u);
        EXPECT_EQ(mciSendStringA("play BGM", NULL, 0, NULL), 0u);
        return w;
    }

    // Looks the item up by its command number, and gives an empty string if nothing is copied. The
    // 300 bytes hold the longest text tested, 6 + 259 characters and the terminator.
    std::string Item() {
        char text[300] = "";
        GetMenuStringA(PlayerState.popup, IDM_PROGRESS, text, sizeof text, MF_BYCOMMAND);
        return text;
    }

    bool Checked() {
        return (GetMenuState(PlayerState.popup, IDM_PROGRESS, MF_BYCOMMAND) & MF_CHECKED) != 0;
    }
};

struct PercentCase {
    const char* name;
    long long position;
    long long length;
    const char* text;
};

// The percentage is position x 100 / length, cut down to a whole number and not limited to 100:
// 999 of 1000 gives 99, and 1010 of 1000 gives 101.
const PercentCase kPercents[] = {
    {"quarter", 75, 300, "25% song.mid"},
    {"one_short_of_the_end", 999, 1000, "99% song.mid"},
    {"start", 0, 300, "0% song.mid"},
    {"end", 300, 300, "100% song.mid"},
    {"past_the_end", 1010, 1000, "101% song.mid"},
    // Longer than six hours: position x 100 no longer fits 32 bits, the percentage is still true.
    {"seven_hours", 12600000, 25200000, "50% song.mid"},
};

class Percent : public Progress, public testing::WithParamInterface<PercentCase> {};

TEST_P(Percent, RewritesTheFirstItem) {
    HWND w = Playing("song.mid", GetParam().position, GetParam().length);
    SendMessageA(w, WM_TIMER, IDT_POLL, 0);
    EXPECT_EQ(Item(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Progress, Percent, testing::ValuesIn(kPercents),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Progress, QueriesInOrderAndOnlyWhilePlaying) {
    HWND w = Playing("song.mid", 75, 300);
    calls.clear();
    EXPECT_EQ(SendMessageA(w, WM_TIMER, IDT_POLL, 0), 0);
    // The mode is asked first, and its answer decides whether the other two queries are sent.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"status BGM mode", "status BGM position",
                                                    "status BGM length"}));
    // Each query names the window, with a reply buffer of 15.
    const Values first = Calls({{"winmm", "mciSendStringA"}})[0].args;
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[2], V::num(15));
    EXPECT_EQ(first[3], V::ptr(w));
    EXPECT_EQ(Count({"user32", "DefWindowProcA"}), 0u);

    mciSendStringA("stop BGM", NULL, 0, NULL);
    // Half of the length, so a rewrite would show 50%; the old 25% proves that there was none.
    media->position_ms = 150;
    calls.clear();
    SendMessageA(w, WM_TIMER, IDT_POLL, 0);
    EXPECT_EQ(Commands(), std::vector<std::string>{"status BGM mode"});
    EXPECT_EQ(Item(), "25% song.mid"); // kept from the last tick that played
}

TEST_F(Progress, NothingChangesWithoutADeviceOrALength) {
    // Set up without Playing, which would open a device.
    HWND w = CreatePlayer();
    desk->menu_choices = {0};
    SendMessageA(w, WM_TRAYNOTIFY, ID_TRAYICON, WM_RBUTTONDOWN);
    calls.clear();
    SendMessageA(w, WM_TIMER, IDT_POLL, 0); // no device open: the mode query fails
    EXPECT_EQ(Commands(), std::vector<std::string>{"status BGM mode"});
    EXPECT_EQ(Item(), "Now loading...");

    // A length of 0 can't be divided by, so the tick must leave the item alone even though the
    // device plays.
    media->length_ms = 0;
    mciSendStringA("open \"x.mid\" alias BGM", NULL, 0, NULL);
    mciSendStringA("play BGM", NULL, 0, NULL);
    SendMessageA(w, WM_TIMER, IDT_POLL, 0);
    // The calls were not cleared in between, so this covers the tick without a device as well.
    EXPECT_EQ(Count({"user32", "ModifyMenuA"}), 0u);
    EXPECT_EQ(Item(), "Now loading...");
}

TEST_F(Progress, BeforeTheFirstPopupTheFirstOpeningSaysNowLoading) {
    HWND w = CreatePlayer();
    media->length_ms = 300;
    media->position_ms = 75;
    mciSendStringA("open \"x.mid\" alias BGM", NULL, 0, NULL);
    mciSendStringA("play BGM", NULL, 0, NULL);
    SendMessageA(w, WM_TIMER, IDT_POLL, 0);
    // The tick does try the rewrite, but with a null menu, so the menu's original text is still
    // there when it first opens.
    EXPECT_NE(Find({"user32", "ModifyMenuA", {V::null()}}), std::string::npos);
    desk->menu_choices = {0};
    SendMessageA(w, WM_TRAYNOTIFY, ID_TRAYICON, WM_RBUTTONDOWN);
    ASSERT_EQ(desk->popups.size(), 1u);
    EXPECT_EQ(desk->popups[0].items[0], "Now loading...");
}

TEST_F(Progress, CheckMarkFollowsRepeatOnEveryRewrite) {
    HWND w = Playing("song.mid", 75, 300);
    SendMessageA(w, WM_COMMAND, IDM_PROGRESS, 0);
    SendMessageA(w, WM_TIMER, IDT_POLL, 0);
    EXPECT_TRUE(Checked());
    // Set directly, past the command that also changes the mark, so only the next rewrite can
    // remove it.
    PlayerState.repeat = 0; // the switch is off, though the mark was set before
    SendMessageA(w, WM_TIMER, IDT_POLL, 0);
    EXPECT_FALSE(Checked());
}

TEST_F(Progress, NameShowsWholeOrNotAtAll) {
    HWND w = Playing("", 75, 300);
    SendMessageA(w, WM_TIMER, IDT_POLL, 0);
    // An empty name still leaves the blank after the percent sign.
    EXPECT_EQ(Item(), "25% ");

    // 100 bytes of double-byte characters, each with 0x5C as its second byte (ソ).
    std::string name;
    // 0x5C alone is a backslash, so handling the name byte by byte as a path or an escape would
    // damage it.
    for (int i = 0; i < 50; i++) {
        name += "\x83\x5C";
    }
    lstrcpynA(PlayerState.displayName, name.c_str(), sizeof PlayerState.displayName);
    SendMessageA(w, WM_TIMER, IDT_POLL, 0);
    EXPECT_EQ(Item(), "25% " + name);

    std::string longest(259, 'n');
    lstrcpynA(PlayerState.displayName, longest.c_str(), sizeof PlayerState.displayName);
    // 3030 x 100 / 300 = 1010, a four-digit percentage, so the longest name meets a long prefix
    // and must still not be cut.
    media->position_ms = 3030;
    SendMessageA(w, WM_TIMER, IDT_POLL, 0);
    EXPECT_EQ(Item(), "1010% " + longest);
}

TEST_F(Progress, AnOpenMenuShowsTheChangeAtOnce) {
    HWND w = Playing("song.mid", 75, 300);
    desk->open_ms = 600;
    desk->menu_choices = {0};
    // Clears the changes made so far, so that what is found below comes from this opening.
    desk->changes.clear();
    // Playing stopped the poll, so it is started again under the same number; 600 ms leaves room
    // for a tick while the menu is open.
    SetTimer(w, IDT_POLL, 200, NULL);
    SendMessageA(w, WM_TRAYNOTIFY, ID_TRAYICON, WM_RBUTTONDOWN);
    // The poll ran inside the popup's modal loop and its rewrite reached the open menu.
    ASSERT_FALSE(desk->changes.empty());
    EXPECT_EQ(desk->changes.back(), "25% song.mid");
}

} // namespace
