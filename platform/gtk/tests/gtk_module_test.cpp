// gtk_module_test.cpp: the GTK module for real, on a private X server: boxes answered by keys,
// clicks and the close button, popup menus placed, chosen, cancelled, changed while open and
// popped up past another client's grab, fonts measured and dialogs shown where the layer puts
// them, with their keys. The user's input comes through XTest.
#include "gtk/gtk_private.h"
#include "x_session.h"

#include <dlfcn.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Both are set in Environment::SetUp before the first test and stay null until then. g_x is a
// borrowed pointer to the session that Environment owns.
xtest::XSession* g_x = nullptr;
const NalvoGtkModule* g_gtk = nullptr;

// One X server and one loaded module serve the whole run, so each test has to leave no window or
// grab behind for the next. The session comes first because its constructor sets DISPLAY, which
// has to name the private server before open_display connects.
class Environment : public ::testing::Environment {
  public:
    void SetUp() override {
        x_ = std::make_unique<xtest::XSession>();
        g_x = x_.get();
        void* library = dlopen(NALVO_GTK_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        // A fatal failure in a global SetUp makes gtest skip the tests, so none of them runs with
        // g_gtk still null.
        ASSERT_NE(library, nullptr) << dlerror();
        auto entry = reinterpret_cast<NalvoGtkModuleEntry>(dlsym(library, NALVO_GTK_MODULE_ENTRY));
        ASSERT_NE(entry, nullptr);
        g_gtk = entry();
        ASSERT_EQ(g_gtk->version, static_cast<unsigned>(NALVO_GTK_MODULE_VERSION));
        ASSERT_EQ(g_gtk->open_display(), 1);
    }
    void TearDown() override {
        g_x = nullptr;
        x_.reset();
    }

  private:
    std::unique_ptr<xtest::XSession> x_;
};

// Registering from a static initializer puts the environment in place before main runs the tests.
// gtest takes ownership of the object and deletes it; the variable exists just to make the call
// happen.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

// The one window of the module on screen, once it shows.
xtest::XWindow WaitForWindow() {
    // found is set afresh on each poll, so a timeout with no window, or with two, gives 0. Callers
    // therefore check for 0, and a test with a box and a menu open together has to count windows
    // itself.
    xtest::XWindow found = 0;
    xtest::run_until([&] {
        auto windows = g_x->named_windows();
        found = windows.size() == 1 ? windows[0] : 0;
        return found != 0;
    });
    return found;
}

bool NoWindowLeft() {
    return xtest::run_until([] { return g_x->named_windows().empty(); });
}

// Where a widget of ours is on the screen, its centre.
void CentreOf(GtkWidget* widget, int* x, int* y) {
    // The allocation is relative to the GdkWindow the widget draws on, and the origin places that
    // window on the screen. An origin of (300, 200) and an allocation at (0, 50) sized 120 by 24
    // give (360, 262). This suits buttons and menu items, which draw on their parent's window.
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &ox, &oy);
    *x = ox + a.x + a.width / 2;
    *y = oy + a.y + a.height / 2;
}

// ---- message boxes ----

struct Answer {
    // The -1 marks a box not yet answered. The calls are counted apart from the value so that a
    // second callback with the same answer still shows.
    int value = -1;
    int calls = 0;
};

// The context is the Answer on the test's stack, so a box has to be answered or closed before that
// test returns.
void Answered(void* context, int answer) {
    auto* a = static_cast<Answer*>(context);
    a->value = answer;
    a->calls++;
}

// Reads GTK's own list of toplevels, which works because the module's widgets live in this
// process. Returns null when no message dialog is visible, and the last one in the list if there
// are several.
GtkWidget* OpenDialog() {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
            found = GTK_WIDGET(l->data);
        }
    }
    // Frees the list cells alone; the windows in it are borrowed.
    g_list_free(all);
    return found;
}

// The user's acts on a box, and what they press or click.
enum class Act { Key, Close, ClickButton };
struct Step {
    Act act;
    const char* what; // a keysym, or the response's button for ClickButton ("ok", "yes", "no")
};

// default_button is a position, not an answer: with yes and no, 0 makes Enter say yes and 1 makes
// it say no.
struct BoxCase {
    const char* name;
    int buttons;
    int default_button;
    std::vector<Step> ignored; // acts that must leave the box open
    Step answer;
    int expected;
};

// Keys go to whichever window has the focus, so the box must be focused before the first step. The
// window argument matters for Close alone.
void Do(const Step& step, xtest::XWindow window) {
    switch (step.act) {
        case Act::Key:
            g_x->key(step.what);
            break;
        case Act::Close:
            g_x->close_window(window);
            break;
        case Act::ClickButton: {
            const std::string which = step.what;
            // Any name other than "ok" or "yes" is taken as no. A response the box lacks gives a
            // null button, which the assertion below catches.
            const gint response = which == "ok"    ? GTK_RESPONSE_OK
                                  : which == "yes" ? GTK_RESPONSE_YES
                                                   : GTK_RESPONSE_NO;
            GtkWidget* button =
                gtk_dialog_get_widget_for_response(GTK_DIALOG(OpenDialog()), response);
            // A fatal assertion leaves just this helper, not the test that called it; the test
            // then fails in its own wait for an answer.
            ASSERT_NE(button, nullptr);
            int x, y;
            CentreOf(button, &x, &y);
            g_x->click(x, y);
            break;
        }
    }
}

class BoxAnswers : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxAnswers, AsThePlatformAnswers) {
    const BoxCase& c = GetParam();
    Answer answer;
    NalvoGtkBox* box = g_gtk->show_box("Nalvo", "text", c.buttons, c.default_button,
                                       NALVO_GTK_ICON_NONE, Answered, &answer);
    ASSERT_NE(box, nullptr);
    const xtest::XWindow window = WaitForWindow();
    ASSERT_NE(window, 0u);
    // With no window manager to hand out the focus, the test sets it itself. The pause after it
    // lets GTK handle the focus change before a key arrives.
    g_x->focus(window);
    xtest::settle(100);
    // Each ignored act gets its own pause with the main loop running, so a wrong answer is
    // reported at the act that caused it.
    for (const Step& step : c.ignored) {
        Do(step, window);
        xtest::settle();
        EXPECT_EQ(answer.calls, 0) << "the box took an act it has no answer for";
    }
    Do(c.answer, window);
    ASSERT_TRUE(xtest::run_until([&] { return answer.calls > 0; }));
    // The wait above ends at the first callback; this extra time lets a wrong second one arrive
    // before the count is checked.
    xtest::settle(100);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.value, c.expected);
    EXPECT_TRUE(NoWindowLeft());
}

// Where a letter or click is tested, the default is the other button: YesByItsLetter starts on no,
// so yes can't come from the default. YesNoIgnoresEscapeAndClose sends Escape and then a close
// request, expects zero calls after each, and then needs "n" to give the no answer. An OK box has
// a single answer, so Escape and the close button give it too.
const BoxCase kBoxCases[] = {
    {"OkByEnter", NALVO_GTK_BUTTONS_OK, 0, {}, {Act::Key, "Return"}, NALVO_GTK_ANSWER_OK},
    {"OkByEscape", NALVO_GTK_BUTTONS_OK, 0, {}, {Act::Key, "Escape"}, NALVO_GTK_ANSWER_OK},
    {"OkByCloseButton", NALVO_GTK_BUTTONS_OK, 0, {}, {Act::Close, ""}, NALVO_GTK_ANSWER_OK},
    {"OkByClick", NALVO_GTK_BUTTONS_OK, 0, {}, {Act::ClickButton, "ok"}, NALVO_GTK_ANSWER_OK},
    {"YesIsTheDefault",
     NALVO_GTK_BUTTONS_YES_NO,
     0,
     {},
     {Act::Key, "Return"},
     NALVO_GTK_ANSWER_YES},
    {"NoAsSecondDefault",
     NALVO_GTK_BUTTONS_YES_NO,
     1,
     {},
     {Act::Key, "Return"},
     NALVO_GTK_ANSWER_NO},
    {"YesNoIgnoresEscapeAndClose",
     NALVO_GTK_BUTTONS_YES_NO,
     0,
     {{Act::Key, "Escape"}, {Act::Close, ""}},
     {Act::Key, "n"},
     NALVO_GTK_ANSWER_NO},
    {"YesByItsLetter", NALVO_GTK_BUTTONS_YES_NO, 1, {}, {Act::Key, "y"}, NALVO_GTK_ANSWER_YES},
    {"NoByClick", NALVO_GTK_BUTTONS_YES_NO, 0, {}, {Act::ClickButton, "no"}, NALVO_GTK_ANSWER_NO},
    {"OkBoxIgnoresLetters",
     NALVO_GTK_BUTTONS_OK,
     0,
     {{Act::Key, "n"}},
     {Act::Key, "space"},
     NALVO_GTK_ANSWER_OK},
};

// Each case is named after its first field, as in Box/BoxAnswers.AsThePlatformAnswers/OkByEnter.
// gtest wants these names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Box, BoxAnswers, ::testing::ValuesIn(kBoxCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Box, CaptionedCentredAndItsJapaneseTextHasGlyphs) {
    const char* text = "再生に失敗しました。\n対応しているファイルを指定して下さい。";
    Answer answer;
    NalvoGtkBox* box = g_gtk->show_box("Nalvo", text, NALVO_GTK_BUTTONS_OK, 0, NALVO_GTK_ICON_ERROR,
                                       Answered, &answer);
    ASSERT_NE(box, nullptr);
    const xtest::XWindow window = WaitForWindow();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(g_x->title_of(window), "Nalvo");
    EXPECT_EQ(g_x->text_of(window).value_or(""), text);
    const xtest::Geometry g = g_x->geometry_of(window);
    // The private screen is 1024 by 768, so the centre is (512, 384); the 2 pixels allow for
    // halves lost in integer division.
    EXPECT_NEAR(g.x + g.width / 2, 1024 / 2, 2);
    EXPECT_NEAR(g.y + g.height / 2, 768 / 2, 2);

    // Every character has a glyph in the fonts installed (no boxes for missing glyphs), and the
    // text is shown as given: two lines, no markup taken from it.
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(OpenDialog()));
    GList* labels = gtk_container_get_children(GTK_CONTAINER(area));
    ASSERT_NE(labels, nullptr);
    // The first child of the message area is the label with the main text. The pointer stays good
    // after the list is freed, because the list doesn't own the label.
    GtkLabel* label = GTK_LABEL(labels->data);
    g_list_free(labels);
    EXPECT_STREQ(gtk_label_get_text(label), text);
    PangoLayout* layout = gtk_label_get_layout(label);
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0);
    EXPECT_EQ(pango_layout_get_line_count(layout), 2);

    g_gtk->close_box(box);
    EXPECT_TRUE(NoWindowLeft());
    // NoWindowLeft returns as soon as the window is gone, so a late callback needs this time to
    // show itself.
    xtest::settle(100);
    EXPECT_EQ(answer.calls, 0) << "a box taken down is not answered";
}

// The strings change visibly if they are interpreted. Read as markup, the text would lose its tags
// and show "%s%n&"; used as a format, %s and %n would ask for arguments that nobody passed.
TEST(Box, TextIsNeverMarkupNorFormat) {
    Answer answer;
    NalvoGtkBox* box = g_gtk->show_box("%s%n", "<b>%s%n&amp;</b>", NALVO_GTK_BUTTONS_OK, 0,
                                       NALVO_GTK_ICON_NONE, Answered, &answer);
    ASSERT_NE(box, nullptr);
    const xtest::XWindow window = WaitForWindow();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(g_x->title_of(window), "%s%n");
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(OpenDialog()));
    GList* labels = gtk_container_get_children(GTK_CONTAINER(area));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(labels->data)), "<b>%s%n&amp;</b>");
    g_list_free(labels);
    g_gtk->close_box(box);
    EXPECT_TRUE(NoWindowLeft());
}

// ---- popup menus ----

struct Closed {
    // An id of 0 is also what a menu closed without a choice reports, so calls is what tells that
    // case from a menu still open.
    unsigned id = 0;
    int calls = 0;
};

void MenuClosed(void* context, unsigned id) {
    auto* c = static_cast<Closed*>(context);
    c->id = id;
    c->calls++;
}

// Tests pick items by position, counting the separator: 0 is id 2000, 1 the separator, 2 is id
// 2001 and 3 is id 2002.
const NalvoGtkMenuItem kTrayItems[] = {
    {"Now loading...", 2000, 0},
    {"", 0, NALVO_GTK_ITEM_SEPARATOR},
    {"バージョン情報", 2001, 0},
    {"終了", 2002, 0},
};
// The form in which the module's _NALVO_TEXT property gives these items: one line each, with a box
// for the check mark and a lone dash for a separator.
const char* const kTrayText = "[ ] Now loading...\n-\n[ ] バージョン情報\n[ ] 終了";

// GTK wraps an open menu in a popup toplevel, so the menu is found as that window's child. Message
// dialogs are passed over because their child is no menu. Null means that no menu is open or that
// the index is past its end.
GtkWidget* OpenMenuItem(int index) {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
        if (GTK_IS_MENU(child) && gtk_widget_get_visible(child)) {
            GList* items = gtk_container_get_children(GTK_CONTAINER(child));
            found = GTK_WIDGET(g_list_nth_data(items, static_cast<guint>(index)));
            g_list_free(items);
        }
    }
    g_list_free(all);
    return found;
}

// The position is computed at each click, so it holds after items have changed size. Button 1 is
// the left one, 3 the right.
void ClickItem(int index, unsigned button = 1) {
    GtkWidget* item = OpenMenuItem(index);
    ASSERT_NE(item, nullptr);
    int x, y;
    CentreOf(item, &x, &y);
    g_x->click(x, y, button);
}

// gtest builds a new fixture for each test, so closed_ starts at zero calls every time.
class Popup : public ::testing::Test {
  protected:
    // Moves the pointer away from where the last test left it; lying over a new menu, it could
    // select an item and change what the Down key reaches.
    void SetUp() override { g_x->move(5, 5); }

    xtest::XWindow Show(int x, int y) {
        popup_ = g_gtk->show_popup(kTrayItems, 4, x, y, 0, MenuClosed, &closed_);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns
        // void.
        EXPECT_NE(popup_, nullptr);
        return WaitForWindow();
    }
    // Waits for the first callback, then a little longer, so that a second one would be counted.
    // An id of 0 stands for no choice.
    void ExpectClosedWith(unsigned id) {
        ASSERT_TRUE(xtest::run_until([&] { return closed_.calls > 0; }));
        xtest::settle(100);
        EXPECT_EQ(closed_.calls, 1);
        EXPECT_EQ(closed_.id, id);
        EXPECT_TRUE(NoWindowLeft());
    }

    NalvoGtkPopup* popup_ = nullptr;
    Closed closed_;
};

TEST_F(Popup, TopLeftCornerAtThePointWithTheItems) {
    const xtest::XWindow window = Show(300, 200);
    ASSERT_NE(window, 0u);
    const xtest::Geometry g = g_x->geometry_of(window);
    EXPECT_NEAR(g.x, 300, 2);
    EXPECT_NEAR(g.y, 200, 2);
    EXPECT_EQ(g_x->text_of(window).value_or(""), kTrayText);
    g_x->key("Escape");
    ExpectClosedWith(0);
}

TEST_F(Popup, StaysOnTheScreenNearItsEdge) {
    // The point leaves 4 pixels to the right and 8 below, so the menu can't fit with its corner
    // there and has to be shifted.
    const xtest::XWindow window = Show(1020, 760);
    ASSERT_NE(window, 0u);
    const xtest::Geometry g = g_x->geometry_of(window);
    EXPECT_GE(g.x, 0);
    EXPECT_GE(g.y, 0);
    EXPECT_LE(g.x + g.width, 1024);
    EXPECT_LE(g.y + g.height, 768);
    g_x->key("Escape");
    ExpectClosedWith(0);
}

TEST_F(Popup, ClickChoosesTheItemUnderThePointer) {
    ASSERT_NE(Show(300, 200), 0u);
    ClickItem(3);
    ExpectClosedWith(2002);
}

TEST_F(Popup, KeysChooseToo) {
    ASSERT_NE(Show(300, 200), 0u);
    // The first Down selects item 0; the second skips the separator and lands on position 2, which
    // has id 2001.
    g_x->key("Down");
    g_x->key("Down");
    g_x->key("Return");
    ExpectClosedWith(2001);
}

TEST_F(Popup, ClickElsewhereClosesWithNoChoice) {
    ASSERT_NE(Show(300, 200), 0u);
    // The point is left of the menu, which starts at x 300. The menu learns of the click through
    // its pointer grab.
    g_x->click(50, 600);
    ExpectClosedWith(0);
}

TEST_F(Popup, SeparatorChoosesNothingAndTheMenuStays) {
    ASSERT_NE(Show(300, 200), 0u);
    ClickItem(1);
    xtest::settle();
    EXPECT_EQ(closed_.calls, 0);
    // Choosing an item now proves that the menu survived the click on the separator.
    ClickItem(0);
    ExpectClosedWith(2000);
}

TEST_F(Popup, RightButtonChoosesNothing) {
    ASSERT_NE(Show(300, 200), 0u);
    ClickItem(2, 3);
    xtest::settle();
    EXPECT_EQ(closed_.calls, 0);
    ClickItem(2, 1);
    ExpectClosedWith(2001);
}

TEST_F(Popup, ChangesShowAtOnceAndChooseNothing) {
    const xtest::XWindow window = Show(300, 200);
    ASSERT_NE(window, 0u);
    // A single underscore marks a mnemonic and vanishes from the shown text, while a doubled one
    // shows as one: "a_b" reads "ab" here and "a__b" below reads "a_b".
    const NalvoGtkMenuItem progress = {"50% a_b.wav", 2000, NALVO_GTK_ITEM_CHECKED};
    g_gtk->update_item(popup_, 0, &progress);
    xtest::settle(100);
    EXPECT_EQ(g_x->text_of(window).value_or(""), "[x] 50% ab.wav\n-\n[ ] バージョン情報\n[ ] 終了");
    const NalvoGtkMenuItem unchecked = {"51% a__b.wav", 2000, 0};
    g_gtk->update_item(popup_, 0, &unchecked);
    // The item turns into a separator in place, so the last item keeps position 3.
    const NalvoGtkMenuItem separator = {"", 0, NALVO_GTK_ITEM_SEPARATOR};
    g_gtk->update_item(popup_, 2, &separator);
    const NalvoGtkMenuItem grayed = {"終了", 2002, NALVO_GTK_ITEM_GRAYED};
    g_gtk->update_item(popup_, 3, &grayed);
    xtest::settle(100);
    EXPECT_EQ(g_x->text_of(window).value_or(""), "[ ] 51% a_b.wav\n-\n-\n[ ] 終了 (grayed)");
    // GTK emits a check item's activate signal when a program sets its state too, so an update
    // could be mistaken for the user's choice.
    EXPECT_EQ(closed_.calls, 0) << "a check mark set by the program is no choice";
    ClickItem(3);
    xtest::settle();
    EXPECT_EQ(closed_.calls, 0) << "a greyed item can't be chosen";
    ClickItem(0);
    ExpectClosedWith(2000);
}

TEST_F(Popup, WaitsForAGrabThatAnotherClientHolds) {
    ASSERT_TRUE(g_x->grab_pointer());
    // Called directly because Show would wait for a window that must not appear yet. The popup
    // handle is returned even though the menu can't open.
    popup_ = g_gtk->show_popup(kTrayItems, 4, 300, 200, 0, MenuClosed, &closed_);
    ASSERT_NE(popup_, nullptr);
    xtest::settle();
    EXPECT_TRUE(g_x->named_windows().empty()) << "no menu without its grab";
    EXPECT_EQ(closed_.calls, 0);
    g_x->ungrab_pointer();
    ASSERT_NE(WaitForWindow(), 0u);
    ClickItem(2);
    ExpectClosedWith(2001);
}

TEST_F(Popup, GivesUpOnAGrabThatStaysAndClosesWithNoChoice) {
    ASSERT_TRUE(g_x->grab_pointer());
    popup_ = g_gtk->show_popup(kTrayItems, 4, 300, 200, 0, MenuClosed, &closed_);
    ASSERT_NE(popup_, nullptr);
    // Ten seconds instead of the usual eight, to leave the module time to give up by itself.
    ASSERT_TRUE(xtest::run_until([&] { return closed_.calls > 0; }, 10));
    g_x->ungrab_pointer();
    EXPECT_EQ(closed_.id, 0u);
    // With the grab free again, a menu that was still being retried would open in this time.
    xtest::settle();
    EXPECT_EQ(closed_.calls, 1);
    EXPECT_TRUE(g_x->named_windows().empty());
}

TEST_F(Popup, TakenDownWhileOpenReportsNothing) {
    ASSERT_NE(Show(300, 200), 0u);
    g_gtk->close_popup(popup_);
    EXPECT_TRUE(NoWindowLeft());
    xtest::settle();
    EXPECT_EQ(closed_.calls, 0);
    // The grab went with it: the next menu opens.
    Closed next;
    // A separate counter keeps this menu's callback apart from closed_, which must stay at zero
    // for the first one.
    ASSERT_NE(g_gtk->show_popup(kTrayItems, 4, 100, 100, 0, MenuClosed, &next), nullptr);
    ASSERT_NE(WaitForWindow(), 0u);
    g_x->key("Escape");
    ASSERT_TRUE(xtest::run_until([&] { return next.calls > 0; }));
    EXPECT_EQ(next.id, 0u);
}

TEST_F(Popup, OpensOverAnOpenBox) {
    Answer answer;
    NalvoGtkBox* box = g_gtk->show_box("Nalvo", "text", NALVO_GTK_BUTTONS_OK, 0,
                                       NALVO_GTK_ICON_NONE, Answered, &answer);
    ASSERT_NE(WaitForWindow(), 0u);
    popup_ = g_gtk->show_popup(kTrayItems, 4, 50, 50, 0, MenuClosed, &closed_);
    // WaitForWindow accepts exactly one window, so the box and the menu together are counted here.
    ASSERT_TRUE(xtest::run_until([] { return g_x->named_windows().size() == 2; }));
    ClickItem(3);
    ASSERT_TRUE(xtest::run_until([&] { return closed_.calls > 0; }));
    EXPECT_EQ(closed_.id, 2002u);
    EXPECT_EQ(answer.calls, 0);
    g_gtk->close_box(box);
    EXPECT_TRUE(NoWindowLeft());
}

// ---- fonts and dialogs ----

TEST(Font, TheJapaneseFaceIsMeasuredAtItsPixelSize) {
    int letters = 0;
    int height = 0;
    ASSERT_EQ(g_gtk->measure_font("IPAPGothic", 12, &letters, &height), 1);
    // IPA P Gothic's ascent and descent make up its em; 52 proportional letters of 12 pixels.
    EXPECT_EQ(height, 12);
    // letters is the summed width of the 52 letters, so the bounds are 208 and 624 pixels: an
    // average above 4 and below the full 12 of a fixed-width em.
    EXPECT_GT(letters, 52 * 4);
    EXPECT_LT(letters, 52 * 12);
    int larger = 0;
    ASSERT_EQ(g_gtk->measure_font("IPAPGothic", 24, &larger, &height), 1);
    EXPECT_EQ(height, 24);
    EXPECT_GT(larger, letters);
}

struct DialogEvents {
    // Kept in order of arrival, so the test can tell which key or click gave which id.
    std::vector<int> commands;
    int closes = 0;
};

void Command(void* context, int id) {
    static_cast<DialogEvents*>(context)->commands.push_back(id);
}

void Close(void* context) {
    static_cast<DialogEvents*>(context)->closes++;
}

TEST(Dialog, ShowsWhereItIsPutAndItsKeysAndCloseBoxReachTheLayer) {
    const unsigned pixels[4] = {0xFF0000FF, 0xFF00FF00, 0x00000000, 0xFFFFFFFF};
    const NalvoGtkControl controls[] = {
        {NALVO_GTK_CONTROL_ICON, 3001, 14, 12, 2, 2, 0, "", pixels, 2, 2, 0},
        {NALVO_GTK_CONTROL_TEXT, -1, 56, 12, 280, 36, 315, "Nalvo Version 1.20\nline two", nullptr,
         0, 0, 0},
        {NALVO_GTK_CONTROL_BUTTON, 3002, 126, 54, 88, 21, 0, "OK", nullptr, 0, 0, 1},
    };
    const NalvoGtkDialogForm form = {"バージョン情報", "IPAPGothic", 12, 336, 96, 1, controls, 3};
    DialogEvents events;
    NalvoGtkDialog* dialog = g_gtk->create_dialog(&form, Command, Close, &events);
    ASSERT_NE(dialog, nullptr);
    // No window manager here: no frame, and the client area is the whole window.
    int extents[4] = {-1, -1, -1, -1};
    // The array starts at -1 so that the zeros can come from the module alone.
    g_gtk->dialog_frame_extents(dialog, extents);
    EXPECT_EQ(std::vector<int>(extents, extents + 4), std::vector<int>(4, 0));
    // Placed before it is shown, so the window is expected at this point from the start.
    g_gtk->move_dialog(dialog, 100, 50);
    // 3002 is the OK button, which takes the focus; the Space key below relies on that.
    g_gtk->show_dialog(dialog, 3002);
    const xtest::XWindow window = WaitForWindow();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(g_x->title_of(window), "バージョン情報");
    EXPECT_EQ(g_x->text_of(window).value_or(""), "Nalvo Version 1.20\nline two\nOK");
    const xtest::Geometry g = g_x->geometry_of(window);
    EXPECT_EQ((std::vector<int>{g.x, g.y, g.width, g.height}),
              (std::vector<int>{100, 50, 336, 96}));
    int frame[4] = {0, 0, 0, 0};
    ASSERT_TRUE(xtest::run_until([&] { return g_gtk->dialog_frame(dialog, frame) == 1; }));
    EXPECT_EQ((std::vector<int>(frame, frame + 4)), (std::vector<int>{100, 50, 336, 96}));

    // Escape, Enter, Space on the focused OK, a click on it, the close box: each reaches the
    // layer, and none takes the dialog down (the layer does that).
    g_x->focus(window);
    g_x->key("Escape");
    g_x->key("Return");
    g_x->key("space");
    ASSERT_TRUE(xtest::run_until([&] { return events.commands.size() == 3; }));
    // The middle of the OK button: dialog at (100, 50), button at (126, 54) within it, half of 88
    // by 21 added, which gives (270, 114).
    g_x->click(100 + 126 + 44, 50 + 54 + 10);
    ASSERT_TRUE(xtest::run_until([&] { return events.commands.size() == 4; }));
    g_x->close_window(window);
    ASSERT_TRUE(xtest::run_until([&] { return events.closes == 1; }));
    // Escape reports 2; Enter, Space and the click each report the button's 3002. The close
    // request adds no command and is counted in closes instead.
    EXPECT_EQ(events.commands, (std::vector<int>{2, 3002, 3002, 3002}));
    EXPECT_EQ(g_x->named_windows().size(), 1u);

    g_gtk->destroy_dialog(dialog);
    EXPECT_TRUE(NoWindowLeft());
    // With the dialog destroyed, a key must add no fifth command.
    g_x->key("Return");
    xtest::settle(100);
    EXPECT_EQ(events.commands.size(), 4u);
}

} // namespace
