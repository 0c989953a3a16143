// dbusmenu.h: the menu of a StatusNotifierItem, published over D-Bus (com.canonical.dbusmenu) for
// the tray host to draw. It mirrors the menu the program pops with TrackPopupMenu; before the
// program has popped one it holds a placeholder, the icon's tip, greyed.
#pragma once

#include <windows.h>

#include "core/core_private.h"
#include "user32/user32_private.h"

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shell32 {

class DbusMenu final : public user32::HostMenu {
  public:
    static constexpr const char* kPath = "/MenuBar";

    // opened: the host has opened the menu; the window is to hear of a right click.
    DbusMenu(GDBusConnection* connection, HWND owner, std::string placeholder,
             std::function<void()> opened);
    ~DbusMenu() override;
    DbusMenu(const DbusMenu&) = delete;
    DbusMenu& operator=(const DbusMenu&) = delete;

    // Exports the menu on the connection; false when it can't be.
    bool publish();
    // The placeholder's text (the icon's tip, UTF-8), until the program's menu replaces it.
    void set_placeholder(const std::string& label);
    // The host asked for a popup of our own (ContextMenu): its menu is not in play.
    void forget();

    void show(const std::vector<user32::HostMenuItem>& items) override;
    void item_changed(std::size_t index, const user32::HostMenuItem& item) override;

  private:
    void learn();
    void opening_asked();
    void opening();
    void closing();
    void menu_closed();
    void clicked(gint32 id);
    void answer_about_to_show(bool need_update);
    bool stale() const; // the layout has changed since the host last read it
    void emit_layout_updated();
    void emit_properties_updated(const std::vector<std::size_t>& indexes);
    GVariant* properties(gint32 id, const std::vector<std::string>& names) const;
    GVariant* layout(gint32 id, gint32 depth, const std::vector<std::string>& names) const;
    bool set_item(std::size_t index, const user32::HostMenuItem& item);
    std::optional<std::size_t> index_of(gint32 id) const;
    bool known(gint32 id) const;
    void method(const std::string& name, GVariant* args, GDBusMethodInvocation* invocation);
    void get_layout(GVariant* args, GDBusMethodInvocation* invocation);
    void get_group_properties(GVariant* args, GDBusMethodInvocation* invocation);
    void get_property(GVariant* args, GDBusMethodInvocation* invocation);
    void events(GVariant* args, GDBusMethodInvocation* invocation); // Event and EventGroup
    void about_to_show(GVariant* args, GDBusMethodInvocation* invocation);
    void about_to_show_group(GVariant* args, GDBusMethodInvocation* invocation);

    static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant* args, GDBusMethodInvocation* invocation,
                          gpointer self);
    static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* name, GError** error, gpointer self);

    GDBusConnection* connection_; // the item's, which outlives the menu
    HWND owner_;
    std::function<void()> opened_;
    guint registration_ = 0;
    guint32 revision_ = 1;
    guint32 read_revision_ = 0; // the revision of the host's last GetLayout
    // What the host is shown: the placeholder until the program's first popup, then its menu.
    std::vector<user32::HostMenuItem> items_;
    std::vector<gint32> ids_; // each item's identifier
    gint32 next_id_ = 1;
    std::vector<bool> checkable_;   // items that have had the check mark: check items from then on
    bool shown_ = false;            // items_ holds the program's menu
    bool open_ = false;             // the host's menu is open
    bool awaiting_show_ = false;    // opened, and the program's popup has not come yet
    bool learning_ = false;         // a right click was told to learn the menu, unseen
    bool tells_open_close_ = false; // the host sends Event "opened" and "closed"
    core::GSourceOwned close_grace_;
    GDBusMethodInvocation* about_to_show_ = nullptr; // answered once the popup has come
    core::GSourceOwned about_to_show_timeout_;
};

} // namespace shell32
