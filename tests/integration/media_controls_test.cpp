// media_controls_test.cpp: the desktop's media controls of the real layer, run under with-pulse
// and dbus-run-session: an MCI device playing a file the test writes is a player on the session
// bus while it is open, and is withdrawn when it closes while the process lives on; held from the
// bus, the device's mode, position and notification stay the program's own; an estimated length
// is signalled as it is refined, and the program's seek to the start (its repeat) as a seek.
#include "fixtures.h"
#include "temp_dir.h"
#include "media_session.h"

#include "core/core_private.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

namespace {

using media_test::OpenCommand;
using media_test::Status;
using media_test::StatusNumber;
using Variant = core::GVariantOwned;

constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
constexpr int kCallTimeoutMs = 10000;

// The layer runs inside this test process, so its player's bus name ends in this process's own id.
std::string PlayerName() {
    return "org.mpris.MediaPlayer2.nalvo.instance" + std::to_string(getpid());
}

// A watcher of the bus with a connection of its own, as a shell is.
class Watcher {
  public:
    // Opens a connection of its own instead of GLib's shared one, so calls and signals really
    // cross the bus. Errors are not collected: a failure shows only as a null connection_, which
    // SetUp checks through connected().
    Watcher() {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        auto flags =
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        connection_.reset(g_dbus_connection_new_for_address_sync(address ? address : "", flags,
                                                                 nullptr, nullptr, nullptr));
        // No sender is given, so signals match by path, interface and member. For
        // PropertiesChanged the first argument must also be kPlayer, which leaves out changes to
        // the object's other interfaces.
        if (connection_) {
            // Signals come on this thread's main context, which the session's loop runs.
            subscription_ = g_dbus_connection_signal_subscribe(
                connection_.get(), nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                kPath, kPlayer, G_DBUS_SIGNAL_FLAGS_NONE, &Watcher::on_signal, this, nullptr);
            // Seeked carries a number and no interface name, so there is no first-argument filter
            // here.
            seeked_subscription_ = g_dbus_connection_signal_subscribe(
                connection_.get(), nullptr, kPlayer, "Seeked", kPath, nullptr,
                G_DBUS_SIGNAL_FLAGS_NONE, &Watcher::on_seeked, this, nullptr);
        }
    }
    // The callbacks hold a bare pointer to this object, so they are removed before it goes. An id
    // of 0 means the connection failed and nothing was subscribed; connection_ is then not
    // touched.
    ~Watcher() {
        for (guint id : {subscription_, seeked_subscription_}) {
            if (id != 0) {
                g_dbus_connection_signal_unsubscribe(connection_.get(), id);
            }
        }
    }
    bool connected() const { return connection_ != nullptr; }

    // The bus itself answers this, not the player, so it can be called straight from the thread
    // that runs the loop, without Ask. A call that fails gives false.
    bool HasName(const std::string& name) {
        Variant reply(g_dbus_connection_call_sync(
            connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name.c_str()),
            G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr));
        // The format "b" writes a gboolean, which is as wide as an int; a C++ bool would be too
        // small for it.
        gboolean has = FALSE;
        if (reply) {
            g_variant_get(reply.get(), "(b)", &has);
        }
        return has != FALSE;
    }

    // The player's property; null when it could not be read. Blocks: call it through Ask.
    Variant Get(const char* interface, const char* property) {
        Variant reply(g_dbus_connection_call_sync(
            connection_.get(), PlayerName().c_str(), kPath, "org.freedesktop.DBus.Properties",
            "Get", g_variant_new("(ss)", interface, property), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr));
        if (!reply) {
            return nullptr;
        }
        // Reading "v" gives a new reference to the value inside the reply. The returned Variant
        // owns it, so it outlives the reply.
        GVariant* value = nullptr;
        g_variant_get(reply.get(), "(v)", &value);
        return Variant(value);
    }

    // True means that the player replied without an error, not that its state has changed yet;
    // tests wait for the signal to learn that. It blocks like Get, so it too goes through Ask.
    bool Call(const char* method) {
        Variant reply(g_dbus_connection_call_sync(
            connection_.get(), PlayerName().c_str(), kPath, kPlayer, method, nullptr, nullptr,
            G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr));
        return reply != nullptr;
    }

    // The changes told so far, each a dictionary of the properties that changed, and the
    // positions told by seeks.
    std::vector<Variant> told;
    // In microseconds, the unit of MPRIS positions.
    std::vector<gint64> seeked;

  private:
    static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* args, gpointer self) {
        GVariant* changed = nullptr;
        // The "@" hands over a reference to the dictionary, which the new entry in told then owns.
        // The interface name and the list of invalidated properties are skipped.
        g_variant_get(args, "(&s@a{sv}@as)", nullptr, &changed, nullptr);
        static_cast<Watcher*>(self)->told.emplace_back(changed);
    }

    static void on_seeked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* args, gpointer self) {
        gint64 position = 0;
        g_variant_get(args, "(x)", &position);
        static_cast<Watcher*>(self)->seeked.push_back(position);
    }

    core::GObjectOwned<GDBusConnection> connection_;
    guint subscription_ = 0;
    guint seeked_subscription_ = 0;
};

// A null dictionary, a missing key and a value that is not a string all give empty text. The "&s"
// pointer borrows from the dictionary, so the copy returned is what makes it possible to pass a
// temporary.
std::string TextIn(GVariant* dict, const char* key) {
    const gchar* text = nullptr;
    if (dict != nullptr && g_variant_lookup(dict, key, "&s", &text)) {
        return text;
    }
    return "";
}

// Gives -1 for a null dictionary, a missing key or a value that is not a 64-bit integer, since a
// failed lookup leaves the number as it was.
gint64 NumberIn(GVariant* dict, const char* key) {
    gint64 number = -1;
    if (dict != nullptr) {
        g_variant_lookup(dict, key, "x", &number);
    }
    return number;
}

class MediaControlsTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(watcher_.connected()) << "no session bus"; }
    // Runs before the members are destroyed, so devices close while the session and the watcher
    // still exist.
    void TearDown() override { mciSendStringA("close all", NULL, 0, NULL); }

    // Asks the player from another thread while this one runs its loop, where the layer
    // answers.
    template <class F> auto Ask(F question) {
        // The async policy is needed: a deferred task would never report ready, and the loop below
        // would not end. Asking on this thread instead would block the very loop that has to
        // answer, until the call timed out.
        auto answer = std::async(std::launch::async, question);
        while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            session_.Pump(10);
        }
        return answer.get();
    }

    // Runs the loop until done() or the hang limit; false at the limit.
    template <class F> bool PumpUntil(F done) {
        // The unsigned difference stays right even when the tick count wraps past zero between the
        // two readings.
        const DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > media_test::Session::kHangLimitMs) {
                return false;
            }
            session_.Pump(20);
        }
        return true;
    }

    bool Offered() {
        return PumpUntil([&] { return watcher_.HasName(PlayerName()); });
    }

    // Null when the read failed; TextIn and NumberIn turn that into empty text and -1, so the
    // expectations fail without a crash.
    Variant Metadata() {
        return Ask([&] { return watcher_.Get(kPlayer, "Metadata"); });
    }

    std::string PlaybackStatus() {
        Variant status = Ask([&] { return watcher_.Get(kPlayer, "PlaybackStatus"); });
        return status ? g_variant_get_string(status.get(), nullptr) : "";
    }

    // Whether a change told gave the property the text.
    bool Told(const char* property, const std::string& text) {
        // Looks through everything told since the fixture was made, not just the latest change.
        for (const Variant& change : watcher_.told) {
            if (TextIn(change.get(), property) == text) {
                return true;
            }
        }
        return false;
    }

    test_support::TempDir dir_;
    media_test::Session session_;
    Watcher watcher_;
};

TEST_F(MediaControlsTest, OfferedWhileTheDeviceIsOpenAndWithdrawnWhenItCloses) {
    const std::string path = dir_.file("tone.wav");
    fixtures::write_wav(path, 2.0, 440);
    std::string tracks[2];
    // The same file is opened twice, so the two track ids can differ only because the opens do.
    for (std::string& track : tracks) {
        ASSERT_EQ(mciSendStringA(OpenCommand(path).c_str(), NULL, 0, NULL), 0u);
        ASSERT_TRUE(Offered());
        Variant metadata = Metadata();
        EXPECT_EQ(TextIn(metadata.get(), "xesam:title"), "tone.wav");
        // Two seconds in microseconds.
        EXPECT_EQ(NumberIn(metadata.get(), "mpris:length"), 2000000);
        EXPECT_EQ(PlaybackStatus(), "Stopped");
        // The track id is an object path and not a plain string, so TextIn's "&s" would not match
        // it; g_variant_get_string accepts both types.
        Variant id(g_variant_lookup_value(metadata.get(), "mpris:trackid", nullptr));
        ASSERT_TRUE(id);
        track = g_variant_get_string(id.get(), nullptr);
        ASSERT_EQ(mciSendStringA("close BGM", NULL, 0, NULL), 0u);
        // The process lives on; the player is gone.
        EXPECT_TRUE(PumpUntil([&] { return !watcher_.HasName(PlayerName()); }));
    }
    EXPECT_NE(tracks[0], tracks[1]) << "each file opened is a track of its own";
}

TEST_F(MediaControlsTest, OneDeviceOfTwoIsOffered) {
    const std::string first = dir_.file("first.wav");
    const std::string second = dir_.file("second.wav");
    fixtures::write_wav(first, 2.0, 440);
    fixtures::write_wav(second, 2.0, 660);
    ASSERT_EQ(mciSendStringA(OpenCommand(first, "one").c_str(), NULL, 0, NULL), 0u);
    ASSERT_EQ(mciSendStringA(OpenCommand(second, "two").c_str(), NULL, 0, NULL), 0u);
    ASSERT_TRUE(Offered());
    EXPECT_EQ(TextIn(Metadata().get(), "xesam:title"), "first.wav");
    // The second device is still open here, yet the name goes: the player belongs to the first
    // device and does not pass to the other.
    ASSERT_EQ(mciSendStringA("close one", NULL, 0, NULL), 0u);
    EXPECT_TRUE(PumpUntil([&] { return !watcher_.HasName(PlayerName()); }));
}

TEST_F(MediaControlsTest, HeldFromTheBusTheDeviceStaysThePrograms) {
    const std::string path = dir_.file("tone.wav");
    fixtures::write_wav(path, 2.0, 440);
    ASSERT_EQ(mciSendStringA(OpenCommand(path).c_str(), NULL, 0, NULL), 0u);
    ASSERT_EQ(mciSendStringA("play BGM notify", NULL, 0, session_.window()), 0u);
    ASSERT_TRUE(Offered());
    media_test::WaitForPositionPast(session_, "BGM", 300);
    // Taken before the pause is asked for, so the time measured at the end covers the whole hold.
    const DWORD held_at = GetTickCount();
    ASSERT_TRUE(Ask([&] { return watcher_.Call("Pause"); }));
    ASSERT_TRUE(PumpUntil([&] { return Told("PlaybackStatus", "Paused"); }));
    EXPECT_EQ(PlaybackStatus(), "Paused");
    // The program still sees its play, standing still, and no end.
    EXPECT_EQ(Status("BGM", "mode"), "playing");
    const long position = StatusNumber("BGM", "position");
    // Longer than the whole file: had the play run on unheard, it would have ended and notified by
    // now.
    session_.Pump(2500);
    EXPECT_EQ(StatusNumber("BGM", "position"), position);
    EXPECT_FALSE(session_.HasNotified());
    ASSERT_TRUE(Ask([&] { return watcher_.Call("PlayPause"); }));
    const auto notified = session_.WaitForNotify();
    ASSERT_TRUE(notified);
    EXPECT_EQ(notified->flags, static_cast<WPARAM>(MCI_NOTIFY_SUCCESSFUL));
    // The hold and the rest of the file must both have passed, less 300 ms of allowance. Held at
    // 350 ms, that is 2500 + 2000 - 350 - 300 = 3850 ms at least.
    EXPECT_GE(GetTickCount() - held_at, 2500u + 2000u - static_cast<DWORD>(position) - 300u);
    EXPECT_TRUE(Told("PlaybackStatus", "Playing"));
}

TEST_F(MediaControlsTest, AnEstimatedLengthIsToldAsItIsRefined) {
    const std::string path = dir_.file("tone.mp3");
    fixtures::write_encoded(path, fixtures::Encoding::mp3_estimated, 3.0, 440);
    ASSERT_EQ(mciSendStringA(OpenCommand(path).c_str(), NULL, 0, NULL), 0u);
    ASSERT_EQ(mciSendStringA("play BGM notify", NULL, 0, session_.window()), 0u);
    ASSERT_TRUE(Offered());
    // Read while the file is still playing, before its end has settled the length.
    const gint64 estimate = NumberIn(Metadata().get(), "mpris:length");
    ASSERT_TRUE(session_.WaitForNotify());
    // MCI tells milliseconds here and the bus microseconds, so 3000 becomes 3000000.
    const gint64 length = StatusNumber("BGM", "length") * 1000;
    ASSERT_NE(estimate, length) << "the file's length is to be an estimate at first";
    EXPECT_EQ(NumberIn(Metadata().get(), "mpris:length"), length);
    bool told = false;
    // Metadata is a dictionary inside the change, which Told cannot search. A change without it
    // gives a null Variant and so -1, which matches no length.
    for (const Variant& change : watcher_.told) {
        Variant metadata(g_variant_lookup_value(change.get(), "Metadata", nullptr));
        told = told || NumberIn(metadata.get(), "mpris:length") == length;
    }
    EXPECT_TRUE(told) << "the refined length is signalled";
}

TEST_F(MediaControlsTest, TheProgramsSeekToTheStartIsToldAsASeek) {
    const std::string path = dir_.file("tone.wav");
    fixtures::write_wav(path, 1.5, 440);
    ASSERT_EQ(mciSendStringA(OpenCommand(path).c_str(), NULL, 0, NULL), 0u);
    ASSERT_EQ(mciSendStringA("play BGM notify", NULL, 0, session_.window()), 0u);
    ASSERT_TRUE(Offered());
    ASSERT_TRUE(session_.WaitForNotify());
    // WaitForNotify has run the loop for the whole play, so a false seek told along the way would
    // have been collected.
    EXPECT_TRUE(watcher_.seeked.empty()) << "a play that runs on is no seek";
    // The program's repeat: from the start again at the end.
    ASSERT_EQ(mciSendStringA("seek BGM to start", NULL, 0, NULL), 0u);
    ASSERT_EQ(mciSendStringA("play BGM notify", NULL, 0, session_.window()), 0u);
    ASSERT_TRUE(PumpUntil([&] { return !watcher_.seeked.empty(); }));
    // Exactly one seek, to 0: the play that follows the program's seek must not be told as a
    // second one.
    EXPECT_EQ(watcher_.seeked, std::vector<gint64>{0});
}

} // namespace
