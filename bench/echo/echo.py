#!/usr/bin/env python3
"""Key echo as the display shows it: a key typed into karvex to its echo drawn.

karvex runs on an X server of its own (Xvfb, with openbox for the focus), COM1 a
program on a pseudo-terminal (this script, as --far-end) that draws every byte
it reads in the top-left cell. bench/peers/echo_probe types the keys with XTest
and times each until that cell's pixels change. Two runs per emulation: the line
otherwise quiet, and the far end writing text at 1 MB/s meanwhile into rows 3 to
20 (each line placed by a cursor move, so the echo's row never changes). Prints the median, p90,
p99 and maximum in milliseconds.

  bench/echo/echo.py BUILD [--keys N]
  bench/echo/echo.py --far-end RATE    (the program karvex runs; RATE bytes a second, 0: quiet)
"""
import os, select, shutil, signal, subprocess, sys, tempfile, time, tty

# The peer bench's settings file: every key present, so nothing is reported missing.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers"))
from peers import SETTINGS  # noqa: E402
BUS = "org.tarnwick.Tarnwick"
STREAM_DELAY = 0.5   # after the first key: the probe has found the echo's cell by then


def far_end(rate):
    """Echoes each byte read at row 1, column 1; once the first key came, writes rate bytes a second
    of text lines into rows 3 to 20, each placed by a cursor move (the echo's row never changes)."""
    tty.setraw(0)
    os.write(1, b"\x1b[0m\x1b[H\x1b[2J")
    text = bytes(97 + (i * 7) % 26 for i in range(26 * 4))
    stream_from, sent, row = None, 0, 0
    while True:
        timeout = 0.002 if stream_from is not None else None
        r, _, _ = select.select([0], [], [], timeout)
        if r:
            typed = os.read(0, 4096)
            if not typed:
                return
            os.write(1, b"\x1b[1;1H" + typed[-1:])
            if stream_from is None and rate > 0:
                stream_from = time.monotonic() + STREAM_DELAY
        if stream_from is not None and time.monotonic() >= stream_from:
            due = int((time.monotonic() - stream_from) * rate)
            out = b""
            while sent + len(out) < due:
                out += b"\x1b[%d;1H" % (3 + row % 18) + text[row % 26:row % 26 + 70]
                row += 1
            if out:
                os.write(1, out)
                sent += len(out)


def stats(ms):
    v = sorted(ms)
    at = lambda p: v[min(len(v) - 1, int(p * len(v)))]
    return "%5.2f / %5.2f / %5.2f / %5.2f (%d keys)" % (at(0.5), at(0.9), at(0.99), v[-1], len(v))


def run(build, env, work, emulation, rate, keys):
    d = tempfile.mkdtemp(dir=work)
    with open(os.path.join(d, "win.ini"), "w") as f:
        f.write("[ports]\nCOM1=pty:%s %s --far-end %d\n" % (sys.executable, os.path.abspath(__file__), rate))
    with open(os.path.join(d, "settings.ini"), "w") as f:
        f.write(SETTINGS % emulation)
    kenv = dict(env, TARNWICK_WINDIR=d, XDG_CONFIG_HOME=d, QT_QPA_PLATFORM="xcb")
    karvex = subprocess.Popen([os.path.join(build, "bin", "karvex")], env=kenv, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        bus = ["busctl", "--user"]
        for _ in range(300):
            if subprocess.run(bus + ["status", BUS], capture_output=True, env=env).returncode == 0:
                break
            time.sleep(0.1)
        term = ""
        for _ in range(100):   # the name comes a moment before the objects
            out = subprocess.run(bus + ["call", BUS, "/org/tarnwick/Tarnwick", "org.tarnwick.Document", "Terminal"],
                                 capture_output=True, text=True, env=env).stdout
            if '"' in out:
                term = out.split('"')[1]
                break
            time.sleep(0.1)
        subprocess.run(bus + ["call", BUS, term, "org.tarnwick.Terminal", "OpenComm"], capture_output=True, env=env)
        win = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Tarnwick"], env=env,
                             capture_output=True, text=True, timeout=30).stdout.split()
        if not win:
            return []
        subprocess.run(["xdotool", "windowfocus", "--sync", win[0]], env=env, timeout=10)
        subprocess.run(["xdotool", "mousemove", "--window", win[0], "300", "250", "click", "1"], env=env, timeout=10)
        time.sleep(0.5)
        out = subprocess.run([os.path.join(build, "bench", "echo_probe"), win[0], str(keys), "1500" if rate else "200"],
                             env=env, capture_output=True, text=True, timeout=120).stdout
        return [float(x) for x in out.split() if float(x) >= 0]
    except (subprocess.TimeoutExpired, IndexError):
        return []
    finally:
        os.killpg(karvex.pid, signal.SIGTERM)
        karvex.wait()


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "--far-end":
        return far_end(int(args[1]))
    build = os.path.abspath(args[0] if args and not args[0].startswith("--") else "build")
    keys = int(args[args.index("--keys") + 1]) if "--keys" in args else 200
    if not os.environ.get("TARNWICK_ECHO_BUS"):
        os.environ["TARNWICK_ECHO_BUS"] = "1"
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__)] + args)
    for tool in ("Xvfb", "openbox", "xdotool", "busctl"):
        if not shutil.which(tool):
            print("echo: %s is not installed; skipped" % tool)
            return 0
    if not os.access(os.path.join(build, "bench", "echo_probe"), os.X_OK):
        print("echo: no echo_probe (libx11-dev missing at build time); skipped")
        return 0
    work = tempfile.mkdtemp(prefix="tarnwick-echo-")
    r, w = os.pipe()
    x = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                         pass_fds=(w,), stderr=subprocess.DEVNULL)
    os.close(w)
    env = dict(os.environ, DISPLAY=":" + os.read(r, 64).decode().strip())
    os.close(r)
    wm = subprocess.Popen(["openbox"], env=env, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    try:
        print("echo: a key typed to its echo drawn, ms: median / p90 / p99 / max")
        for emulation, name in ((4, "VT100"), (5, "VT220")):
            for rate in (0, 1000000):
                ms = run(build, env, work, emulation, rate, keys)
                what = "karvex %s, %s" % (name, "during a 1 MB/s stream" if rate else "line quiet")
                print("  %-36s %s" % (what, stats(ms) if ms else "-"))
                sys.stdout.flush()
    finally:
        for p in (wm, x):
            p.terminate()
            p.wait()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
