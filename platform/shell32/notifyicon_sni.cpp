// notifyicon_sni.cpp: the tray icon as a StatusNotifierItem on the D-Bus session bus. Each icon
// has a connection and a bus name of its own (org.kde.StatusNotifierItem-PID-N), so closing the
// connection is all it takes to remove it; the watcher sees the name go.
// Note: a watcher that starts after NIM_ADD (a panel restarted) does not get the item again, as
// a re-created taskbar does not get the platform's icons back.
#include "notifyicon_backend.h"

#include "dbusmenu.h"

#include "core/core_private.h"
#include "user32/user32_private.h"

#include <gio/gio.h>

#include <cerrno>
#include <string>
#include <unistd.h>

namespace shell32 {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr int kCallTimeoutMs = 2000;

// ItemIsMenu is false and Menu names the item's dbusmenu: hosts draw that menu on a right click
// (or, some, on any click). A host that calls ContextMenu instead gets the window's own popup.
constexpr const char* kItemXml = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

using Connection = core::GObjectOwned<GDBusConnection>;
using Variant = core::GVariantOwned;

GDBusInterfaceInfo* item_interface() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    return node->interfaces[0];
}

Connection connect_session() {
    std::string address = core::session_bus_address();
    if (address.empty()) {
        return nullptr;
    }
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    return Connection(
        g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr));
}

Variant call_sync(GDBusConnection* connection, const char* name, const char* path,
                  const char* interface, const char* method, GVariant* args, const char* reply) {
    GVariant* result = g_dbus_connection_call_sync(
        connection, name, path, interface, method, args, G_VARIANT_TYPE(reply),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr);
    return Variant(result);
}

bool host_registered(GDBusConnection* connection) {
    Variant reply =
        call_sync(connection, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                  g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), "(v)");
    if (!reply) {
        return false;
    }
    GVariant* inner = nullptr;
    g_variant_get(reply.get(), "(v)", &inner);
    Variant value(inner);
    return g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) &&
           g_variant_get_boolean(value.get());
}

// Pixmaps for hosts: the icon given, then the class icon's images of sizes not given yet.
// ARGB32 in network byte order.
GVariant* pixmaps(const TrayIconData& data) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    std::vector<const user32::IconImage*> chosen;
    for (const auto& image : data.images) {
        chosen.push_back(&image);
    }
    for (const auto& image : data.app_images) {
        bool have = false;
        for (const auto* c : chosen) {
            have = have || (c->width == image.width && c->height == image.height);
        }
        if (!have) {
            chosen.push_back(&image);
        }
    }
    for (const auto* image : chosen) {
        std::vector<guint8> bytes;
        bytes.reserve(image->argb.size() * 4);
        for (std::uint32_t pixel : image->argb) {
            bytes.push_back(static_cast<guint8>(pixel >> 24));
            bytes.push_back(static_cast<guint8>(pixel >> 16));
            bytes.push_back(static_cast<guint8>(pixel >> 8));
            bytes.push_back(static_cast<guint8>(pixel));
        }
        g_variant_builder_add(
            &builder, "(ii@ay)", image->width, image->height,
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1));
    }
    return g_variant_builder_end(&builder);
}

GVariant* no_pixmaps() {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

class SniIcon : public TrayIcon {
  public:
    SniIcon(Connection connection, const TrayIconData& data, TrayClick click)
        : connection_(std::move(connection)), data_(data), click_(std::move(click)) {}

    ~SniIcon() override {
        menu_.reset(); // it goes first: it is exported on the connection
        if (registration_ != 0) {
            g_dbus_connection_unregister_object(connection_.get(), registration_);
        }
        // Closing drops the bus name, and the watcher forgets the item.
        g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
        g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
    }

    // Exports the item, takes its name and tells the watcher; false when any step fails.
    bool publish() {
        static const GDBusInterfaceVTable vtable = {
            &SniIcon::on_method, &SniIcon::on_property, nullptr, {}};
        registration_ = g_dbus_connection_register_object(
            connection_.get(), kItemPath, item_interface(), &vtable, this, nullptr, nullptr);
        if (registration_ == 0) {
            return false;
        }
        // A right click on the icon, as the window knows it, when the host opens the menu.
        menu_ = std::make_unique<DbusMenu>(connection_.get(), data_.window, tip(), [this] {
            click_(WM_RBUTTONDOWN);
            click_(WM_RBUTTONUP);
        });
        if (!menu_->publish()) {
            return false;
        }
        static unsigned counter = 0;
        name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
                std::to_string(++counter);
        constexpr guint32 kDoNotQueue = 4;
        Variant reply = call_sync(connection_.get(), "org.freedesktop.DBus",
                                  "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                                  g_variant_new("(su)", name_.c_str(), kDoNotQueue), "(u)");
        guint32 result = 0;
        if (reply) {
            g_variant_get(reply.get(), "(u)", &result);
        }
        constexpr guint32 kPrimaryOwner = 1;
        if (result != kPrimaryOwner) {
            return false;
        }
        // Not waited for: the watcher may well read our properties before it answers.
        g_dbus_connection_call(connection_.get(), kWatcherName, kWatcherPath, kWatcherName,
                               "RegisterStatusNotifierItem", g_variant_new("(s)", name_.c_str()),
                               nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr,
                               nullptr, nullptr);
        return true;
    }

    void update(const TrayIconData& data) override {
        bool tip_changed = data.tip != data_.tip;
        bool icon_changed = !same_images(data.images, data_.images) ||
                            !same_images(data.app_images, data_.app_images);
        data_ = data;
        if (tip_changed) {
            menu_->set_placeholder(tip());
            emit("NewTitle");
            emit("NewToolTip");
        }
        if (icon_changed) {
            emit("NewIcon");
        }
    }

    // The watcher's unique name, asked only for the trace's note.
    std::string host() const override {
        Variant reply = call_sync(connection_.get(), "org.freedesktop.DBus",
                                  "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                                  g_variant_new("(s)", kWatcherName), "(s)");
        const gchar* owner = "?";
        if (reply) {
            g_variant_get(reply.get(), "(&s)", &owner);
        }
        return std::string("watcher ") + owner;
    }

  private:
    static bool same_images(const std::vector<user32::IconImage>& a,
                            const std::vector<user32::IconImage>& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); i++) {
            if (a[i].width != b[i].width || a[i].height != b[i].height || a[i].argb != b[i].argb) {
                return false;
            }
        }
        return true;
    }

    void emit(const char* signal) {
        g_dbus_connection_emit_signal(connection_.get(), nullptr, kItemPath, kItemInterface, signal,
                                      nullptr, nullptr);
    }

    std::string tip() const { return core::valid_utf8(data_.tip); }

    GVariant* property(const std::string& name) const {
        if (name == "Category") {
            return g_variant_new_string("ApplicationStatus");
        }
        if (name == "Id") {
            return g_variant_new_string(core::program_name().c_str());
        }
        if (name == "Title") {
            return g_variant_new_string(tip().c_str());
        }
        if (name == "Status") {
            return g_variant_new_string("Active");
        }
        if (name == "WindowId") {
            return g_variant_new_int32(0);
        }
        if (name == "IconPixmap") {
            return pixmaps(data_);
        }
        if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") {
            return no_pixmaps();
        }
        if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
            name == "AttentionMovieName") {
            return g_variant_new_string("");
        }
        if (name == "ToolTip") {
            return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), tip().c_str(), "");
        }
        if (name == "ItemIsMenu") {
            return g_variant_new_boolean(FALSE);
        }
        if (name == "Menu") {
            return g_variant_new_object_path(DbusMenu::kPath);
        }
        return nullptr;
    }

    static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* name, GError** error, gpointer self) {
        GVariant* value = static_cast<SniIcon*>(self)->property(name);
        if (value == nullptr) {
            g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
        }
        return value;
    }

    // Answered at once; the window hears of the click through its queue afterwards.
    static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant* args, GDBusMethodInvocation* invocation,
                          gpointer self) {
        auto* icon = static_cast<SniIcon*>(self);
        std::string name = method;
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (name == "ContextMenu") {
            gint32 x = 0;
            gint32 y = 0;
            g_variant_get(args, "(ii)", &x, &y);
            // The host knows where the click was; the X pointer may not (XWayland). The popup is
            // then our own, whatever the host's menu was doing.
            icon->menu_->forget();
            user32::set_pointer_hint(POINT{x, y});
            icon->click_(WM_RBUTTONDOWN);
            icon->click_(WM_RBUTTONUP);
        } else if (name == "Activate") {
            icon->click_(WM_LBUTTONDOWN);
            icon->click_(WM_LBUTTONUP);
        }
        // SecondaryActivate and Scroll have no counterpart the program listens for.
    }

    Connection connection_;
    TrayIconData data_;
    TrayClick click_;
    std::unique_ptr<DbusMenu> menu_;
    guint registration_ = 0;
    std::string name_;
};

class SniTray : public Tray {
  public:
    // A watcher alone is not enough: without a registered host nobody shows the item. The
    // connection that asked becomes the item's own.
    std::unique_ptr<TrayIcon> add(const TrayIconData& data, TrayClick click) override {
        Connection connection = connect_session();
        if (!connection || !host_registered(connection.get())) {
            return nullptr;
        }
        auto icon = std::make_unique<SniIcon>(std::move(connection), data, std::move(click));
        if (!icon->publish()) {
            return nullptr;
        }
        return icon;
    }
};

} // namespace

std::unique_ptr<Tray> make_sni_tray() {
    return std::make_unique<SniTray>();
}

} // namespace shell32
