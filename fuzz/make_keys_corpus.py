#!/usr/bin/env python3
"""Writes the seed inputs of keys_fuzz into fuzz/corpus/keys (the format is at the
top of keys_fuzz.cpp)."""
import os

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus", "keys")

UP, DOWN, RIGHT, LEFT, INSERT, DELETE, HOME, END, PRIOR, NEXT = 0x26, 0x28, 0x27, 0x25, 0x2D, 0x2E, 0x24, 0x23, 0x21, 0x22
F1, F5, F12, RETURN, ESCAPE = 0x70, 0x74, 0x7B, 0x0D, 0x1B
NUMPAD0, NUMPAD9, ADD, DECIMAL = 0x60, 0x69, 0x6B, 0x6E


def output(b): return bytes([0, len(b)]) + b
def key(vk, mods=0): return bytes([4, vk, mods])
def char(c): return bytes([5, c])
def keytrans(n): return bytes([6, n])
def autoproc(n): return bytes([7, n])
def echo(on): return bytes([8, on])
def emulation(n): return bytes([9, n])
def paste(b): return bytes([13, len(b)]) + b
def send(b): return bytes([14, len(b)]) + b


cursor = b"".join(key(k) for k in (UP, DOWN, RIGHT, LEFT, DELETE, F1))
letters = key(ord("A")) + key(ord("A"), 1) + key(ord("A"), 2) + key(ord("1"), 1) + key(0xBA, 1) + key(RETURN, 2)
editing = b"".join(key(k) for k in (INSERT, DELETE, HOME, END, PRIOR, NEXT, F5, F12))
keypad = b"".join(key(k) for k in (NUMPAD0, NUMPAD9, ADD, DECIMAL)) + key(RETURN, 8) + char(ord("5"))

seeds = {
    "vt100_keys": cursor + letters + char(ord("a")) + char(27),
    "plain_keys": keytrans(0) + cursor + emulation(2) + keytrans(2) + cursor + emulation(3) + cursor,
    "tty_echo": emulation(1) + echo(1) + letters + key(ESCAPE) + char(ord("[")) + char(ord("c")) + send(b"\x1b[6n"),
    "vt220_normal": emulation(5) + cursor + editing + keypad + key(ord("B"), 0x10),
    "vt220_application": emulation(5) + output(b"\x1b[?1h\x1b=") + cursor + keypad + output(b"\x1b[?1l\x1b>") + cursor + keypad,
    "vt220_paste": emulation(5) + paste(b"one\r\ntwo\n\x1bthree") + output(b"\x1b[?2004h") + paste(b"a\x1b[201~b") + output(b"\x1b[20h") + key(RETURN),
    "vt220_echo": emulation(5) + echo(1) + output(b"\x1b[?1h") + key(UP) + char(0x1B) + char(ord("=")) + keypad + char(0x1B) + char(ord("[")) + char(ord("c")),
    "scrollback_escape": bytes([0x3C, 4, 12, 10]) + output(b"\n" * 40) + bytes([0x1C, 0, 0, 0]) + char(27) + bytes([0x1C, 6, 0, 0]) + char(27) + key(UP),
    "keyboard_off": autoproc(0) + cursor + char(ord("x")) + autoproc(3) + cursor + bytes([0x2C, 0]) + cursor + char(ord("y")),
    "key_data": emulation(5) + output(b"\x1b=") + bytes([15, RETURN, 0x01, 0x00, 0x00, 0x01]) + bytes([15, NUMPAD0, 0, 0, 0, 1]) + char(ord("0")),
}

os.makedirs(out, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
