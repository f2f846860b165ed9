#!/usr/bin/env python3
"""Boots a board on the serial line of a running Tarnwick and logs in: stops
the boot loader's countdown, waits for its prompt, types the boot command,
waits for the login prompt and logs in. Every wait is Tarnwick's WaitFor or
WaitQuiet, answered when the text arrives, so nothing here polls.

    examples/boot_board.py --prompt '=> ' --command 'boot' --user root

The password, when the board asks for one, is read from the environment
variable TARNWICK_BOARD_PASSWORD (never from the command line, where other
users could see it). Run it with Debian's /usr/bin/python3, which has
python3-dbus.
"""
import argparse
import os
import sys

try:
    import dbus
except ImportError:
    sys.exit("python3-dbus is missing: run this with /usr/bin/python3 (apt install python3-dbus)")

BUS_NAME = "org.tarnwick.Tarnwick"
TERMINAL = "org.tarnwick.Terminal"
PROPS = "org.freedesktop.DBus.Properties"


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--name", default=BUS_NAME, help="bus name of the instance (default %(default)s)")
    p.add_argument("--stop", default="Hit any key to stop autoboot",
                   help="the countdown text to answer with a key (empty: none)")
    p.add_argument("--prompt", default="=> ", help="the boot loader's prompt")
    p.add_argument("--command", default="boot", help="what to type at the prompt")
    p.add_argument("--login", default="login: ", help="the login prompt")
    p.add_argument("--user", default="root", help="the user to log in as")
    p.add_argument("--password-prompt", default="Password: ", help="the password prompt")
    p.add_argument("--shell", default="# ", help="the shell's prompt once logged in")
    p.add_argument("--timeout", type=float, default=60.0, help="seconds each step may take")
    args = p.parse_args()

    bus = dbus.SessionBus()
    doc = bus.get_object(args.name, "/org/tarnwick/Tarnwick")
    term_obj = bus.get_object(args.name, doc.Terminal(dbus_interface="org.tarnwick.Document"))
    term = dbus.Interface(term_obj, TERMINAL)
    props = dbus.Interface(term_obj, PROPS)
    ms = int(args.timeout * 1000)
    call_timeout = args.timeout + 10   # the bus call outlives the wait it asks for

    # An open port stays as it is: opening it again would reset the line.
    if not props.Get(TERMINAL, "PortOpen") and not term.OpenComm():
        sys.exit("the port did not open (PropertyError %d)" % term.PropertyError())

    def wait_for(text, what):
        if not term.WaitFor(text, ms, timeout=call_timeout):
            sys.exit("no %s (%r) within %g s" % (what, text, args.timeout))

    def send(text):
        props.Set(TERMINAL, "Output", text)

    if args.stop:
        wait_for(args.stop, "boot countdown")
        send(" ")
    wait_for(args.prompt, "boot loader prompt")
    send(args.command + "\r")
    wait_for(args.login, "login prompt")
    # The boot log may still be on its way: type once the line is quiet.
    term.WaitQuiet(200, ms, timeout=call_timeout)
    send(args.user + "\r")
    password = os.environ.get("TARNWICK_BOARD_PASSWORD")
    if password is not None:
        wait_for(args.password_prompt, "password prompt")
        send(password + "\r")
    wait_for(args.shell, "shell prompt")
    print("logged in as %s" % args.user)


if __name__ == "__main__":
    main()
