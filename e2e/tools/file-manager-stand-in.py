#!/usr/bin/python3
"""A stand-in for the desktop's file manager on the session bus, for the end-to-end tests.

Usage: file-manager-stand-in.py LOG_FILE

Owns org.freedesktop.FileManager1 on the session bus (DBUS_SESSION_BUS_ADDRESS), prints "ready"
once it does, and appends one JSON line per call to LOG_FILE: {"method": NAME, "uris": [...]}.
Ends when its standard input ends or when it is signalled.
"""

import json
import sys
import threading

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>
"""

log_file = sys.argv[1]
loop = GLib.MainLoop()


def on_call(connection, sender, path, interface, method, parameters, invocation):
    uris, _startup_id = parameters.unpack()
    with open(log_file, "a", encoding="utf-8") as log:
        log.write(json.dumps({"method": method, "uris": uris}) + "\n")
    invocation.return_value(None)


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object("/org/freedesktop/FileManager1", info.interfaces[0], on_call)


def on_name(connection, name):
    print("ready", flush=True)


def on_lost(connection, name):
    print("cannot own " + name, file=sys.stderr, flush=True)
    loop.quit()


def stop_when_input_ends():
    sys.stdin.read()
    GLib.idle_add(loop.quit)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1", Gio.BusNameOwnerFlags.NONE,
                 on_bus, on_name, on_lost)
threading.Thread(target=stop_when_input_ends, daemon=True).start()
loop.run()
