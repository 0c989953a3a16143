// mpris.cpp: the media controls on the session bus (MPRIS), over a GIO connection of their own,
// so that closing it is all it takes to withdraw them. The connection and the bus name are had in
// the background, and properties are read from the device only when a watcher asks, or when the
// device says something changed: nothing runs while nothing happens.
#include "mpris.h"

#include "core/core_private.h"
#include "user32/user32_private.h"

#include <gio/gio.h>
#include <unistd.h>

#include <array>
#include <string>

namespace winmm {
namespace {

constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kNamePrefix = "org.mpris.MediaPlayer2.nalvo.instance";
// Each file the process opens is a track of its own; /org/mpris is the interface's to keep.
constexpr const char* kTrackPrefix = "/io/github/nalvo/track/";
// The key on the cancellable under which the controls wait for their connection: cleared when
// they go, so a connection that comes after finds nobody.
constexpr const char* kOwnerKey = "nalvo-media-controls";

// No track list, no loop status (repeat is the program's own, which the layer can't see), no
// volume of its own. Position is read when asked: it changes all the time and is never signalled.
constexpr const char* kXml = R"xml(
<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
    <method name="SetPosition">
      <arg name="TrackId" type="o" direction="in"/><arg name="Position" type="x" direction="in"/>
    </method>
    <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="read"/>
    <property name="Position" type="x" access="read">
      <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false"/>
    </property>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)xml";

struct Flag {
    const char* name;
    bool value;
};
constexpr Flag kFlags[] = {
    {"CanQuit", true},    {"CanRaise", false},      {"HasTrackList", false},
    {"CanGoNext", false}, {"CanGoPrevious", false}, {"CanPlay", true},
    {"CanPause", true},   {"CanSeek", false},       {"CanControl", true},
};
// Plays at its own pace and volume only.
constexpr const char* kUnitValues[] = {"Rate", "MinimumRate", "MaximumRate", "Volume"};

using Variant = core::GVariantOwned;

GDBusNodeInfo* node() {
    static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    return info;
}

// The file's name as the program's menu shows it: the name the program reads from the file
// system, in its code page, shown as text.
std::string shown_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return core::cp932_to_display_utf8(core::name_to_cp932(name));
}

std::string file_uri(const std::string& path) {
    core::GCharOwned absolute(g_canonicalize_filename(path.c_str(), nullptr));
    core::GCharOwned uri(g_filename_to_uri(absolute.get(), nullptr, nullptr));
    return uri ? uri.get() : "";
}

void note(const std::string& text) {
    core::trace_note("winmm", "media-controls: " + text);
}

class BusControls final : public MediaControls {
  public:
    BusControls(const std::string& path, Media& media)
        : media_(media), title_(shown_name(path)), uri_(file_uri(path)),
          cancel_(g_cancellable_new()) {
        static unsigned tracks = 0;
        track_ = kTrackPrefix + std::to_string(++tracks);
    }

    ~BusControls() override {
        g_object_set_data(G_OBJECT(cancel_.get()), kOwnerKey, nullptr);
        g_cancellable_cancel(cancel_.get());
        if (owner_id_ != 0) {
            g_bus_unown_name(owner_id_);
        }
        if (!connection_) {
            return;
        }
        for (guint id : registrations_) {
            if (id != 0) {
                g_dbus_connection_unregister_object(connection_.get(), id);
            }
        }
        // The bus drops the name with the connection; the process need not wait for that.
        g_dbus_connection_close(connection_.get(), nullptr, nullptr, nullptr);
    }

    BusControls(const BusControls&) = delete;
    BusControls& operator=(const BusControls&) = delete;

    void connect() {
        const std::string address = core::session_bus_address();
        if (address.empty()) {
            note("none (no session bus)");
            return;
        }
        g_object_set_data(G_OBJECT(cancel_.get()), kOwnerKey, this);
        auto flags =
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        // The callback holds the cancellable, which says whether the controls are still there.
        g_dbus_connection_new_for_address(address.c_str(), flags, nullptr, cancel_.get(),
                                          &BusControls::on_connected, g_object_ref(cancel_.get()));
    }

    void changed() override {
        if (!connection_) {
            return; // whoever reads the properties first reads them as they are then
        }
        GVariantBuilder changes;
        g_variant_builder_init(&changes, G_VARIANT_TYPE_VARDICT);
        bool any = false;
        const std::string status = playback_status();
        if (status != told_status_) {
            told_status_ = status;
            g_variant_builder_add(&changes, "{sv}", "PlaybackStatus",
                                  g_variant_new_string(status.c_str()));
            any = true;
        }
        Variant metadata(g_variant_ref_sink(make_metadata()));
        if (!told_metadata_ || !g_variant_equal(metadata.get(), told_metadata_.get())) {
            g_variant_builder_add(&changes, "{sv}", "Metadata", metadata.get());
            told_metadata_ = std::move(metadata);
            any = true;
        }
        if (any) {
            g_dbus_connection_emit_signal(connection_.get(), nullptr, kPath,
                                          "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                          g_variant_new("(s@a{sv}@as)", kPlayerInterface,
                                                        g_variant_builder_end(&changes),
                                                        g_variant_new_strv(nullptr, 0)),
                                          nullptr);
        } else {
            g_variant_builder_clear(&changes);
        }
    }

    void sought() override {
        if (connection_) {
            g_dbus_connection_emit_signal(connection_.get(), nullptr, kPath, kPlayerInterface,
                                          "Seeked", g_variant_new("(x)", position_us()), nullptr);
        }
    }

  private:
    const char* playback_status() {
        if (media_.held()) {
            return "Paused";
        }
        switch (media_.mode()) {
            case MediaMode::playing:
                return "Playing";
            case MediaMode::paused:
                return "Paused";
            case MediaMode::stopped:
            case MediaMode::not_ready:
                break;
        }
        return "Stopped";
    }

    gint64 position_us() { return static_cast<gint64>(media_.position_ms()) * 1000; }

    // The track as the device knows it now: a title tag before the file's name, the length once
    // the device has one (refined as it learns more).
    GVariant* make_metadata() {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&b, "{sv}", "mpris:trackid",
                              g_variant_new_object_path(track_.c_str()));
        const MediaTags tags = media_.tags();
        const std::string title = core::valid_utf8(tags.title.empty() ? title_ : tags.title);
        g_variant_builder_add(&b, "{sv}", "xesam:title", g_variant_new_string(title.c_str()));
        if (!uri_.empty()) {
            g_variant_builder_add(&b, "{sv}", "xesam:url", g_variant_new_string(uri_.c_str()));
        }
        if (const DWORD ms = media_.length_ms(); ms > 0) {
            g_variant_builder_add(&b, "{sv}", "mpris:length",
                                  g_variant_new_int64(static_cast<gint64>(ms) * 1000));
        }
        if (!tags.artist.empty()) {
            const std::string artist = core::valid_utf8(tags.artist);
            const gchar* artists[] = {artist.c_str()};
            g_variant_builder_add(&b, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
        }
        if (!tags.album.empty()) {
            g_variant_builder_add(&b, "{sv}", "xesam:album",
                                  g_variant_new_string(core::valid_utf8(tags.album).c_str()));
        }
        return g_variant_builder_end(&b);
    }

    GVariant* property(const std::string& name) {
        for (const Flag& flag : kFlags) {
            if (name == flag.name) {
                return g_variant_new_boolean(flag.value);
            }
        }
        for (const char* unit : kUnitValues) {
            if (name == unit) {
                return g_variant_new_double(1.0);
            }
        }
        if (name == "Identity") {
            return g_variant_new_string(core::kAppName);
        }
        if (name == "DesktopEntry") {
            return g_variant_new_string(core::kAppDesktopEntry);
        }
        if (name == "SupportedUriSchemes" || name == "SupportedMimeTypes") {
            return g_variant_new_strv(nullptr, 0);
        }
        if (name == "PlaybackStatus") {
            return g_variant_new_string(playback_status());
        }
        if (name == "Metadata") {
            return make_metadata();
        }
        if (name == "Position") {
            return g_variant_new_int64(position_us());
        }
        return nullptr;
    }

    // Pause and play hold the device inside the layer, which the program never sees; stop and
    // quit end the session, as the user's logout would. The device tells of the change itself.
    void method(const std::string& name, GDBusMethodInvocation* invocation) {
        if (name == "OpenUri") {
            g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR,
                                                          G_DBUS_ERROR_NOT_SUPPORTED,
                                                          "Nalvo plays the one file it opened");
            return;
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (name == "Pause") {
            media_.hold(true);
        } else if (name == "Play") {
            media_.hold(false);
        } else if (name == "PlayPause") {
            media_.hold(!media_.held());
        } else if (name == "Stop" || name == "Quit") {
            user32::end_session();
        }
        // Raise, Next, Previous, Seek and SetPosition: nothing to raise, go to or seek in.
    }

    void connected(core::GObjectOwned<GDBusConnection> connection) {
        connection_ = std::move(connection);
        static const GDBusInterfaceVTable vtable = {
            &BusControls::on_method, &BusControls::on_property, nullptr, {}};
        for (std::size_t i = 0; i < registrations_.size(); i++) {
            registrations_[i] = g_dbus_connection_register_object(
                connection_.get(), kPath, node()->interfaces[i], &vtable, this, nullptr, nullptr);
            if (registrations_[i] == 0) {
                note("none (the object could not be exported)");
                return;
            }
        }
        told_status_ = playback_status();
        told_metadata_.reset(g_variant_ref_sink(make_metadata()));
        // Exported first, so a watcher that sees the name can read it at once.
        name_ = kNamePrefix + std::to_string(getpid());
        owner_id_ = g_bus_own_name_on_connection(
            connection_.get(), name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
            &BusControls::on_name_acquired, &BusControls::on_name_lost, this, nullptr);
    }

    static void on_connected(GObject*, GAsyncResult* result, gpointer data) {
        core::GObjectOwned<GCancellable> cancel(static_cast<GCancellable*>(data));
        GError* raw = nullptr;
        core::GObjectOwned<GDBusConnection> connection(
            g_dbus_connection_new_for_address_finish(result, &raw));
        core::GErrorOwned error(raw);
        auto* self =
            static_cast<BusControls*>(g_object_get_data(G_OBJECT(cancel.get()), kOwnerKey));
        if (self == nullptr) {
            return; // closed meanwhile; a connection that came anyway goes with its last owner
        }
        if (!connection) {
            note(std::string("none (") + (error ? error->message : "no connection") + ")");
            return;
        }
        self->connected(std::move(connection));
    }

    static void on_name_acquired(GDBusConnection*, const gchar* name, gpointer) { note(name); }

    static void on_name_lost(GDBusConnection*, const gchar* name, gpointer) {
        // Taken by another connection before us, or gone with the bus.
        note(std::string("none (") + name + " not had, or lost with the bus)");
    }

    static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* name, GError** error, gpointer self) {
        GVariant* value = static_cast<BusControls*>(self)->property(name);
        if (value == nullptr) {
            g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
        }
        return value;
    }

    static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* name, GVariant*, GDBusMethodInvocation* invocation,
                          gpointer self) {
        static_cast<BusControls*>(self)->method(name, invocation);
    }

    Media& media_;
    std::string title_;
    std::string uri_;
    std::string track_;
    core::GObjectOwned<GCancellable> cancel_;
    core::GObjectOwned<GDBusConnection> connection_;
    std::array<guint, 2> registrations_{}; // the root interface and the player's
    std::string name_;
    guint owner_id_ = 0;
    // What watchers were last told (or could read when the controls came).
    std::string told_status_;
    Variant told_metadata_;
};

} // namespace

std::unique_ptr<MediaControls> offer_media_controls(const std::string& path, Media& media) {
    auto controls = std::make_unique<BusControls>(path, media);
    controls->connect();
    return controls;
}

} // namespace winmm
