#!/usr/bin/python3
"""sni_host.py: a small StatusNotifierWatcher and host for the end-to-end tests.

It speaks only the published org.kde.StatusNotifierWatcher interface to items, and reads items
through the published org.kde.StatusNotifierItem interface, like a desktop's panel would; it has
no hook into the program. The tests drive it over a D-Bus interface of its own:

    bus name  org.nalvo.test.SniHost
    object    /org/nalvo/test/SniHost
    interface org.nalvo.test.SniHost
      Items() -> as                      the registered items' service names, in order
      Events() -> as                     what happened: "registered S", "unregistered S",
                                         "signal S NewToolTip" (any signal of an item)
      Properties(s item) -> a{sv}        every property of the item (Properties.GetAll)
      Property(s item, s name) -> (bv)   one property; false (and an empty string) when the item
                                         has none by that name
      ContextMenu(s item, i x, i y)      calls the item's method of that name
      Activate(s item, i x, i y)
      SecondaryActivate(s item, i x, i y)
      Menu(s item) -> (bs)               whether the host's menu is open, and what it shows, as
                                         a panel draws it from the item's dbusmenu: one line per
                                         item, "-" for a separator, else "[x] " or "[ ] " and
                                         the label without its mnemonic mark, " (grayed)" when
                                         disabled; kept up to date from the menu's signals
      MenuOpen(s item, s how)            opens the host's menu as a panel does: how is "gnome"
                                         (Event opened, then AboutToShow), "gtk" (AboutToShow,
                                         then Event opened), "about-to-show" or "event" alone
      MenuClick(s item, i position, s order)  clicks the row at the position; order "clicked"
                                         (the click, then Event closed), "closed-first" (Event
                                         closed, then the click, as GTK's menus tell them),
                                         "group" (both in one EventGroup), "only" (no close)
      MenuClose(s item)                  closes the open menu with nothing chosen
      MenuDeaf(s item)                   reads the menu now and hears none of its LayoutUpdated
                                         from then on, as a host that subscribes late (GNOME's
                                         extension): it reads the layout again only when
                                         AboutToShow says so

The menu's signals show in Events as "menu S LayoutUpdated", "menu S ItemsPropertiesUpdated".

    sni_host.py [--address BUS] [--no-host]

--no-host registers the watcher only: IsStatusNotifierHostRegistered is then false, as on a
session whose panel has not started. The bus defaults to DBUS_SESSION_BUS_ADDRESS.
"""
import argparse
import os
import re
import signal
import sys

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
DBUSMENU = "com.canonical.dbusmenu"
CONTROL = "org.nalvo.test.SniHost"

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>"""

CONTROL_XML = """
<node>
  <interface name="org.nalvo.test.SniHost">
    <method name="Items"><arg type="as" direction="out"/></method>
    <method name="Events"><arg type="as" direction="out"/></method>
    <method name="Properties">
      <arg name="item" type="s" direction="in"/><arg type="a{sv}" direction="out"/>
    </method>
    <method name="Property">
      <arg name="item" type="s" direction="in"/><arg name="name" type="s" direction="in"/>
      <arg type="b" direction="out"/><arg type="v" direction="out"/>
    </method>
    <method name="ContextMenu">
      <arg name="item" type="s" direction="in"/>
      <arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="item" type="s" direction="in"/>
      <arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="item" type="s" direction="in"/>
      <arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/>
    </method>
    <method name="Menu">
      <arg name="item" type="s" direction="in"/>
      <arg type="b" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="MenuOpen">
      <arg name="item" type="s" direction="in"/><arg name="how" type="s" direction="in"/>
    </method>
    <method name="MenuClick">
      <arg name="item" type="s" direction="in"/><arg name="position" type="i" direction="in"/>
      <arg name="order" type="s" direction="in"/>
    </method>
    <method name="MenuClose"><arg name="item" type="s" direction="in"/></method>
    <method name="MenuDeaf"><arg name="item" type="s" direction="in"/></method>
  </interface>
</node>"""

TIMEOUT_MS = 5000


class Host:
    def __init__(self, connection, with_host):
        self.bus = connection
        self.with_host = with_host
        self.items = []  # service names as registered
        self.where = {}  # service name -> (bus name, object path)
        self.watches = {}
        self.events = []
        self.menus = {}  # service name -> HostMenu
        watcher = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        control = Gio.DBusNodeInfo.new_for_xml(CONTROL_XML).interfaces[0]
        self.bus.register_object("/StatusNotifierWatcher", watcher, self.on_watcher_call,
                                 self.on_watcher_property, None)
        self.bus.register_object("/org/nalvo/test/SniHost", control, self.on_control_call,
                                 None, None)
        self.bus.signal_subscribe(None, ITEM, None, "/StatusNotifierItem", None,
                                  Gio.DBusSignalFlags.NONE, self.on_item_signal)
        self.bus.signal_subscribe(None, DBUSMENU, None, None, None, Gio.DBusSignalFlags.NONE,
                                  self.on_menu_signal)
        # The control name last: once it is there, the watcher (and the host) are too.
        names = [WATCHER]
        if with_host:
            names.append("org.kde.StatusNotifierHost-%d" % os.getpid())
        names.append(CONTROL)
        for name in names:
            self.request_name(name)

    def request_name(self, name):
        reply = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "RequestName",
                                   GLib.Variant("(su)", (name, 4)), GLib.VariantType("(u)"),
                                   Gio.DBusCallFlags.NONE, TIMEOUT_MS, None)
        if reply.unpack()[0] != 1:
            raise SystemExit("sni_host: cannot own " + name)

    # ---- the watcher, as published ----

    def on_watcher_call(self, conn, sender, path, iface, method, args, invocation):
        if method == "RegisterStatusNotifierItem":
            service = args.unpack()[0]
            # A path names an object of the caller; a bus name names its /StatusNotifierItem.
            if service.startswith("/"):
                where = (sender, service)
                service = sender + service
            else:
                where = (service, "/StatusNotifierItem")
            if service not in self.where:
                self.items.append(service)
                self.where[service] = where
                self.watches[service] = Gio.bus_watch_name_on_connection(
                    self.bus, where[0], Gio.BusNameWatcherFlags.NONE, None,
                    lambda c, name, s=service: self.forget(s))
                self.events.append("registered " + service)
                conn.emit_signal(None, "/StatusNotifierWatcher", WATCHER,
                                 "StatusNotifierItemRegistered", GLib.Variant("(s)", (service,)))
            invocation.return_value(None)
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def on_watcher_property(self, conn, sender, path, iface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", self.with_host)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def forget(self, service):
        self.menus.pop(service, None)
        if service in self.where:
            self.items.remove(service)
            del self.where[service]
            Gio.bus_unwatch_name(self.watches.pop(service))
            self.events.append("unregistered " + service)
            self.bus.emit_signal(None, "/StatusNotifierWatcher", WATCHER,
                                 "StatusNotifierItemUnregistered",
                                 GLib.Variant("(s)", (service,)))

    def on_item_signal(self, conn, sender, path, iface, signal_name, params):
        for service, (name, _) in self.where.items():
            if name == sender or self.owner(name) == sender:
                self.events.append("signal %s %s" % (service, signal_name))

    def on_menu_signal(self, conn, sender, path, iface, signal_name, params):
        for service, menu in list(self.menus.items()):
            if menu.owner == sender and menu.path == path:
                self.events.append("menu %s %s" % (service, signal_name))
                menu.on_signal(signal_name, params)

    def menu(self, service):
        """The host's model of the item's menu, read the first time it is asked for."""
        if service not in self.menus:
            name, _ = self.where[service]
            reply = self.item_call(service, "org.freedesktop.DBus.Properties", "Get",
                                   GLib.Variant("(ss)", (ITEM, "Menu")), "(v)")
            self.menus[service] = HostMenu(self.bus, self.owner(name), reply.unpack()[0])
        return self.menus[service]

    def owner(self, name):
        try:
            reply = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", "GetNameOwner",
                                       GLib.Variant("(s)", (name,)), GLib.VariantType("(s)"),
                                       Gio.DBusCallFlags.NONE, TIMEOUT_MS, None)
            return reply.unpack()[0]
        except GLib.Error:
            return None

    # ---- what the tests ask for ----

    def item_call(self, service, interface, method, args, reply_type):
        name, path = self.where[service]
        return self.bus.call_sync(name, path, interface, method, args,
                                  GLib.VariantType(reply_type) if reply_type else None,
                                  Gio.DBusCallFlags.NO_AUTO_START, TIMEOUT_MS, None)

    def on_control_call(self, conn, sender, path, iface, method, args, invocation):
        try:
            a = args.unpack()
            if method == "Items":
                invocation.return_value(GLib.Variant("(as)", (self.items,)))
            elif method == "Events":
                invocation.return_value(GLib.Variant("(as)", (self.events,)))
            elif method == "Properties":
                reply = self.item_call(a[0], "org.freedesktop.DBus.Properties", "GetAll",
                                       GLib.Variant("(s)", (ITEM,)), "(a{sv})")
                invocation.return_value(reply)
            elif method == "Property":
                try:
                    reply = self.item_call(a[0], "org.freedesktop.DBus.Properties", "Get",
                                           GLib.Variant("(ss)", (ITEM, a[1])), "(v)")
                    value = reply.get_child_value(0)
                    invocation.return_value(GLib.Variant.new_tuple(GLib.Variant("b", True), value))
                except GLib.Error:
                    invocation.return_value(GLib.Variant("(bv)", (False, GLib.Variant("s", ""))))
            elif method == "Menu":
                menu = self.menu(a[0])
                invocation.return_value(GLib.Variant("(bs)", (menu.open, menu.text())))
            elif method == "MenuOpen":
                self.menu(a[0]).show(a[1])
                invocation.return_value(None)
            elif method == "MenuClick":
                self.menu(a[0]).click(a[1], a[2])
                invocation.return_value(None)
            elif method == "MenuClose":
                self.menu(a[0]).close()
                invocation.return_value(None)
            elif method == "MenuDeaf":
                self.menu(a[0]).deaf = True
                invocation.return_value(None)
            elif method in ("ContextMenu", "Activate", "SecondaryActivate"):
                self.item_call(a[0], ITEM, method, GLib.Variant("(ii)", (a[1], a[2])), None)
                invocation.return_value(None)
            else:
                invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)
        except KeyError:
            invocation.return_dbus_error("org.nalvo.test.NoSuchItem", str(args))
        except GLib.Error as error:
            invocation.return_dbus_error("org.nalvo.test.ItemFailed", error.message)


class HostMenu:
    """An item's menu as a panel holds it: the layout read with GetLayout, kept up to date from
    LayoutUpdated and ItemsPropertiesUpdated, and the events a panel sends when it shows it."""

    def __init__(self, bus, owner, path):
        self.bus, self.owner, self.path = bus, owner, path
        self.open = False
        self.deaf = False  # LayoutUpdated goes unheard
        self.root = []  # [id, properties] of the root's children, in order
        self.read_layout()

    def call(self, method, args, reply):
        result = self.bus.call_sync(self.owner, self.path, DBUSMENU, method, args,
                                    GLib.VariantType(reply) if reply else None,
                                    Gio.DBusCallFlags.NO_AUTO_START, TIMEOUT_MS, None)
        return result.unpack() if result is not None else None

    def read_layout(self):
        _, (_, _, children) = self.call("GetLayout", GLib.Variant("(iias)", (0, -1, [])),
                                        "(u(ia{sv}av))")
        self.root = [[child[0], dict(child[1])] for child in children]

    def on_signal(self, name, params):
        if name == "LayoutUpdated":
            if not self.deaf:
                self.read_layout()
        elif name == "ItemsPropertiesUpdated":
            updated, removed = params.unpack()
            for item_id, props in updated:
                for entry in self.root:
                    if entry[0] == item_id:
                        entry[1].update(props)
            for item_id, names in removed:
                for entry in self.root:
                    if entry[0] == item_id:
                        for n in names:
                            entry[1].pop(n, None)

    def text(self):
        lines = []
        for _, props in self.root:
            if props.get("type") == "separator":
                lines.append("-")
                continue
            label = re.sub(r"_(.)", r"\1", props.get("label", ""))
            mark = "[x] " if props.get("toggle-state", 0) == 1 else "[ ] "
            lines.append(mark + label + ("" if props.get("enabled", True) else " (grayed)"))
        return "\n".join(lines)

    def event(self, item_id, what):
        self.call("Event", GLib.Variant("(isvu)", (item_id, what, GLib.Variant("i", 0), 0)),
                  None)

    def about_to_show(self):
        if self.call("AboutToShow", GLib.Variant("(i)", (0,)), "(b)")[0]:
            self.read_layout()

    def show(self, how):
        self.open = True
        if how in ("gnome", "event"):
            self.event(0, "opened")
        if how in ("gnome", "gtk", "about-to-show"):
            self.about_to_show()
        if how == "gtk":
            self.event(0, "opened")

    def close(self):
        self.open = False
        self.event(0, "closed")

    def click(self, position, order):
        item_id = self.root[position][0]
        self.open = False
        if order == "group":
            events = [(item_id, "clicked", GLib.Variant("i", 0), 0),
                      (0, "closed", GLib.Variant("i", 0), 0)]
            self.call("EventGroup", GLib.Variant("(a(isvu))", (events,)), "(ai)")
            return
        if order == "closed-first":
            self.event(0, "closed")
        self.event(item_id, "clicked")
        if order == "clicked":
            self.event(0, "closed")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--address", default=os.environ.get("DBUS_SESSION_BUS_ADDRESS"))
    parser.add_argument("--no-host", action="store_true")
    options = parser.parse_args()
    if not options.address:
        sys.exit("sni_host: no bus address")
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
             Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    connection = Gio.DBusConnection.new_for_address_sync(options.address, flags, None, None)
    loop = GLib.MainLoop()
    host = Host(connection, not options.no_host)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGINT, loop.quit)
    # The bus going away ends the host too.
    connection.connect("closed", lambda *a: loop.quit())
    loop.run()
    del host


if __name__ == "__main__":
    main()
