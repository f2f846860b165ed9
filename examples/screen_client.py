#!/usr/bin/env python3
"""Drives a running Tarnwick from another program: opens the port, sends a
command, waits (on the Changed signal, without polling) until a text shows on
the screen, loads a screen form and prints one of its fields.

    examples/screen_client.py --command 'SHOW\\r' --wait-for Balance \\
        --form ACCOUNT --field BALANCE

Needs python3-dbus and python3-gi. Forms come from default.frm in the Windows
directory.
"""
import argparse
import sys

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.tarnwick.Tarnwick"
TERMINAL = "org.tarnwick.Terminal"
FIELD = "org.tarnwick.Field"
PROPS = "org.freedesktop.DBus.Properties"


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--name", default=BUS_NAME, help="bus name of the instance (default %(default)s)")
    p.add_argument("--command", default="SHOW\\r", help="text to send; \\r and \\n are understood")
    p.add_argument("--wait-for", default="Balance", help="text to wait for on the screen")
    p.add_argument("--form", default="ACCOUNT", help="form of default.frm to load")
    p.add_argument("--field", default="BALANCE", help="field to print, by name or number")
    p.add_argument("--timeout", type=float, default=10.0, help="seconds to wait for the text")
    args = p.parse_args()

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    doc = bus.get_object(args.name, "/org/tarnwick/Tarnwick")
    term_obj = bus.get_object(args.name, doc.Terminal(dbus_interface="org.tarnwick.Document"))
    term = dbus.Interface(term_obj, TERMINAL)
    props = dbus.Interface(term_obj, PROPS)

    if not term.OpenComm():
        sys.exit("the port did not open (see PropertyError: %d)" % term.PropertyError())

    loop = GLib.MainLoop()

    def shows_text(*_):
        if args.wait_for in term.Buffer():
            loop.quit()

    term_obj.connect_to_signal("Changed", shows_text, dbus_interface=TERMINAL)
    command = args.command.replace("\\r", "\r").replace("\\n", "\n")
    props.Set(TERMINAL, "Output", command)
    GLib.timeout_add(int(args.timeout * 1000), loop.quit)
    shows_text()
    if args.wait_for not in term.Buffer():
        loop.run()
    if args.wait_for not in term.Buffer():
        sys.exit("%r did not show within %g s" % (args.wait_for, args.timeout))

    # Writing Screen takes a snapshot of the screen and loads the form.
    props.Set(TERMINAL, "Screen", args.form)
    selector = dbus.Int16(int(args.field)) if args.field.isdigit() else dbus.String(args.field)
    field_obj = bus.get_object(args.name, term.Fields(selector))
    print(field_obj.Get(FIELD, "Value", dbus_interface=PROPS))
    # The objects were handed out with a reference each; give them back.
    field_obj.Release(dbus_interface="org.tarnwick.Dispatch")
    term_obj.Release(dbus_interface="org.tarnwick.Dispatch")


if __name__ == "__main__":
    main()
