#!/usr/bin/python3
"""A stand-in for the desktop portal's file chooser, for tests on a private
session bus. It owns org.freedesktop.portal.Desktop, serves OpenFile and
SaveFile of org.freedesktop.portal.FileChooser with a "version" property,
logs every call, and answers from a script.

  fake_portal.py SCRIPT LOG

SCRIPT is a JSON object, read again at every call:
  "version"   the FileChooser version it reports (default 3)
  "response"  the Response code: 0 chosen, 1 cancelled, 2 closed otherwise
  "uris"      the chosen URIs (default none)
  "answer"    false: never answer (default true)
  "leave"     true: give up the name and quit right after the call
  "forge"     URIs that a second connection offers first, as if another
              program on the bus answered in the portal's place

Each call appends one JSON line to LOG: the method, parent window, title,
the handle path it returned and the options (byte arrays as hex). Closing a
request appends {"method": "Close", "handle": ...}. The Response is sent
before the call's own reply, the order a careless caller would miss. Once
the name is owned, "ready" is written on standard output.
"""

import json
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"

CHOOSER_XML = """
<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="SaveFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""

REQUEST_XML = """
<node>
  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
  </interface>
</node>
"""

script_path, log_path = sys.argv[1], sys.argv[2]
loop = GLib.MainLoop()
chooser_info = Gio.DBusNodeInfo.new_for_xml(CHOOSER_XML).interfaces[0]
request_info = Gio.DBusNodeInfo.new_for_xml(REQUEST_XML).interfaces[0]
requests = {}


def script():
    with open(script_path, encoding="utf-8") as f:
        return json.load(f)


def log(entry):
    with open(log_path, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry, sort_keys=True) + "\n")


def plain(value):
    if value.get_type_string() == "ay":
        return bytes(value.get_data_as_bytes().get_data()).hex()
    return value.unpack()


def response_value(code, uris):
    return GLib.Variant("(ua{sv})", (code, {"uris": GLib.Variant("as", uris)}))


def on_request_call(connection, sender, path, interface, method, params, invocation):
    log({"method": method, "handle": path})
    registration = requests.pop(path, None)
    if registration is not None:
        connection.unregister_object(registration)
    invocation.return_value(None)


def on_chooser_call(connection, sender, path, interface, method, params, invocation):
    parent, title, options = params.unpack()
    raw = params.get_child_value(2)
    token = options.get("handle_token", "t")
    handle = "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)
    log({"method": method, "parent": parent, "title": title, "handle": handle,
         "options": {raw.get_child_value(i).get_child_value(0).get_string():
                     plain(raw.get_child_value(i).get_child_value(1).get_variant())
                     for i in range(raw.n_children())}})
    reply = script()
    requests[handle] = connection.register_object(handle, request_info, on_request_call, None, None)
    if reply.get("forge"):
        address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
        other = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        other.emit_signal(sender, handle, "org.freedesktop.portal.Request", "Response",
                          response_value(0, reply["forge"]))
        other.flush_sync(None)
        other.close_sync(None)
    if reply.get("answer", True):
        connection.emit_signal(sender, handle, "org.freedesktop.portal.Request", "Response",
                               response_value(reply.get("response", 0), reply.get("uris", [])))
    invocation.return_value(GLib.Variant("(o)", (handle,)))
    if reply.get("leave"):
        connection.flush_sync(None)
        GLib.idle_add(loop.quit)


def on_get_property(connection, sender, path, interface, name):
    return GLib.Variant("u", script().get("version", 3))


def on_bus(connection, name):
    connection.register_object(PATH, chooser_info, on_chooser_call, on_get_property, None)


def on_name(connection, name):
    print("ready", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name,
                 lambda connection, name: loop.quit())
loop.run()
