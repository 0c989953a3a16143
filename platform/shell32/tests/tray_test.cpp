// tray_test.cpp: the real trays on a private desktop that tests/e2e/harness.py starts around this
// binary. Sni* run with our StatusNotifierWatcher and host (tests/e2e/sni_host.py), read through
// its control interface as a panel would read the item; XEmbed* run with trayer on Xvfb, and
// XEmbedArgb* with a tray of the test's own that offers a 32-bit visual (trayer offers none);
// NoTray* run where a tray is missing.
#include <windows.h>
#include <shellapi.h>

#include "resource.h"

#include "shell32/notifyicon_backend.h"
#include "core/core_private.h"
#include "shell32/tray_image.h"
#include "user32/user32_private.h"

#include "tray_window.h"

// GoogleTest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gio/gio.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using test_support::lparam;
using test_support::posted;
using test_support::Recorded;
using test_support::SequenceIs;
using test_support::wparam;

// Runs the main context and dispatches posted messages until done() holds; false after a few
// seconds, which only catches a hang.
bool RunUntil(const std::function<bool()>& done) {
    gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!done()) {
        if (g_get_monotonic_time() > deadline) {
            return false;
        }
        g_main_context_iteration(nullptr, FALSE);
        test_support::DispatchWaiting();
        g_usleep(2000);
    }
    return true;
}

class TrayTest : public testing::Test {
  protected:
    void SetUp() override {
        user32::reset_for_tests();
        shell32::set_trays(nullptr);
        shell32_test::RegisterTestClass<WM_TRAYNOTIFY, WM_TRAYNOTIFY + 1>("tray_test");
        window = MakeWindow();
        Recorded().clear();
    }

    void TearDown() override {
        shell32::set_trays(nullptr);
        user32::reset_for_tests();
    }

    static HWND MakeWindow() { return test_support::MakeRecordingWindow("tray_test"); }

    // The program's way: added with an empty tip, then given its tip.
    static NOTIFYICONDATAA AddIcon(HWND hwnd, UINT id, const char* tip, BOOL* added) {
        NOTIFYICONDATAA nid = shell32_test::ProgramRecord(hwnd, id);
        *added = Shell_NotifyIconA(NIM_ADD, &nid);
        std::strncpy(nid.szTip, tip, sizeof nid.szTip - 1);
        Shell_NotifyIconA(NIM_MODIFY, &nid);
        return nid;
    }

    static bool SeenAtLeast(size_t n) { return Recorded().size() >= n; }

    HWND window = nullptr;
};

// ---- StatusNotifierItem ----

using Variant = core::GVariantOwned;

// The test host's control interface, called without blocking the main context: the host reads
// our item while it answers.
class HostControl {
  public:
    HostControl() {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        auto flags =
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        connection_ = address ? g_dbus_connection_new_for_address_sync(address, flags, nullptr,
                                                                       nullptr, nullptr)
                              : nullptr;
    }
    ~HostControl() {
        if (connection_) {
            g_object_unref(connection_);
        }
    }
    bool ok() const { return connection_ != nullptr; }

    Variant Call(const char* method, GVariant* args, const char* reply) {
        struct Pending {
            bool done = false;
            GVariant* result = nullptr;
        } pending;
        g_dbus_connection_call(
            connection_, "org.nalvo.test.SniHost", "/org/nalvo/test/SniHost",
            "org.nalvo.test.SniHost", method, args, reply ? G_VARIANT_TYPE(reply) : nullptr,
            G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
            [](GObject* source, GAsyncResult* res, gpointer data) {
                auto* p = static_cast<Pending*>(data);
                p->result = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, nullptr);
                p->done = true;
            },
            &pending);
        RunUntil([&] { return pending.done; });
        return Variant(pending.result);
    }

    std::vector<std::string> Strings(const char* method) {
        std::vector<std::string> out;
        Variant reply = Call(method, nullptr, "(as)");
        if (!reply) {
            return out;
        }
        GVariantIter* iter = nullptr;
        const gchar* s = nullptr;
        g_variant_get(reply.get(), "(as)", &iter);
        while (g_variant_iter_next(iter, "&s", &s)) {
            out.push_back(s);
        }
        g_variant_iter_free(iter);
        return out;
    }
    std::vector<std::string> Items() { return Strings("Items"); }
    std::vector<std::string> Events() { return Strings("Events"); }

    // Every property of the item, by name.
    std::map<std::string, Variant> Properties(const std::string& item) {
        std::map<std::string, Variant> out;
        Variant reply = Call("Properties", g_variant_new("(s)", item.c_str()), "(a{sv})");
        if (!reply) {
            return out;
        }
        GVariantIter* iter = nullptr;
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        g_variant_get(reply.get(), "(a{sv})", &iter);
        while (g_variant_iter_next(iter, "{&sv}", &key, &value)) {
            out[key] = Variant(value);
        }
        g_variant_iter_free(iter);
        return out;
    }

    void Click(const char* method, const std::string& item, int x, int y) {
        Call(method, g_variant_new("(sii)", item.c_str(), x, y), nullptr);
    }

  private:
    GDBusConnection* connection_ = nullptr;
};

bool Contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

std::string Str(const Variant& v) {
    return v ? g_variant_get_string(v.get(), nullptr) : "";
}

class Sni : public TrayTest {
  protected:
    void SetUp() override {
        TrayTest::SetUp();
        ASSERT_TRUE(host.ok()) << "no session bus";
    }
    std::string WaitForItem(size_t count = 1) {
        std::vector<std::string> items;
        EXPECT_TRUE(RunUntil([&] { return (items = host.Items()).size() >= count; }));
        return items.empty() ? "" : items.back();
    }
    HostControl host;
};

TEST_F(Sni, ItemShowsTipAndBothIconsAndItsMenu) {
    BOOL added = FALSE;
    NOTIFYICONDATAA nid = AddIcon(window, ID_TRAYICON, "Nalvo", &added);
    ASSERT_TRUE(added);
    std::string item = WaitForItem();
    EXPECT_TRUE(std::regex_match(
        item, std::regex("org\\.kde\\.StatusNotifierItem-" + std::to_string(getpid()) + "-[0-9]+")))
        << item;

    auto props = host.Properties(item);
    EXPECT_EQ(Str(props["Title"]), "Nalvo");
    ASSERT_TRUE(props["ToolTip"]);
    Variant title(g_variant_get_child_value(props["ToolTip"].get(), 2));
    EXPECT_EQ(Str(title), "Nalvo");
    ASSERT_TRUE(props["ItemIsMenu"]);
    EXPECT_FALSE(g_variant_get_boolean(props["ItemIsMenu"].get()));
    // The menu the host draws.
    ASSERT_TRUE(props["Menu"]);
    EXPECT_STREQ(g_variant_get_string(props["Menu"].get(), nullptr), "/MenuBar");

    // The tray icon's image and the class icon's, ARGB32 in network byte order.
    ASSERT_TRUE(props["IconPixmap"]);
    std::map<int, std::vector<guint8>> pixmaps;
    GVariantIter iter;
    g_variant_iter_init(&iter, props["IconPixmap"].get());
    gint32 w = 0;
    gint32 h = 0;
    GVariant* bytes = nullptr;
    while (g_variant_iter_next(&iter, "(ii@ay)", &w, &h, &bytes)) {
        EXPECT_EQ(w, h);
        gsize n = 0;
        auto* data = static_cast<const guint8*>(g_variant_get_fixed_array(bytes, &n, 1));
        EXPECT_EQ(n, static_cast<gsize>(w * h * 4));
        pixmaps[w].assign(data, data + n);
        g_variant_unref(bytes);
    }
    ASSERT_EQ(pixmaps.size(), 2u);
    ASSERT_EQ(pixmaps.count(16), 1u);
    ASSERT_EQ(pixmaps.count(32), 1u);
    const user32::IconImage& image = user32::icon_from_handle(nid.hIcon)->images.at(0);
    for (int i : {0, 8 * 16 + 8}) { // a transparent corner, the opaque middle
        std::uint32_t argb = image.argb[i];
        const guint8* p = &pixmaps[16][i * 4];
        EXPECT_EQ((std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3], argb) << i;
    }
    EXPECT_EQ(image.argb[0] >> 24, 0u);
    EXPECT_EQ(image.argb[8 * 16 + 8] >> 24, 0xFFu);
}

TEST_F(Sni, ModifyTellsHostsAndDeleteRemovesTheItem) {
    BOOL added = FALSE;
    NOTIFYICONDATAA nid = AddIcon(window, ID_TRAYICON, "Nalvo", &added);
    ASSERT_TRUE(added);
    std::string item = WaitForItem();
    std::strcpy(nid.szTip, "\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93"); // バージョン in CP932
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &nid));
    EXPECT_TRUE(
        RunUntil([&] { return Contains(host.Events(), "signal " + item + " NewToolTip"); }));
    EXPECT_EQ(Str(host.Properties(item)["Title"]), "バージョン");

    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &nid));
    EXPECT_TRUE(RunUntil([&] { return host.Items().empty(); }));
    EXPECT_TRUE(Contains(host.Events(), "unregistered " + item));
}

TEST_F(Sni, HostClicksReachTheWindowAsMouseMessages) {
    BOOL added = FALSE;
    AddIcon(window, ID_TRAYICON, "Nalvo", &added);
    ASSERT_TRUE(added);
    std::string item = WaitForItem();

    host.Click("ContextMenu", item, 300, 40);
    ASSERT_TRUE(RunUntil([] { return SeenAtLeast(2); }));
    // The popup opens where the host says the click was.
    POINT hint{};
    EXPECT_TRUE(user32::take_pointer_hint(&hint));
    EXPECT_EQ(hint.x, 300);
    EXPECT_EQ(hint.y, 40);

    // SecondaryActivate gives nothing: were it to, it would come before Activate's pair.
    host.Click("SecondaryActivate", item, 1, 1);
    host.Click("Activate", item, 1, 1);
    ASSERT_TRUE(RunUntil([] { return SeenAtLeast(4); }));
    EXPECT_TRUE(SequenceIs({{WM_TRAYNOTIFY, posted | wparam | lparam, ID_TRAYICON, WM_RBUTTONDOWN},
                            {WM_TRAYNOTIFY, posted | wparam | lparam, ID_TRAYICON, WM_RBUTTONUP},
                            {WM_TRAYNOTIFY, posted | wparam | lparam, ID_TRAYICON, WM_LBUTTONDOWN},
                            {WM_TRAYNOTIFY, posted | wparam | lparam, ID_TRAYICON, WM_LBUTTONUP}}));
}

// Before the window has popped a menu the item's menu holds the tip, greyed, so a host still has
// a menu to open; the host's first read of it tells the window of a right click, so that the
// menu it pops is learnt. A window that pops nothing leaves the placeholder.
TEST_F(Sni, MenuHoldsTheTipUntilTheWindowPopsOneAndTheFirstReadAsksForIt) {
    BOOL added = FALSE;
    AddIcon(window, ID_TRAYICON, "Nalvo", &added);
    ASSERT_TRUE(added);
    std::string item = WaitForItem();
    Variant menu = host.Call("Menu", g_variant_new("(s)", item.c_str()), "(bs)");
    ASSERT_TRUE(menu);
    const gchar* text = nullptr;
    g_variant_get(menu.get(), "(b&s)", nullptr, &text);
    EXPECT_STREQ(text, "[ ] Nalvo (grayed)");
    ASSERT_TRUE(RunUntil([] { return SeenAtLeast(2); }));
    EXPECT_TRUE(SequenceIs({{WM_TRAYNOTIFY, posted | wparam | lparam, ID_TRAYICON, WM_RBUTTONDOWN},
                            {WM_TRAYNOTIFY, posted | wparam | lparam, ID_TRAYICON, WM_RBUTTONUP}}));
}

TEST_F(Sni, EachIconHasItsOwnName) {
    HWND other = MakeWindow();
    BOOL added_a = FALSE;
    BOOL added_b = FALSE;
    NOTIFYICONDATAA a = AddIcon(window, ID_TRAYICON, "a", &added_a);
    AddIcon(other, ID_TRAYICON, "b", &added_b);
    ASSERT_TRUE(added_a && added_b);
    WaitForItem(2);
    std::vector<std::string> items = host.Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_NE(items[0], items[1]);
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &a));
    EXPECT_TRUE(RunUntil([&] { return host.Items().size() == 1; }));
    EXPECT_EQ(Str(host.Properties(host.Items().at(0))["Title"]), "b");
}

// ---- XEmbed ----

struct XWindowInfo {
    Window id = None;
    Window parent = None;
    bool viewable = false;
    int x = 0; // on the screen
    int y = 0;
    int width = 0;
    int height = 0;
};

int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

// The test's own look at the X server, as any other client would see the icon.
class XView {
  public:
    XView() : display_(XOpenDisplay(nullptr)) { XSetErrorHandler(IgnoreXErrors); }
    ~XView() {
        if (display_) {
            XCloseDisplay(display_);
        }
    }
    Display* display() const { return display_; }

    std::string Name(Window w) {
        Atom type = None;
        int format = 0;
        unsigned long n = 0;
        unsigned long after = 0;
        unsigned char* value = nullptr;
        std::string out;
        if (XGetWindowProperty(display_, w, XInternAtom(display_, "_NET_WM_NAME", False), 0, 256,
                               False, AnyPropertyType, &type, &format, &n, &after,
                               &value) == Success &&
            value) {
            out.assign(reinterpret_cast<char*>(value), n);
            XFree(value);
        }
        return out;
    }

    // The window of that name anywhere under the root.
    std::optional<XWindowInfo> Find(const std::string& name) {
        XSync(display_, False);
        return Search(DefaultRootWindow(display_), name);
    }

    // A property of 8-bit or 32-bit items, as bytes or as numbers.
    std::string Bytes(Window w, const char* name) {
        auto [items, format] = Property(w, name);
        return format == 8 ? items : std::string();
    }
    std::vector<long> Numbers(Window w, const char* name) {
        auto [items, format] = Property(w, name);
        std::vector<long> out(items.size() / sizeof(long));
        if (format == 32) {
            std::memcpy(out.data(), items.data(), out.size() * sizeof(long));
        }
        return out;
    }

    // The mapped override-redirect windows on the root that name their text, and that text.
    std::vector<std::pair<XWindowInfo, std::string>> Tooltips() {
        XSync(display_, False);
        std::vector<std::pair<XWindowInfo, std::string>> out;
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
            return out;
        }
        std::unique_ptr<Window, int (*)(void*)> owned(children, XFree);
        for (unsigned i = 0; i < count; i++) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(display_, children[i], &a) || !a.override_redirect ||
                a.map_state != IsViewable) {
                continue;
            }
            std::string text = Bytes(children[i], "_NALVO_TEXT");
            if (!text.empty()) {
                out.push_back(
                    {XWindowInfo{children[i], root, true, a.x, a.y, a.width, a.height}, text});
            }
        }
        return out;
    }

    unsigned long Pixel(Window w, int x, int y) {
        XImage* image = XGetImage(display_, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) {
            return ~0ul;
        }
        unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return p;
    }

  private:
    std::pair<std::string, int> Property(Window w, const char* name) {
        Atom type = None;
        int format = 0;
        unsigned long n = 0;
        unsigned long after = 0;
        unsigned char* value = nullptr;
        std::pair<std::string, int> out;
        if (XGetWindowProperty(display_, w, XInternAtom(display_, name, False), 0, 1024, False,
                               AnyPropertyType, &type, &format, &n, &after, &value) == Success &&
            value) {
            std::size_t size = format == 32 ? n * sizeof(long) : format == 16 ? n * 2 : n;
            out = {std::string(reinterpret_cast<char*>(value), size), format};
            XFree(value);
        }
        return out;
    }

    std::optional<XWindowInfo> Search(Window w, const std::string& name) {
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, w, &root, &parent, &children, &count)) {
            return std::nullopt;
        }
        std::unique_ptr<Window, int (*)(void*)> owned(children, XFree);
        for (unsigned i = 0; i < count; i++) {
            if (Name(children[i]) == name) {
                XWindowInfo info;
                info.id = children[i];
                info.parent = w;
                XWindowAttributes a{};
                XGetWindowAttributes(display_, children[i], &a);
                info.viewable = a.map_state == IsViewable;
                info.width = a.width;
                info.height = a.height;
                Window child = None;
                XTranslateCoordinates(display_, children[i], root, 0, 0, &info.x, &info.y, &child);
                return info;
            }
            if (auto found = Search(children[i], name)) {
                return found;
            }
        }
        return std::nullopt;
    }

    Display* display_;
};

// xdotool, the same tool the end-to-end tests click with; arguments are passed as they are.
void Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    gint status = 0;
    ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                             nullptr, nullptr, &status, nullptr));
    ASSERT_EQ(status, 0);
}

class XEmbed : public TrayTest {
  protected:
    void SetUp() override {
        TrayTest::SetUp();
        ASSERT_NE(x.display(), nullptr) << "no X server";
    }
    // The picture the icon should show in a slot of that size.
    user32::IconImage Expected(const NOTIFYICONDATAA& nid, int size) {
        shell32::TrayIconData data;
        data.images = user32::icon_from_handle(nid.hIcon)->images;
        data.app_images = user32::icon_from_handle(user32::class_icon(window))->images;
        const user32::IconImage* nearest = shell32::nearest_image(data, size);
        return nearest ? shell32::scale_smoothly(*nearest, size, size) : user32::IconImage{};
    }
    // The icon once docked and laid out: trayer maps an icon before it places it and moves its
    // icons as its panel grows, so the place counts once it has held for a tenth of a second.
    XWindowInfo WaitDocked(const std::string& name) {
        std::optional<XWindowInfo> info;
        std::optional<XWindowInfo> held;
        gint64 since = 0;
        EXPECT_TRUE(RunUntil([&] {
            info = x.Find(name);
            if (!info || !info->viewable || info->parent == DefaultRootWindow(x.display())) {
                held.reset();
                return false;
            }
            if (!held || held->x != info->x || held->y != info->y || held->width != info->width ||
                held->height != info->height) {
                held = info;
                since = g_get_monotonic_time();
            }
            return g_get_monotonic_time() - since >= G_USEC_PER_SEC / 10;
        })) << name;
        return info.value_or(XWindowInfo{});
    }
    XView x;
};

TEST_F(XEmbed, DocksPaintsTheIconOverTheTrayAndTakesClicks) {
    BOOL added = FALSE;
    NOTIFYICONDATAA nid = AddIcon(window, ID_TRAYICON, "Nalvo", &added);
    ASSERT_TRUE(added);
    XWindowInfo icon = WaitDocked("Nalvo");
    ASSERT_GE(icon.width, 16);
    ASSERT_GE(icon.height, 16);

    // Painted to the window's size from the nearest of the icon's images, scaled smoothly: the
    // badge's middle as the scaled image has it, the corner the tray's own background (the
    // mask), not the image's black.
    int size = std::min(icon.width, icon.height);
    const user32::IconImage scaled = Expected(nid, size);
    int left = (icon.width - size) / 2;
    int top = (icon.height - size) / 2;
    std::uint32_t middle = scaled.argb[static_cast<std::size_t>(size / 2) * size + size / 2];
    EXPECT_TRUE(RunUntil([&] {
        return (x.Pixel(icon.id, left + size / 2, top + size / 2) & 0xFFFFFF) ==
               (middle & 0xFFFFFF);
    }));
    unsigned long corner = x.Pixel(icon.id, left, top);
    unsigned long beside = x.Pixel(icon.parent, 0, 0);
    EXPECT_EQ(corner, beside);
    EXPECT_NE(corner & 0xFFFFFF, scaled.argb[0] & 0xFFFFFF);

    // Named and owned as the program's other windows are.
    EXPECT_EQ(x.Numbers(icon.id, "_NET_WM_PID"), std::vector<long>{getpid()});
    std::string klass = core::program_name();
    klass[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(klass[0])));
    EXPECT_EQ(x.Bytes(icon.id, "WM_CLASS"),
              core::program_name() + std::string(1, '\0') + klass + std::string(1, '\0'));
    EXPECT_EQ(x.Bytes(icon.id, "WM_NAME"), "Nalvo");
    EXPECT_FALSE(x.Bytes(icon.id, "WM_CLIENT_MACHINE").empty());

    std::string cx = std::to_string(icon.x + icon.width / 2);
    std::string cy = std::to_string(icon.y + icon.height / 2);
    Xdotool({"mousemove", "--sync", cx, cy, "mousedown", "3"});
    ASSERT_TRUE(RunUntil([] { return SeenAtLeast(1); }));
    Xdotool({"mouseup", "3", "click", "1"});
    ASSERT_TRUE(RunUntil([] { return SeenAtLeast(4); }));
    EXPECT_TRUE(SequenceIs({{WM_TRAYNOTIFY, posted | wparam | lparam, ID_TRAYICON, WM_RBUTTONDOWN},
                            {WM_TRAYNOTIFY, posted | wparam | lparam, ID_TRAYICON, WM_RBUTTONUP},
                            {WM_TRAYNOTIFY, posted | wparam | lparam, ID_TRAYICON, WM_LBUTTONDOWN},
                            {WM_TRAYNOTIFY, posted | wparam | lparam, ID_TRAYICON, WM_LBUTTONUP}}));
}

TEST_F(XEmbed, ModifyRenamesAndDeleteTakesTheWindowAway) {
    BOOL added = FALSE;
    NOTIFYICONDATAA nid = AddIcon(window, ID_TRAYICON, "Nalvo", &added);
    ASSERT_TRUE(added);
    WaitDocked("Nalvo");
    std::strcpy(nid.szTip, "\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93"); // バージョン in CP932
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &nid));
    WaitDocked("バージョン");
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &nid));
    EXPECT_TRUE(RunUntil([&] { return !x.Find("バージョン"); }));
}

// The icon's own tooltip: the tip shows by the icon after a hover, follows NIM_MODIFY, and goes
// when the pointer leaves and when a button is pressed.
TEST_F(XEmbed, TooltipShowsTheTipOnHoverAndGoesOnLeaveAndPress) {
    BOOL added = FALSE;
    NOTIFYICONDATAA nid = AddIcon(window, ID_TRAYICON, "Nalvo", &added);
    ASSERT_TRUE(added);
    XWindowInfo icon = WaitDocked("Nalvo");
    std::string cx = std::to_string(icon.x + icon.width / 2);
    std::string cy = std::to_string(icon.y + icon.height / 2);
    auto tips = [&] { return x.Tooltips(); };
    auto showing = [&](const std::string& text) {
        return RunUntil([&] { return tips().size() == 1 && tips()[0].second == text; });
    };

    Xdotool({"mousemove", "--sync", "600", "400"});
    Xdotool({"mousemove", "--sync", cx, cy});
    ASSERT_TRUE(showing("Nalvo"));
    // By the icon: below it (the tray is at the top), overlapping it sideways.
    XWindowInfo tip = tips()[0].first;
    EXPECT_GE(tip.y, icon.y + icon.height);
    EXPECT_LT(tip.y, icon.y + icon.height + 16);
    EXPECT_LT(tip.x, icon.x + icon.width);
    EXPECT_GT(tip.x + tip.width, icon.x);

    std::strcpy(nid.szTip, "\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93"); // バージョン in CP932
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &nid));
    EXPECT_TRUE(showing("バージョン"));

    Xdotool({"mousemove", "--sync", "600", "400"});
    EXPECT_TRUE(RunUntil([&] { return tips().empty(); }));

    Xdotool({"mousemove", "--sync", cx, cy});
    ASSERT_TRUE(showing("バージョン"));
    Xdotool({"click", "1"});
    EXPECT_TRUE(RunUntil([&] { return tips().empty(); }));
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &nid));
}

// A tray that draws its icons on a surface of its own over them (Cinnamon's) gets the pointer's
// real events and passes them on as events it sends: an entry with every press and release, no
// leaving after a click. The entry that comes with the release must not bring the tip back over
// the menu the press opens; the pointer's leaving and coming back does.
TEST_F(XEmbed, TooltipStaysAwayAfterAPressWhereTheTrayPassesItsOwnEventsOn) {
    BOOL added = FALSE;
    NOTIFYICONDATAA nid = AddIcon(window, ID_TRAYICON, "Nalvo", &added);
    ASSERT_TRUE(added);
    XWindowInfo icon = WaitDocked("Nalvo");
    Display* d = x.display();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    Window stage =
        XCreateWindow(d, DefaultRootWindow(d), icon.x - 8, icon.y, icon.width + 16, icon.height, 0,
                      0, InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
    XSelectInput(d, stage, EnterWindowMask | LeaveWindowMask | ButtonPressMask);
    XMapRaised(d, stage);
    XSync(d, False);
    auto pass_on = [&](int type, unsigned button = 0) {
        XEvent e{};
        auto at_the_middle = [&](auto& event) {
            event.type = type;
            event.window = icon.id;
            event.root = DefaultRootWindow(d);
            event.x = icon.width / 2;
            event.y = icon.height / 2;
            event.same_screen = True;
        };
        if (type == EnterNotify) {
            at_the_middle(e.xcrossing);
            e.xcrossing.mode = NotifyNormal;
            e.xcrossing.detail = NotifyNonlinear;
        } else {
            at_the_middle(e.xbutton);
            e.xbutton.button = button;
        }
        XSendEvent(d, icon.id, False, NoEventMask, &e);
        XSync(d, False);
    };
    auto tips = [&] { return x.Tooltips(); };
    auto none_for = [&](gint64 ms) {
        gint64 until = g_get_monotonic_time() + ms * 1000;
        return !RunUntil([&] { return !tips().empty() || g_get_monotonic_time() > until; }) ||
               tips().empty();
    };
    // Not "mousemove --sync": that waits for a motion that never comes when the pointer is
    // already there.
    auto move = [&](int px, int py) {
        Xdotool({"mousemove", std::to_string(px), std::to_string(py)});
        EXPECT_TRUE(RunUntil([&] {
            Window root = None;
            Window child = None;
            int rx = -1;
            int ry = -1;
            int wx = 0;
            int wy = 0;
            unsigned mask = 0;
            XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
            return rx == px && ry == py;
        }));
    };
    const int cx = icon.x + icon.width / 2;
    const int cy = icon.y + icon.height / 2;

    move(cx, cy);
    pass_on(EnterNotify);
    ASSERT_TRUE(RunUntil([&] { return tips().size() == 1; }));
    pass_on(ButtonPress, Button3);
    ASSERT_TRUE(RunUntil([&] { return tips().empty(); })) << "the press left the tip up";
    pass_on(EnterNotify);
    pass_on(ButtonRelease, Button3);
    EXPECT_TRUE(none_for(1200)) << "the tip came back after the press";
    EXPECT_TRUE(SequenceIs({{WM_TRAYNOTIFY, posted | wparam | lparam, ID_TRAYICON, WM_RBUTTONDOWN},
                            {WM_TRAYNOTIFY, posted | wparam | lparam, ID_TRAYICON, WM_RBUTTONUP}}));

    // Away, and back: the tray tells of the entry alone.
    move(600, 400);
    EXPECT_TRUE(none_for(600));
    move(cx, cy);
    pass_on(EnterNotify);
    EXPECT_TRUE(RunUntil([&] { return tips().size() == 1; })) << "no tip after coming back";

    XDestroyWindow(d, stage);
    XSync(d, False);
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &nid));
}

// A tray of the test's own: it owns the selection, offers a 32-bit visual, docks the first icon
// that asks, and can go away as a panel that quits does.
class OwnTray {
  public:
    explicit OwnTray(Display* d) : d_(d) {
        XVisualInfo wanted{};
        wanted.screen = DefaultScreen(d);
        wanted.depth = 32;
        wanted.c_class = TrueColor;
        int n = 0;
        XVisualInfo* found =
            XGetVisualInfo(d, VisualScreenMask | VisualDepthMask | VisualClassMask, &wanted, &n);
        if (found && n > 0) {
            visual_ = found->visualid;
        }
        if (found) {
            XFree(found);
        }
        Window root = DefaultRootWindow(d);
        manager_ = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
        panel_ = XCreateSimpleWindow(d, root, 100, 0, 48, 48, 0, 0, 0x336699);
        XMapWindow(d, panel_);
        XChangeProperty(d, manager_, XInternAtom(d, "_NET_SYSTEM_TRAY_VISUAL", False), XA_VISUALID,
                        32, PropModeReplace, reinterpret_cast<unsigned char*>(&visual_), 1);
        XSelectInput(d, manager_, NoEventMask);
        XSetSelectionOwner(d, XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False), manager_, CurrentTime);
        XSync(d, False);
    }
    ~OwnTray() {
        XDestroyWindow(d_, manager_);
        XDestroyWindow(d_, panel_);
        XSync(d_, False);
    }
    VisualID visual() const { return visual_; }
    Window panel() const { return panel_; }

    // The window of the next dock request, reparented into the panel and mapped.
    Window Dock() {
        Atom opcode = XInternAtom(d_, "_NET_SYSTEM_TRAY_OPCODE", False);
        Window icon = None;
        RunUntil([&] {
            while (XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                if (e.type == ClientMessage && e.xclient.message_type == opcode &&
                    e.xclient.data.l[1] == 0) {
                    icon = static_cast<Window>(e.xclient.data.l[2]);
                }
            }
            return icon != None;
        });
        if (icon != None) {
            XReparentWindow(d_, icon, panel_, 0, 0);
            XResizeWindow(d_, icon, 48, 48);
            XMapWindow(d_, icon);
            XSync(d_, False);
        }
        return icon;
    }

  private:
    Display* d_;
    VisualID visual_ = 0;
    Window manager_ = None;
    Window panel_ = None;
};

TEST_F(XEmbed, ArgbVisualWhenTheTrayOffersOne) {
    OwnTray tray(x.display());
    ASSERT_NE(tray.visual(), 0u) << "Xvfb has no 32-bit visual";
    BOOL added = FALSE;
    NOTIFYICONDATAA nid = AddIcon(window, ID_TRAYICON, "Nalvo", &added);
    ASSERT_TRUE(added);
    Window icon = tray.Dock();
    ASSERT_NE(icon, None);
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(x.display(), icon, &a));
    EXPECT_EQ(a.depth, 32);
    EXPECT_EQ(XVisualIDFromVisual(a.visual), tray.visual());

    // Scaled to 48, premultiplied: transparent pixels are all zero, opaque ones whole.
    const user32::IconImage scaled = Expected(nid, 48);
    std::uint32_t middle = scaled.argb[24 * 48 + 24];
    ASSERT_EQ(middle >> 24, 0xFFu);
    EXPECT_TRUE(RunUntil([&] { return x.Pixel(icon, 24, 24) == middle; }));
    EXPECT_EQ(x.Pixel(icon, 0, 0), 0u);
    EXPECT_EQ(x.Pixel(icon, 47, 47), 0u);

    // The tray quits and hands the window back to the root: it must not show as a stray.
    XReparentWindow(x.display(), icon, DefaultRootWindow(x.display()), 0, 0);
    XSync(x.display(), False);
    EXPECT_TRUE(RunUntil([&] {
        XWindowAttributes now{};
        return XGetWindowAttributes(x.display(), icon, &now) && now.map_state == IsUnmapped;
    }));
    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &nid));
}

// ---- no tray ----

// With no tray host (or a watcher whose panel has not registered), NIM_ADD fails and the others
// then fail as for an unknown icon; nothing is left on the bus.
TEST_F(TrayTest, NoTrayMeansNoIcon) {
    NOTIFYICONDATAA nid = shell32_test::ProgramRecord(window, ID_TRAYICON);
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &nid));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &nid));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &nid));
    if (std::getenv("NALVO_SNI_CONTROL")) {
        HostControl host;
        EXPECT_TRUE(host.Items().empty());
    }
}

} // namespace
