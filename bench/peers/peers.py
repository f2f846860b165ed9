#!/usr/bin/env python3
"""Our terminal beside peer terminals, on a virtual X server of its own.

Each terminal shows the benchmark corpus, through a program on a pseudo-terminal
(the terminal runs this script as its far end) and through a pty pair (the
terminal opens the slave as a serial line; this script writes the master). A
flood is timed from its first byte to the answer of a cursor-position request
that follows the last one, so it ends when the terminal has taken every byte.
Then the terminal's own processes' CPU is read from /proc while the line is
quiet, and while the corpus arrives at a serial line's pace (11.5 kB/s, 115200
baud) and at 1 MB/s; the X server's CPU over the same time is shown beside it,
since a terminal can move its drawing cost there. RSS (the sum over the
terminal's processes) is read once the terminal is up and again after the
flood. Rounds are interleaved; medians are printed with their ratio to ours.

  peers.py BUILD [--mib N] [--rounds N] [--rate-seconds N]
  peers.py --far-end CORPUS DIR        (the program a terminal runs)

The far end does what the bench asks in DIR/cmd ("flood", "rate BYTES SECONDS",
"echo") and answers in DIR/result; each run has a DIR of its own.
"""
import os, pty, select, shutil, signal, subprocess, sys, time, tty

MARK_ASK = b"\x1b[0m\r\n\x1b[13;17H\x1b[6n"
MARK_ANSWER = b"\x1b[13;17R"
IDLE_SECONDS = 5
ECHO_KEYS = 20
RATES = (11520, 1000000)   # bytes a second: 115200 baud, and a fast line
RATE_SLICE = 0.01          # the throttled writer writes every 10 ms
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


def throttled(fd_out, fd_in, data, rate, seconds):
    """Writes data at rate bytes a second for seconds, in slices; what the terminal answers is read and dropped."""
    os.set_blocking(fd_out, False)
    start = time.monotonic()
    sent = at = 0
    while True:
        now = time.monotonic()
        if now - start >= seconds:
            return sent
        due = int(rate * (now - start))
        while sent < due:
            try:
                n = os.write(fd_out, data[at:at + min(due - sent, 65536)])
            except BlockingIOError:
                break   # full: owed to the next slice
            sent += n
            at = (at + n) % len(data)
        r, _, _ = select.select([fd_in], [], [], RATE_SLICE)
        if fd_in in r:
            try:
                os.read(fd_in, 65536)
            except OSError:
                return sent


def answer(work, text):
    with open(os.path.join(work, "result.tmp"), "w") as f:
        f.write(text)
    os.rename(os.path.join(work, "result.tmp"), os.path.join(work, "result"))


def far_end(corpus, work):
    tty.setraw(0)
    data = open(corpus, "rb").read()
    cmd = os.path.join(work, "cmd")
    terminal = os.getppid()
    while True:
        if not os.path.exists(cmd):
            if os.getppid() != terminal:
                return   # the terminal went
            time.sleep(0.02)
            continue
        words = open(cmd).read().split()
        os.remove(cmd)
        if words[0] == "flood":
            seconds = flood(1, 0, data)
            answer(work, "%.4f\n" % (seconds or -1))
        elif words[0] == "rate":
            sent = throttled(1, 0, data, int(words[1]), float(words[2]))
            answer(work, "%d\n" % sent)
        elif words[0] == "echo":
            break
    # Quiet, then each typed byte drawn at once in the top-left cell, until the terminal goes.
    os.set_blocking(0, True)   # the flood made the line's description non-blocking
    os.set_blocking(1, True)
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


def rss_mb(pids):
    """Resident memory of the processes together, in MB."""
    total = 0
    for pid in pids:
        try:
            for line in open("/proc/%d/status" % pid):
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total / 1000.0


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
    def __init__(self, build, mib, rate_seconds):
        self.build = os.path.abspath(build)
        self.rate_seconds = rate_seconds
        self.runs = 0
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
            # The libraries beside the program, also for a copy of a build kept elsewhere.
            env.update(TARNWICK_WINDIR=d, XDG_CONFIG_HOME=d, LD_LIBRARY_PATH=os.path.join(self.build, "lib"))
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

    def ask(self, words, timeout=180):
        """Has the far end do words; its answer, or None."""
        result = os.path.join(self.talk, "result")
        if os.path.exists(result):
            os.remove(result)
        with open(os.path.join(self.talk, "cmd.tmp"), "w") as f:
            f.write(words)
        os.rename(os.path.join(self.talk, "cmd.tmp"), os.path.join(self.talk, "cmd"))
        if words == "echo":
            return None
        end = time.monotonic() + timeout
        while time.monotonic() < end and not os.path.exists(result):
            time.sleep(0.02)
        return open(result).read() if os.path.exists(result) else None

    def pids(self, proc):
        """The terminal's processes: proc and its descendants but our far end (a terminal's own command line
        names the far end too, after its -e)."""
        out = []
        for p in tree(proc.pid, -1):
            try:
                argv = open("/proc/%d/cmdline" % p).read().split("\0")
            except OSError:
                continue
            if not (len(argv) > 1 and argv[1] == os.path.abspath(__file__) and "--far-end" in argv):
                out.append(p)
        return out

    def run(self, name, serial):
        """(flood seconds, idle CPU, [(CPU, X server CPU) per rate], RSS at start, RSS after the flood, echo ms)."""
        # A folder of its own for each run's far end: one that outlived its terminal cannot take the next one's
        # commands.
        self.runs += 1
        self.talk = os.path.join(self.work, "run%d" % self.runs)
        os.makedirs(self.talk)
        master = slave = None
        if serial:
            master, slave = pty.openpty()
            tty.setraw(master)
            tty.setraw(slave)
            port = os.ttyname(slave)
        else:
            port = "%s %s --far-end %s %s" % (sys.executable, os.path.abspath(__file__), self.corpus, self.talk)
        argv, env = self.command(name, port)
        if not argv:
            return None
        data = open(self.corpus, "rb").read()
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
            time.sleep(1.5)   # up, and the line open
            pids = self.pids(proc)
            rss_start = rss_mb(pids)
            if serial:
                seconds = flood(master, master, data)
            else:
                got = self.ask("flood")
                seconds = float(got) if got else None
            time.sleep(1)   # what the flood left to draw
            rss_after = rss_mb(pids)
            before = cpu_seconds(pids)
            time.sleep(IDLE_SECONDS)
            idle = (cpu_seconds(pids) - before) / IDLE_SECONDS
            rates = []
            for rate in RATES:
                before, xbefore, t0 = cpu_seconds(pids), cpu_seconds([self.x.pid]), time.monotonic()
                if serial:
                    sent = throttled(master, master, data, rate, self.rate_seconds)
                else:
                    sent = self.ask("rate %d %g" % (rate, self.rate_seconds))
                took = time.monotonic() - t0
                cpu, xcpu = cpu_seconds(pids) - before, cpu_seconds([self.x.pid]) - xbefore
                rates.append((cpu / took, xcpu / took) if sent else (None, None))
                time.sleep(0.5)   # the last of it drawn, before the next
            echo = []
            if not serial:
                self.ask("echo")
                time.sleep(0.5)
                echo = self.echo(name, proc.pid, env)
            return seconds if seconds and seconds > 0 else None, idle, rates, rss_start, rss_after, echo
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


def ratio(v, ours):
    return "%.2f" % (v / ours) if v is not None and ours else "-"


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--far-end":
        return far_end(sys.argv[2], sys.argv[3])
    args = sys.argv[1:]
    build = args[0] if args and not args[0].startswith("--") else "build"
    mib = int(args[args.index("--mib") + 1]) if "--mib" in args else 12
    rounds = int(args[args.index("--rounds") + 1]) if "--rounds" in args else 3
    rate_seconds = float(args[args.index("--rate-seconds") + 1]) if "--rate-seconds" in args else 6
    subprocess.run([os.path.join(os.path.dirname(os.path.abspath(__file__)), "install")], check=False)
    names = ["karvex VT100", "karvex VT220", "xterm", "st", "pterm", "xterm+picocom"]
    bench = Bench(build, mib, rate_seconds)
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
            keys = [ms for r in got for ms in r[5]]
            echo = "%.1f / %.1f / %.1f (%d keys)" % (median(keys), percentile(keys, 0.9), max(keys), len(keys)) \
                if keys else "-"
            print("%-15s %-12s %9s %7s %11.2f  %s" % (name, "pty pair" if serial else "pty program",
                                                   "%.3f" % s if s else "-", ratio(s, ours), 100 * (idle or 0), echo))
    print()
    print("CPU of the terminal's processes while the corpus arrives for %g s at a steady pace, %% of one core"
          " (X server's CPU over the same time after the slash); RSS MB of its processes" % rate_seconds)
    print("%-15s %-12s %13s %6s %13s %6s %9s %6s %9s %6s" % (
        "terminal", "line", "11.5 kB/s", "ratio", "1 MB/s", "ratio", "RSS start", "ratio", "RSS after", "ratio"))
    for serial in (False, True):
        ours = figures.get(("karvex VT100", serial), [])
        ours_rate = [median([r[2][k][0] for r in ours]) for k in range(len(RATES))]
        ours_start, ours_after = median([r[3] for r in ours]), median([r[4] for r in ours])
        for name in names:
            got = figures.get((name, serial))
            if not got:
                continue
            cols = []
            for k in range(len(RATES)):
                cpu, xcpu = median([r[2][k][0] for r in got]), median([r[2][k][1] for r in got])
                cols += ["%5.2f / %5.2f" % (100 * cpu, 100 * (xcpu or 0)) if cpu is not None else "-",
                         ratio(cpu, ours_rate[k])]
            start, after = median([r[3] for r in got]), median([r[4] for r in got])
            cols += ["%.1f" % start, ratio(start, ours_start), "%.1f" % after, ratio(after, ours_after)]
            print("%-15s %-12s %13s %6s %13s %6s %9s %6s %9s %6s" % tuple([name, "pty pair" if serial else
                                                                          "pty program"] + cols))


if __name__ == "__main__":
    main()
