// dbusmenu.cpp: the StatusNotifierItem's menu over D-Bus (com.canonical.dbusmenu, version 3), for
// the host to draw. The root (id 0) holds the popup's items, each with an identifier of its own
// for as long as it stays the same kind of item.
//
// The host opens its menu by itself, with Event(0, "opened") or AboutToShow(0), whichever it sends
// first; the window then hears of a right click, and its TrackPopupMenu hands the menu over
// (show). What the program changes while it is open is signalled at once. A click on an item
// (Event "clicked") ends TrackPopupMenu with its command, a close (Event "closed") with none.
//
// Hosts differ in what they tell: GNOME's extension and Qt's importer send Event "opened" and
// "closed" (Qt's after an AboutToShow whose answer it waits for, which is held until the
// program's popup has come, so that it shows that menu); libdbusmenu's GTK menus (xfce4-panel,
// waybar, MATE) send only AboutToShowGroup when they open, and nothing when they close unchosen.
// For those, TrackPopupMenu goes on until the next click or opening, which the window does not
// notice: its loop dispatches all the same.
//
// What a user sees on the first opening: the program's menu, learnt when the host first read the
// layout. The window is told of a right click then, and the menu it pops is handed over and
// closed at once, unseen, since a host's menu built from anything else would be rebuilt while it
// shows (GTK's then stays at its first size). Until then the layout holds one greyed item, the
// icon's tip ("Nalvo"), so that even a host that opens before reading shows a menu.
#include "dbusmenu.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace shell32 {
namespace {

constexpr const char* kInterface = "com.canonical.dbusmenu";
// Some hosts tell of the close before the click that caused it (GTK deactivates a menu before it
// activates the item): a close waits this long for a click to follow.
constexpr guint kCloseGraceMs = 300;
// How long AboutToShow's answer waits for the program's popup.
constexpr guint kAboutToShowWaitMs = 500;

constexpr const char* kXml = R"xml(
<node>
  <interface name="com.canonical.dbusmenu">
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
  </interface>
</node>)xml";

GDBusInterfaceInfo* interface_info() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    return node->interfaces[0];
}

bool is_separator(const user32::HostMenuItem& item) {
    return (item.flags & MF_SEPARATOR) != 0;
}

bool same(const user32::HostMenuItem& a, const user32::HostMenuItem& b) {
    return a.flags == b.flags && a.id == b.id && a.label == b.label;
}

std::vector<std::string> strings(GVariant* array) {
    std::vector<std::string> out;
    GVariantIter iter;
    const gchar* s = nullptr;
    g_variant_iter_init(&iter, array);
    while (g_variant_iter_next(&iter, "&s", &s)) {
        out.emplace_back(s);
    }
    return out;
}

std::vector<gint32> ints(GVariant* array) {
    std::vector<gint32> out;
    GVariantIter iter;
    gint32 i = 0;
    g_variant_iter_init(&iter, array);
    while (g_variant_iter_next(&iter, "i", &i)) {
        out.push_back(i);
    }
    return out;
}

core::GSourceOwned start_timeout(guint ms, GSourceFunc callback, gpointer data) {
    GSource* source = g_timeout_source_new(ms);
    g_source_set_callback(source, callback, data, nullptr);
    g_source_attach(source, nullptr);
    return core::GSourceOwned(source);
}

} // namespace

DbusMenu::DbusMenu(GDBusConnection* connection, HWND owner, std::string placeholder,
                   std::function<void()> opened)
    : connection_(connection), owner_(owner), opened_(std::move(opened)) {
    items_.push_back(user32::HostMenuItem{MF_GRAYED, 0, core::valid_utf8(placeholder)});
    ids_.push_back(next_id_++);
    checkable_.push_back(false);
}

DbusMenu::~DbusMenu() {
    answer_about_to_show(false);
    user32::host_menu_forget(*this);
    if (registration_ != 0) {
        g_dbus_connection_unregister_object(connection_, registration_);
    }
}

bool DbusMenu::publish() {
    static const GDBusInterfaceVTable vtable = {
        &DbusMenu::on_method, &DbusMenu::on_property, nullptr, {}};
    registration_ = g_dbus_connection_register_object(connection_, kPath, interface_info(), &vtable,
                                                      this, nullptr, nullptr);
    return registration_ != 0;
}

void DbusMenu::set_placeholder(const std::string& label) {
    std::string valid = core::valid_utf8(label);
    if (!shown_ && items_[0].label != valid) {
        items_[0].label = std::move(valid);
        emit_properties_updated({0});
    }
}

void DbusMenu::forget() {
    menu_closed();
    user32::host_menu_forget(*this);
}

// ---- the program's side ----

void DbusMenu::show(const std::vector<user32::HostMenuItem>& items) {
    awaiting_show_ = false;
    learning_ = false;
    const bool resized = !shown_ || items.size() != items_.size();
    if (resized) {
        items_.clear();
        ids_.clear();
        checkable_.clear();
    }
    bool relayout = resized;
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < items.size(); i++) {
        if (i == items_.size()) {
            items_.push_back(items[i]);
            ids_.push_back(next_id_++);
            checkable_.push_back((items[i].flags & MF_CHECKED) != 0);
        } else if (!same(items[i], items_[i])) {
            if (set_item(i, items[i])) {
                relayout = true;
            } else {
                changed.push_back(i);
            }
        }
    }
    shown_ = true;
    if (relayout) {
        emit_layout_updated();
    } else if (!changed.empty()) {
        emit_properties_updated(changed);
    }
    answer_about_to_show(relayout || !changed.empty());
}

// Takes the item's new state; true when it has become another kind of item (a separator, or a
// check item), which gets an identifier of its own: some hosts (Qt's importer) decide an entry's
// kind only when they first create it, and keep an entry of a known identifier.
bool DbusMenu::set_item(std::size_t index, const user32::HostMenuItem& item) {
    const bool checkable = checkable_[index] || (item.flags & MF_CHECKED) != 0;
    const bool new_kind =
        is_separator(item) != is_separator(items_[index]) || checkable != checkable_[index];
    items_[index] = item;
    checkable_[index] = checkable;
    if (new_kind) {
        ids_[index] = next_id_++;
    }
    return new_kind;
}

void DbusMenu::item_changed(std::size_t index, const user32::HostMenuItem& item) {
    if (!shown_ || index >= items_.size() || same(item, items_[index])) {
        return; // the program rewrites its items at every tick: only a real change is told
    }
    if (set_item(index, item)) {
        emit_layout_updated();
    } else {
        emit_properties_updated({index});
    }
}

// ---- the host's side ----

void DbusMenu::learn() {
    if (shown_ || open_ || learning_) {
        return;
    }
    learning_ = true;
    user32::host_menu_opened(*this, owner_);
    user32::host_menu_closed(*this, 0);
    opened_();
}

void DbusMenu::opening_asked() {
    if (open_) {
        if (tells_open_close_) {
            return; // the same opening as its Event "opened"
        }
        // A host that tells of no close: its menu opens again, so it closed unchosen.
        close_grace_.reset();
        open_ = false;
        user32::host_menu_closed(*this, 0);
    }
    opening();
}

// The host's menu is no longer open: nothing waits for its close or for the program's popup.
void DbusMenu::menu_closed() {
    close_grace_.reset();
    open_ = false;
    awaiting_show_ = false;
    answer_about_to_show(false);
}

void DbusMenu::opening() {
    close_grace_.reset(); // opened again before a close took effect: still the same menu
    if (open_) {
        return;
    }
    open_ = true;
    awaiting_show_ = true;
    user32::host_menu_opened(*this, owner_);
    opened_();
}

void DbusMenu::closing() {
    if (!open_ || close_grace_) {
        return;
    }
    close_grace_ = start_timeout(
        kCloseGraceMs,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<DbusMenu*>(data);
            self->menu_closed();
            user32::host_menu_closed(*self, 0);
            return G_SOURCE_REMOVE;
        },
        this);
}

void DbusMenu::clicked(gint32 id) {
    const std::optional<std::size_t> index = index_of(id);
    if (!shown_ || !index) {
        return; // the placeholder, or an item the host remembers from another menu
    }
    const user32::HostMenuItem& item = items_[*index];
    if (is_separator(item) || (item.flags & (MF_GRAYED | MF_DISABLED)) != 0) {
        return;
    }
    const UINT command = item.id;
    if (!open_) {
        // A host that tells of no opening: the click is the opening and the choice at once.
        opening();
    }
    menu_closed();
    user32::host_menu_closed(*this, command);
}

void DbusMenu::answer_about_to_show(bool need_update) {
    about_to_show_timeout_.reset();
    if (about_to_show_ != nullptr) {
        g_dbus_method_invocation_return_value(std::exchange(about_to_show_, nullptr),
                                              g_variant_new("(b)", need_update || stale()));
    }
}

// A host may have missed a LayoutUpdated: GNOME's extension subscribes to the menu's signals only
// after its first GetLayout, and the layout changes right after that read (the menu is learnt).
// AboutToShow's answer then tells it to read the layout again.
bool DbusMenu::stale() const {
    return read_revision_ != revision_;
}

// ---- what the host reads ----

void DbusMenu::emit_layout_updated() {
    revision_++;
    g_dbus_connection_emit_signal(connection_, nullptr, kPath, kInterface, "LayoutUpdated",
                                  g_variant_new("(ui)", revision_, 0), nullptr);
}

void DbusMenu::emit_properties_updated(const std::vector<std::size_t>& indexes) {
    GVariantBuilder updated;
    g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
    for (std::size_t index : indexes) {
        const gint32 id = ids_[index];
        g_variant_builder_add(&updated, "(i@a{sv})", id, properties(id, {}));
    }
    g_dbus_connection_emit_signal(
        connection_, nullptr, kPath, kInterface, "ItemsPropertiesUpdated",
        g_variant_new("(a(ia{sv})@a(ias))", &updated,
                      g_variant_new_array(G_VARIANT_TYPE("(ias)"), nullptr, 0)),
        nullptr);
}

std::optional<std::size_t> DbusMenu::index_of(gint32 id) const {
    auto it = std::find(ids_.begin(), ids_.end(), id);
    if (id == 0 || it == ids_.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(it - ids_.begin());
}

bool DbusMenu::known(gint32 id) const {
    return id == 0 || index_of(id).has_value();
}

// The item's properties, all of them or those named. Every item carries the same set of names
// for as long as it is the same kind of item, so an update never has one to remove.
GVariant* DbusMenu::properties(gint32 id, const std::vector<std::string>& names) const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    auto add = [&](const char* name, GVariant* value) {
        if (names.empty() || std::find(names.begin(), names.end(), name) != names.end()) {
            g_variant_builder_add(&builder, "{sv}", name, value);
        } else {
            g_variant_unref(g_variant_ref_sink(value));
        }
    };
    if (id == 0) {
        add("children-display", g_variant_new_string("submenu"));
        return g_variant_builder_end(&builder);
    }
    const std::size_t index = *index_of(id);
    const user32::HostMenuItem& item = items_[index];
    if (is_separator(item)) {
        add("type", g_variant_new_string("separator"));
        return g_variant_builder_end(&builder);
    }
    add("label", g_variant_new_string(item.label.c_str()));
    add("enabled", g_variant_new_boolean((item.flags & (MF_GRAYED | MF_DISABLED)) == 0));
    add("visible", g_variant_new_boolean(TRUE));
    if (checkable_[index]) {
        add("toggle-type", g_variant_new_string("checkmark"));
        add("toggle-state", g_variant_new_int32((item.flags & MF_CHECKED) ? 1 : 0));
    }
    return g_variant_builder_end(&builder);
}

// (ia{sv}av): the item, its properties and, depth permitting (-1: all), its children's layouts.
GVariant* DbusMenu::layout(gint32 id, gint32 depth, const std::vector<std::string>& names) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (id == 0 && depth != 0) {
        for (std::size_t i = 0; i < items_.size(); i++) {
            g_variant_builder_add(&children, "v",
                                  layout(ids_[i], depth > 0 ? depth - 1 : depth, names));
        }
    }
    return g_variant_new("(i@a{sv}av)", id, properties(id, names), &children);
}

void DbusMenu::get_layout(GVariant* args, GDBusMethodInvocation* invocation) {
    gint32 parent = 0;
    gint32 depth = 0;
    GVariant* names = nullptr;
    g_variant_get(args, "(ii@as)", &parent, &depth, &names);
    core::GVariantOwned owned_names(names);
    learn();
    if (!known(parent)) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "No item %d", parent);
        return;
    }
    read_revision_ = revision_;
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(u@(ia{sv}av))", revision_, layout(parent, depth, strings(names))));
}

void DbusMenu::get_group_properties(GVariant* args, GDBusMethodInvocation* invocation) {
    GVariant* ids = nullptr;
    GVariant* names = nullptr;
    g_variant_get(args, "(@ai@as)", &ids, &names);
    core::GVariantOwned owned_ids(ids);
    core::GVariantOwned owned_names(names);
    const std::vector<std::string> wanted = strings(names);
    std::vector<gint32> asked = ints(ids);
    if (asked.empty()) { // none named: all of them
        asked.push_back(0);
        asked.insert(asked.end(), ids_.begin(), ids_.end());
    }
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    for (gint32 each : asked) {
        if (known(each)) {
            g_variant_builder_add(&out, "(i@a{sv})", each, properties(each, wanted));
        }
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
}

void DbusMenu::get_property(GVariant* args, GDBusMethodInvocation* invocation) {
    gint32 id = 0;
    const gchar* property = nullptr;
    g_variant_get(args, "(i&s)", &id, &property);
    GVariant* value = nullptr;
    if (known(id)) {
        core::GVariantOwned all(g_variant_ref_sink(properties(id, {property})));
        value = g_variant_lookup_value(all.get(), property, nullptr);
    }
    if (value == nullptr) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "No property %s", property);
        return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    g_variant_unref(value);
}

void DbusMenu::events(GVariant* args, GDBusMethodInvocation* invocation) {
    // The answer first: the window hears of what the event means through its queue.
    struct Event {
        gint32 id;
        std::string what;
    };
    std::vector<Event> events;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    auto take = [&](gint32 id, const gchar* what) {
        if (known(id)) {
            events.push_back({id, what});
        } else {
            g_variant_builder_add(&errors, "i", id);
        }
    };
    if (g_variant_is_of_type(args, G_VARIANT_TYPE("(isvu)"))) {
        gint32 id = 0;
        const gchar* what = nullptr;
        g_variant_get(args, "(i&svu)", &id, &what, nullptr, nullptr);
        take(id, what);
        g_variant_builder_clear(&errors);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
        GVariantIter* iter = nullptr;
        g_variant_get(args, "(a(isvu))", &iter);
        gint32 id = 0;
        const gchar* what = nullptr;
        while (g_variant_iter_next(iter, "(i&svu)", &id, &what, nullptr, nullptr)) {
            take(id, what);
        }
        g_variant_iter_free(iter);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    }
    for (const Event& event : events) {
        if (event.what == "clicked") {
            clicked(event.id);
        } else if (event.id == 0 && event.what == "opened") {
            tells_open_close_ = true;
            opening();
        } else if (event.id == 0 && event.what == "closed") {
            tells_open_close_ = true;
            closing();
        }
    }
}

void DbusMenu::about_to_show(GVariant* args, GDBusMethodInvocation* invocation) {
    gint32 id = 0;
    g_variant_get(args, "(i)", &id);
    if (id != 0) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
        return;
    }
    opening_asked();
    if (!awaiting_show_) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", stale()));
        return;
    }
    // Answered when the program's popup comes, so that the host reads the menu it shows.
    answer_about_to_show(false);
    about_to_show_ = invocation;
    about_to_show_timeout_ = start_timeout(
        kAboutToShowWaitMs,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<DbusMenu*>(data);
            // Not reset here: answering destroys the source, which is this one.
            if (self->about_to_show_ != nullptr) {
                g_dbus_method_invocation_return_value(std::exchange(self->about_to_show_, nullptr),
                                                      g_variant_new("(b)", self->stale()));
            }
            return G_SOURCE_REMOVE;
        },
        this);
}

void DbusMenu::about_to_show_group(GVariant* args, GDBusMethodInvocation* invocation) {
    GVariant* ids = nullptr;
    g_variant_get(args, "(@ai)", &ids);
    core::GVariantOwned owned_ids(ids);
    const std::vector<gint32> asked = ints(ids);
    const bool root = std::find(asked.begin(), asked.end(), 0) != asked.end();
    // Answered at once: the layout's signal tells the host of the program's menu.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                  g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    if (root) {
        opening_asked();
    }
}

void DbusMenu::method(const std::string& name, GVariant* args, GDBusMethodInvocation* invocation) {
    using Handler = void (DbusMenu::*)(GVariant*, GDBusMethodInvocation*);
    static const std::pair<const char*, Handler> handlers[] = {
        {"GetLayout", &DbusMenu::get_layout},
        {"GetGroupProperties", &DbusMenu::get_group_properties},
        {"GetProperty", &DbusMenu::get_property},
        {"Event", &DbusMenu::events},
        {"EventGroup", &DbusMenu::events},
        {"AboutToShow", &DbusMenu::about_to_show},
        {"AboutToShowGroup", &DbusMenu::about_to_show_group},
    };
    for (const auto& [each, handler] : handlers) {
        if (name == each) {
            (this->*handler)(args, invocation);
            return;
        }
    }
}

void DbusMenu::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                         const gchar* method, GVariant* args, GDBusMethodInvocation* invocation,
                         gpointer self) {
    static_cast<DbusMenu*>(self)->method(method, args, invocation);
}

GVariant* DbusMenu::on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* name, GError** error, gpointer) {
    const std::string property = name;
    if (property == "Version") {
        return g_variant_new_uint32(3);
    }
    if (property == "TextDirection") {
        return g_variant_new_string("ltr");
    }
    if (property == "Status") {
        return g_variant_new_string("normal");
    }
    if (property == "IconThemePath") {
        return g_variant_new_strv(nullptr, 0);
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
    return nullptr;
}

} // namespace shell32
