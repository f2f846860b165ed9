#!/usr/bin/python3
"""Drives a running Tarnwick from another program: opens the port unless it
is open, sends a command, waits (on the Changed signal, without polling) until
a text shows on the screen, loads a screen form and prints one of its fields.

With no options it works on `make demo` (a shell on COM1): the command clears
the screen and prints a small host screen, which the ACCOUNT form of
default.frm reads; it prints 00012345. For a real host, for example:

    examples/screen_client.py --command 'SHOW\\r' --wait-for Balance \\
        --form ACCOUNT --field BALANCE

Needs Debian's python3-dbus and python3-gi, which Debian's own interpreter
/usr/bin/python3 has. Forms come from default.frm in the Windows directory.
"""
import argparse
import sys

try:
    import dbus
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib
except ImportError as e:
    sys.exit("screen_client.py: %s: %s has no python3-dbus or python3-gi;\n"
             "run it with Debian's interpreter: /usr/bin/python3 %s\n"
             "(sudo apt install python3-dbus python3-gi if that lacks them too)"
             % (e, sys.executable, " ".join(sys.argv)))

BUS_NAME = "org.tarnwick.Tarnwick"
TERMINAL = "org.tarnwick.Terminal"
FIELD = "org.tarnwick.Field"
PROPS = "org.freedesktop.DBus.Properties"


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--name", default=BUS_NAME, help="bus name of the instance (default %(default)s)")
    # A shell prints the host screen; the text waited for is in what it prints,
    # not in the command line it echoes.
    p.add_argument("--command", default="clear; echo Tarnwick test host; echo Account ABCDEFGH open; "
                   "printf 'Balance %08d' 12345; echo\\r", help="text to send; \\r and \\n are understood")
    p.add_argument("--wait-for", default="Balance 00012345", help="text to wait for on the screen")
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

    # Opening again would close the port first: a program on it (the demo's
    # shell) would be hung up.
    if not props.Get(TERMINAL, "PortOpen") and not term.OpenComm():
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
