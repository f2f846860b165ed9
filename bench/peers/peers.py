#!/usr/bin/env python3
"""Our terminal beside peer terminals, on a virtual X server of its own.

Each terminal shows the benchmark corpus, through a program on a pseudo-terminal
(the terminal runs this script as its far end) and through a pty pair (the
terminal opens the slave as a serial line; this script writes the master). A
flood is timed from its first byte to the answer of a cursor-position request
that follows the last one, so it ends when the terminal has taken every byte.
Then the terminal's own processes' CPU is read from /proc while the line is
quiet. Rounds are interleaved; medians are printed with their ratio to ours.

  peers.py BUILD [--mib N] [--rounds N]
  peers.py --far-end CORPUS RESULT     (the program a terminal runs)
"""
import os, pty, select, shutil, signal, subprocess, sys, time, tty

MARK_ASK = b"\x1b[0m\r\n\x1b[13;17H\x1b[6n"
MARK_ANSWER = b"\x1b[13;17R"
IDLE_SECONDS = 5
ECHO_KEYS = 20
# Every key present, so that nothing is reported missing at start.
SETTINGS = """[communications_settings]
Port=1
Baud=115200
DataBits=8
Parity=NONE
StopBits=1
DTRDSR=FALSE
RTSCTS=FALSE
XonXoff=FALSE
Autowrap=TRUE
NewLine=FALSE
LocalEcho=FALSE
DisplayErrors=FALSE
CN_RECEIVE=FALSE
Emulate=%d
ForeGroundColor=7
BackGroundColor=0

[modem_settings]
InitString=
HighestBaud=19200
Attention=AT
Busy=BUSY
Hangup=ATH0
ConnectMessage=CONNECT
Reset=ATZ
Answer=ATA
DialPrefix=ATDT

[Font]
Name=Terminal
Size=10
Bold=0
Italic=0
Underline=0

[FileTransfer]
Protocol=5
"""


def flood(fd_out, fd_in, data, timeout=120):
    """Writes data and the request; returns seconds until the answer came."""
    data = data + MARK_ASK
    os.set_blocking(fd_out, False)
    start, at, got = time.monotonic(), 0, b""
    while time.monotonic() - start < timeout:
        r, w, _ = select.select([fd_in], [fd_out] if at < len(data) else [], [], 1)
        if fd_in in r:
            try:
                got = (got + os.read(fd_in, 4096))[-64:]
            except OSError:
                return None
            if MARK_ANSWER in got:
                return time.monotonic() - start
        if fd_out in w:
            try:
                at += os.write(fd_out, data[at:at + 65536])
            except BlockingIOError:
                pass
    return None


def far_end(corpus, result):
    tty.setraw(0)
    time.sleep(1.5)
    seconds = flood(1, 0, open(corpus, "rb").read())
    with open(result + ".tmp", "w") as f:
        f.write("%.4f\n" % (seconds or -1))
    os.rename(result + ".tmp", result)
    # Quiet, then each typed byte drawn at once in the top-left cell, until the terminal goes.
    os.set_blocking(0, True)   # the flood made the line's description non-blocking
    os.write(1, b"\x1b[0m\x1b[H\x1b[2J")
    try:
        while True:
            typed = os.read(0, 4096)
            if not typed:
                break
            os.write(1, b"\x1b[H" + typed[-1:])
    except OSError:
        pass


def cpu_seconds(pids):
    """CPU time of every thread of the processes, from the scheduler's nanosecond counts."""
    total = 0
    for pid in pids:
        try:
            for t in os.listdir("/proc/%d/task" % pid):
                total += int(open("/proc/%d/task/%s/schedstat" % (pid, t)).read().split()[0])
        except OSError:
            pass
    return total / 1e9


def tree(pid, skip):
    """pid and its descendants, without skip (our far end)."""
    kids = {}
    for d in os.listdir("/proc"):
        if d.isdigit():
            try:
                ppid = int(open("/proc/%s/stat" % d).read().rsplit(")", 1)[1].split()[1])
                kids.setdefault(ppid, []).append(int(d))
            except OSError:
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        if p != skip:
            out.append(p)
        todo += kids.get(p, [])
    return out


class Bench:
    def __init__(self, build, mib):
        self.build = os.path.abspath(build)
        self.work = "/tmp/peers-bench-%d" % os.getpid()
        os.makedirs(self.work, exist_ok=True)
        self.corpus = os.path.join(self.work, "corpus")
        gen = os.path.join(self.build, "bench", "corpus_dump")
        with open(self.corpus, "wb") as f:
            subprocess.run([gen, str(mib)], stdout=f, check=True)
        self.display = ":%d" % (90 + os.getpid() % 100)
        self.x = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                  stderr=subprocess.DEVNULL)
        time.sleep(1)
        self.env = dict(os.environ, DISPLAY=self.display)
        self.wm = subprocess.Popen(["openbox"], env=self.env, stderr=subprocess.DEVNULL)
        time.sleep(0.5)

    def close(self):
        for p in (self.wm, self.x):
            p.terminate()
            p.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    def karvex_dir(self, emulation, port):
        d = os.path.join(self.work, "karvex%d" % emulation)
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
        with open(os.path.join(d, "win.ini"), "w") as f:
            f.write("[ports]\nCOM1=%s\n" % port)
        with open(os.path.join(d, "settings.ini"), "w") as f:
            f.write(SETTINGS % emulation)
        return d

    def command(self, name, port):
        """The terminal's command line and environment with port as its line."""
        env = dict(self.env)
        if name.startswith("karvex"):
            d = self.karvex_dir(5 if name.endswith("VT220") else 4, port if port.startswith("/dev/") else "pty:" + port)
            env.update(TARNWICK_WINDIR=d, XDG_CONFIG_HOME=d)
            return [os.path.join(self.build, "bin", "karvex")], env
        serial = port.startswith("/dev/")
        if name == "xterm+picocom":
            if not serial:
                return None, env
            return ["xterm", "-geometry", "80x25", "-e", "picocom", "-q", "-b", "115200", port], env
        if serial:
            return None, env
        prog = port.split()
        return {"xterm": ["xterm", "-geometry", "80x25", "-e"] + prog,
                "st": ["stterm", "-g", "80x25", "-e"] + prog,
                "pterm": ["pterm", "-geometry", "80x25", "-e"] + prog}[name], env

    def echo(self, name, pid, env):
        """Milliseconds from a key typed to its echo drawn, for ECHO_KEYS keys."""
        find = {"xterm": ["--class", "^XTerm$"], "st": ["--class", "^st"],
                "pterm": ["--class", "^pterm$"]}.get(name, ["--name", "^Tarnwick"])
        try:
            win = subprocess.run(["xdotool", "search", "--onlyvisible"] + find, env=env, capture_output=True, text=True,
                                 timeout=10).stdout.split()
            if not win:
                return []
            subprocess.run(["xdotool", "windowfocus", "--sync", win[0]], env=env, timeout=10)
            if name.startswith("karvex"):   # the keyboard goes to the terminal once it is clicked
                subprocess.run(["xdotool", "mousemove", "--window", win[0], "300", "250", "click", "1"], env=env,
                               timeout=10)
                time.sleep(0.3)
            out = subprocess.run([os.path.join(self.build, "bench", "echo_probe"), win[0], str(ECHO_KEYS)], env=env,
                                 capture_output=True, text=True, timeout=60).stdout
        except subprocess.TimeoutExpired:
            return []
        return [float(x) for x in out.split() if float(x) >= 0]

    def run(self, name, serial):
        result = os.path.join(self.work, "result")
        if os.path.exists(result):
            os.remove(result)
        master = slave = None
        if serial:
            master, slave = pty.openpty()
            tty.setraw(master)
            tty.setraw(slave)
            port = os.ttyname(slave)
        else:
            port = "%s %s --far-end %s %s" % (sys.executable, os.path.abspath(__file__), self.corpus, result)
        argv, env = self.command(name, port)
        if not argv:
            return None
        proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        try:
            if name.startswith("karvex"):
                # Settings > Open Port, once the window is up and has settled.
                subprocess.run(["xdotool", "search", "--sync", "--name", "^Tarnwick"], env=env,
                               stdout=subprocess.DEVNULL, timeout=30)
                time.sleep(0.5)
                subprocess.run(["xdotool", "search", "--name", "^Tarnwick", "windowfocus", "--sync",
                                "key", "--delay", "50", "alt+s", "Return"], env=env, stdout=subprocess.DEVNULL,
                               timeout=30)
            if serial:
                time.sleep(2)
                seconds = flood(master, master, open(self.corpus, "rb").read())
            else:
                for _ in range(1200):
                    if os.path.exists(result):
                        break
                    time.sleep(0.1)
                seconds = float(open(result).read()) if os.path.exists(result) else None
            pids = tree(proc.pid, -1)
            pids = [p for p in pids if "--far-end" not in open("/proc/%d/cmdline" % p).read().replace("\0", " ")] \
                if pids else []
            time.sleep(1)   # what the flood left to draw
            before = cpu_seconds(pids)
            time.sleep(IDLE_SECONDS)
            idle = (cpu_seconds(pids) - before) / IDLE_SECONDS
            echo = [] if serial else self.echo(name, proc.pid, env)
            return seconds if seconds and seconds > 0 else None, idle, echo
        finally:
            os.killpg(proc.pid, signal.SIGTERM)
            proc.wait()
            for fd in (master, slave):
                if fd is not None:
                    os.close(fd)


def percentile(v, p):
    v = sorted(v)
    return v[min(len(v) - 1, int(p * len(v)))] if v else None


def median(v):
    v = sorted(x for x in v if x is not None)
    return v[len(v) // 2] if v else None


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--far-end":
        return far_end(sys.argv[2], sys.argv[3])
    args = sys.argv[1:]
    build = args[0] if args and not args[0].startswith("--") else "build"
    mib = int(args[args.index("--mib") + 1]) if "--mib" in args else 12
    rounds = int(args[args.index("--rounds") + 1]) if "--rounds" in args else 3
    subprocess.run([os.path.join(os.path.dirname(os.path.abspath(__file__)), "install")], check=False)
    names = ["karvex VT100", "karvex VT220", "xterm", "st", "pterm", "xterm+picocom"]
    bench = Bench(build, mib)
    figures = {}
    try:
        for _ in range(rounds):
            for serial in (False, True):
                for name in names:
                    r = bench.run(name, serial)
                    if r and r[0] is None:
                        print("peers: %s on the %s did not finish; once more" %
                              (name, "pty pair" if serial else "pty program"), file=sys.stderr)
                        r = bench.run(name, serial)
                    if r:
                        figures.setdefault((name, serial), []).append(r)
    finally:
        bench.close()
    print("peers: %d MiB of the corpus, 80 x 25, %d rounds interleaved, medians; ratio = figure / ours (VT100)"
          % (mib, rounds))
    print("%-15s %-12s %9s %7s %11s  %s" % ("terminal", "line", "flood s", "ratio", "idle CPU %",
                                           "key echo ms median / p90 / max"))
    for serial in (False, True):
        ours = median([r[0] for r in figures.get(("karvex VT100", serial), [])])
        for name in names:
            got = figures.get((name, serial))
            if not got:
                continue
            s = median([r[0] for r in got])
            idle = median([r[1] for r in got])
            keys = [ms for r in got for ms in r[2]]
            ratio = "%7.2f" % (s / ours) if s and ours else "      -"
            echo = "%.1f / %.1f / %.1f (%d keys)" % (median(keys), percentile(keys, 0.9), max(keys), len(keys)) \
                if keys else "-"
            print("%-15s %-12s %9s %s %11.2f  %s" % (name, "pty pair" if serial else "pty program",
                                                   "%.3f" % s if s else "-", ratio, 100 * (idle or 0), echo))


if __name__ == "__main__":
    main()
