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

    sni_host.py [--address BUS] [--no-host]

--no-host registers the watcher only: IsStatusNotifierHostRegistered is then false, as on a
session whose panel has not started. The bus defaults to DBUS_SESSION_BUS_ADDRESS.
"""
import argparse
import os
import signal
import sys

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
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
        watcher = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        control = Gio.DBusNodeInfo.new_for_xml(CONTROL_XML).interfaces[0]
        self.bus.register_object("/StatusNotifierWatcher", watcher, self.on_watcher_call,
                                 self.on_watcher_property, None)
        self.bus.register_object("/org/nalvo/test/SniHost", control, self.on_control_call,
                                 None, None)
        self.bus.signal_subscribe(None, ITEM, None, "/StatusNotifierItem", None,
                                  Gio.DBusSignalFlags.NONE, self.on_item_signal)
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
            elif method in ("ContextMenu", "Activate", "SecondaryActivate"):
                self.item_call(a[0], ITEM, method, GLib.Variant("(ii)", (a[1], a[2])), None)
                invocation.return_value(None)
            else:
                invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)
        except KeyError:
            invocation.return_dbus_error("org.nalvo.test.NoSuchItem", str(args))
        except GLib.Error as error:
            invocation.return_dbus_error("org.nalvo.test.ItemFailed", error.message)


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
