#!/usr/bin/env python3
"""Whole-program desktop figures for the client against a bare Qt WebEngine
program showing the same page, taken in turn in one run.

  startup        time from process start to the first painted splash frame,
                 and the process tree's memory (PSS) a while after start
  idle           wakeups per second (voluntary context switches, per thread
                 from /proc) and CPU time of the idle process tree, with and
                 without a tray host
  stalled-fonts  first paint of the client while the font and DNS-over-HTTPS
                 hosts accept connections and never answer, against its first
                 paint when they refuse at once

Everything runs in a private network namespace with only loopback, in an
Xvfb display of its own, so neither the machine's network nor its desktop
shape the figures. The shell scripts beside this file are the entry points.

QUORVANE_BENCH_FRAMES=DIR keeps each frame that counted as a first paint
there, as a PPM image.

A first painted frame is the first screen state, reported by the X DAMAGE
extension, in which a large area shows the page's exact background colour and
text in the page's exact text colour (the notice at the bottom, which is not
animated): an empty or white window does not count, nor does the frame of
bare background colour that the engine shows before the first content, nor a
frame before the page's styles apply.
"""
import argparse
import ctypes
import ctypes.util
import os
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PAGE_BACKGROUND = bytes([0xFA, 0xF6, 0xF8])  # #f8f6fa in a 32-bit BGRX pixel
PAGE_INK = bytes([0x2B, 0x18, 0x24])  # #24182b, the text colour
PAINTED_PIXELS = 20000  # of the background: the window's bulk
INK_PIXELS = 100  # of the text: the notice's text alone gives about 200
SCREEN = (1024, 768)


def log(*args):
    print(*args, file=sys.stderr, flush=True)


# -- X: the display, its damage events and its pixels -------------------------
class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class PaintWatcher:
    """Watches the whole screen through DAMAGE and tells when the page shows."""

    def __init__(self, display_name):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xdamage = ctypes.CDLL(ctypes.util.find_library("Xdamage"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.x11.XPending.argtypes = [ctypes.c_void_p]
        self.x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XGetImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.xdamage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                       ctypes.POINTER(ctypes.c_int)]
        self.xdamage.XDamageCreate.restype = ctypes.c_ulong
        self.xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        self.xdamage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                                 ctypes.c_ulong]
        self.xdamage.XDamageDestroy.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display_name.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display_name}")
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not self.xdamage.XDamageQueryExtension(self.dpy, ctypes.byref(event_base), ctypes.byref(error_base)):
            raise RuntimeError("the X server has no DAMAGE extension")
        self.damage_notify = event_base.value  # XDamageNotify is event 0 of the extension
        self.root = self.x11.XDefaultRootWindow(self.dpy)
        self.fd = self.x11.XConnectionNumber(self.dpy)
        self.event = ctypes.create_string_buffer(192)

    def page_visible(self):
        width, height = SCREEN
        image = self.x11.XGetImage(self.dpy, self.root, 0, 0, width, height, ~0 & 0xFFFFFFFFFFFFFFFF, 2)
        if not image:
            return False
        try:
            size = image.contents.bytes_per_line * image.contents.height
            pixels = ctypes.string_at(image.contents.data, size)
        finally:
            self.x11.XFree(image.contents.data)
            self.x11.XFree(image)
        if pixels.count(PAGE_BACKGROUND) < PAINTED_PIXELS or pixels.count(PAGE_INK) < INK_PIXELS:
            return False
        if os.environ.get("QUORVANE_BENCH_FRAMES"):
            self.save_frame(pixels, width, height, os.environ["QUORVANE_BENCH_FRAMES"])
        return True

    @staticmethod
    def save_frame(pixels, width, height, folder):
        """Keeps the frame that counted as the first paint, to be looked at."""
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = pixels[2::4], pixels[1::4], pixels[0::4]
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, f"first-paint-{time.time_ns()}.ppm")
        with open(path, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (width, height) + bytes(rgb))

    def wait_for_page(self, deadline):
        """Returns the monotonic time at which the page first showed, or None."""
        damage = self.xdamage.XDamageCreate(self.dpy, self.root, 3)  # XDamageReportNonEmpty
        self.x11.XSync(self.dpy, 0)
        try:
            while time.monotonic() < deadline:
                if not self.x11.XPending(self.dpy):
                    select.select([self.fd], [], [], max(0.0, min(0.5, deadline - time.monotonic())))
                    continue
                self.x11.XNextEvent(self.dpy, self.event)
                seen = time.monotonic()
                kind = ctypes.c_int.from_buffer(self.event).value
                if kind != self.damage_notify:
                    continue
                self.xdamage.XDamageSubtract(self.dpy, damage, 0, 0)
                if self.page_visible():
                    return seen
            return None
        finally:
            self.xdamage.XDamageDestroy(self.dpy, damage)
            self.x11.XSync(self.dpy, 0)


class Display:
    """Xvfb, optionally with a tray host; no window manager."""

    def __init__(self, tray_host):
        self.processes = []
        read_fd, write_fd = os.pipe()
        width, height = SCREEN
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
                                 "-nolisten", "tcp"], pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
        self.processes.append(xvfb)
        os.close(write_fd)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_fd, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_fd)
        self.name = f":{number.decode().strip()}"
        if tray_host:
            env = dict(os.environ, DISPLAY=self.name)
            self.processes.append(subprocess.Popen(
                ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32"],
                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            time.sleep(1.0)
        self.watcher = PaintWatcher(self.name)

    def close(self):
        for p in reversed(self.processes):
            p.kill()
            p.wait()


# -- processes --------------------------------------------------------------
def children_of():
    tree = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        tree.setdefault(ppid, []).append(int(entry))
    return tree


def process_tree(root):
    tree, found, todo = children_of(), [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(tree.get(pid, []))
    return found


def read_fields(path, names):
    values = {}
    try:
        with open(path) as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in names:
                    values[key] = int(rest.split()[0])
    except OSError:
        pass
    return values


def tree_pss_kib(root):
    return sum(read_fields(f"/proc/{pid}/smaps_rollup", {"Pss"}).get("Pss", 0) for pid in process_tree(root))


def cpu_ticks(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime, stime
    except OSError:
        return 0


def comm(path):
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return "?"


def process_label(pid):
    """The process's name, with the engine's process kind (renderer, gpu-process...)."""
    name = comm(f"/proc/{pid}/comm")
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            arguments = f.read().split(b"\0")
    except OSError:
        return name
    for argument in arguments:
        if argument.startswith(b"--type="):
            return f"{name}[{argument[7:].decode(errors='replace')}]"
    return name


def thread_wakeups(root):
    """{(process name, thread name, tid): voluntary switches} over the tree."""
    counts = {}
    for pid in process_tree(root):
        process = process_label(pid)
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            fields = read_fields(f"/proc/{pid}/task/{tid}/status", {"voluntary_ctxt_switches"})
            if fields:
                counts[(process, comm(f"/proc/{pid}/task/{tid}/comm"), int(tid))] = fields["voluntary_ctxt_switches"]
    return counts


def end_tree(root_process):
    pids = process_tree(root_process.pid)
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    root_process.wait()
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and any(os.path.exists(f"/proc/{pid}") for pid in pids):
        time.sleep(0.05)


class Program:
    """One of the two programs, with a home folder of its own kept across runs
    so that each run after the warm-up starts like a returning user's."""

    def __init__(self, name, command, work):
        self.name, self.command = name, command
        self.home = os.path.join(work, name)
        os.makedirs(self.home, exist_ok=True)

    def environment(self, display):
        env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update(HOME=self.home, DISPLAY=display, XDG_RUNTIME_DIR=runtime,
                   XDG_CONFIG_HOME=f"{self.home}/.config", XDG_DATA_HOME=f"{self.home}/.local/share",
                   XDG_CACHE_HOME=f"{self.home}/.cache")
        env.pop("XDG_CURRENT_DESKTOP", None)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        if os.geteuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        return env

    def start(self, display):
        started = time.monotonic()
        process = subprocess.Popen(self.command, env=self.environment(display.name),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return process, started


def first_paint(program, display, timeout):
    """Starts the program; returns (process, seconds to first paint or None)."""
    process, started = program.start(display)
    painted = display.watcher.wait_for_page(started + timeout)
    return process, (painted - started if painted is not None else None)


# -- figures ----------------------------------------------------------------
def median(values):
    return statistics.median(values) if values else float("nan")


def pairwise_ratio(a, b):
    return median([x / y for x, y in zip(a, b) if y])


def print_table(title, unit, rows, anchor, second_anchor=None):
    anchors = [a for a in (anchor, second_anchor) if a]
    print(f"\n{title} ({unit}): min / median / max; ratio = median of the pairwise ratios to "
          + " and to ".join(anchors))
    for name, values in rows.items():
        ratios = "".join(f"   ratio {pairwise_ratio(values, rows[a]):.2f}" for a in anchors if a != name)
        print(f"  {name:<24} {min(values):9.3f} {median(values):9.3f} {max(values):9.3f}{ratios}")


def run_startup(args, programs):
    display = Display(tray_host=True)
    try:
        paint = {p.name: [] for p in programs}
        memory = {p.name: [] for p in programs}
        for round_number in range(args.runs + 1):
            order = programs if round_number % 2 == 0 else list(reversed(programs))
            for program in order:
                process, seconds = first_paint(program, display, args.timeout)
                if seconds is None:
                    end_tree(process)
                    raise SystemExit(f"{program.name}: the page did not show within {args.timeout} s")
                time.sleep(max(0.0, args.settle - seconds))
                kib = tree_pss_kib(process.pid)
                end_tree(process)
                if round_number == 0:
                    log(f"warm-up {program.name}: first paint {seconds:.3f} s, {kib / 1024:.1f} MiB")
                    continue
                log(f"run {round_number} {program.name}: first paint {seconds:.3f} s, {kib / 1024:.1f} MiB")
                paint[program.name].append(seconds)
                memory[program.name].append(kib / 1024)
    finally:
        display.close()
    anchor = programs[-1].name
    print(f"{args.runs} runs of each after a warm-up, in turn (order alternating), in one display with a tray host")
    print_table("start to first painted splash frame", "seconds", paint, anchor)
    print_table(f"process tree PSS {args.settle:g} s after start", "MiB", memory, anchor)


def idle_sample(program, display, args):
    process, seconds = first_paint(program, display, args.timeout)
    if seconds is None:
        end_tree(process)
        raise SystemExit(f"{program.name}: the page did not show within {args.timeout} s")
    time.sleep(args.settle)
    before, cpu_before = thread_wakeups(process.pid), sum(cpu_ticks(p) for p in process_tree(process.pid))
    time.sleep(args.seconds)
    after, cpu_after = thread_wakeups(process.pid), sum(cpu_ticks(p) for p in process_tree(process.pid))
    end_tree(process)
    per_thread = {key: after[key] - before.get(key, 0) for key in after}
    wakeups = sum(per_thread.values()) / args.seconds
    cpu = (cpu_after - cpu_before) / os.sysconf("SC_CLK_TCK")
    return wakeups, cpu, per_thread


def run_idle(args, programs):
    cases = []
    for tray_host in (True, False):
        for program in programs:
            cases.append((program, tray_host))
    wakeups = {}
    cpu = {}
    busiest = {}
    displays = {True: Display(tray_host=True), False: Display(tray_host=False)}
    try:
        for program in programs:  # warm-up: the profile folder is made here
            process, _ = first_paint(program, displays[True], args.timeout)
            end_tree(process)
        for round_number in range(args.runs):
            order = cases if round_number % 2 == 0 else list(reversed(cases))
            for program, tray_host in order:
                label = f"{program.name} {'tray' if tray_host else 'no tray'}"
                w, c, per_thread = idle_sample(program, displays[tray_host], args)
                log(f"run {round_number + 1} {label}: {w:.2f} wakeups/s, {c:.3f} CPU-s in {args.seconds:g} s")
                wakeups.setdefault(label, []).append(w)
                cpu.setdefault(label, []).append(c)
                for (process_name, thread, _), count in per_thread.items():
                    key = (label, f"{process_name}/{thread}")
                    busiest[key] = busiest.get(key, 0) + count / args.seconds / args.runs
    finally:
        for display in displays.values():
            display.close()
    print(f"{args.runs} runs of each, in turn; each measured over {args.seconds:g} s, "
          f"{args.settle:g} s after its first paint")
    # Each program is compared with the bare program on the same desktop, and
    # with the bare program that resolves through DNS-over-HTTPS when there is one.
    anchor = programs[-1].name
    second_anchor = programs[1].name if len(programs) > 2 else None
    for tray_host in (True, False):
        case = "tray" if tray_host else "no tray"
        desktop = "with a tray host" if tray_host else "without a tray host"
        print_table(f"idle wakeups of the process tree, {desktop}", "per second",
                    {p.name: wakeups[f"{p.name} {case}"] for p in programs}, anchor, second_anchor)
        print_table(f"idle CPU time of the process tree over {args.seconds:g} s, {desktop}", "seconds",
                    {p.name: cpu[f"{p.name} {case}"] for p in programs}, anchor, second_anchor)
    print("\nbusiest threads (wakeups per second, mean over the runs)")
    for label in wakeups:
        top = sorted(((rate, thread) for (l, thread), rate in busiest.items() if l == label), reverse=True)[:6]
        print(f"  {label}: " + ", ".join(f"{thread} {rate:.2f}" for rate, thread in top if rate >= 0.05))


# -- a host that accepts and never answers ----------------------------------
class SilentServer:
    def __init__(self, port):
        self.sockets = []
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("", port))  # every address of the private loopback
        self.listener.listen(64)
        self.accepted = 0
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.accepted += 1
            self.sockets.append(connection)  # held open, never read, never answered

    def close(self):
        try:
            self.listener.shutdown(socket.SHUT_RDWR)  # wakes the blocked accept
        except OSError:
            pass
        self.listener.close()
        for s in self.sockets:
            s.close()
        self.sockets.clear()


def run_stalled_fonts(args, programs):
    client = programs[0]
    ports = sorted({443, *args.stall_port})
    display = Display(tray_host=True)
    paint = {"refused at once": [], "accept, never answer": []}
    accepted = []
    try:
        for round_number in range(args.runs + 1):
            stalled_first = round_number % 2 == 1
            for stalled in (stalled_first, not stalled_first):
                servers = [SilentServer(port) for port in ports] if stalled else []
                try:
                    process, seconds = first_paint(client, display, args.timeout)
                    end_tree(process)
                finally:
                    held = sum(s.accepted for s in servers)
                    for s in servers:
                        s.close()
                label = "accept, never answer" if stalled else "refused at once"
                if seconds is None:
                    raise SystemExit(f"{label}: the page did not show within {args.timeout} s")
                log(f"{'warm-up' if round_number == 0 else f'run {round_number}'} {label}: first paint "
                    f"{seconds:.3f} s" + (f", {held} connections held" if stalled else ""))
                if round_number:
                    paint[label].append(seconds)
                    if stalled:
                        accepted.append(held)
    finally:
        display.close()
    if not accepted or min(accepted) == 0:
        raise SystemExit("the stalled hosts saw no connection: the bench did not stall anything")
    print(f"{args.runs} runs of each after a warm-up, in turn; font hosts {', '.join(args.stall_host)} "
          f"on 127.0.0.1 (ports {', '.join(map(str, ports))}); connections held per stalled run: "
          f"{min(accepted)}-{max(accepted)}")
    print_table("client start to first painted splash frame", "seconds", paint, "refused at once")


# -- entry ------------------------------------------------------------------
def enter_private_network(args):
    """Re-runs this script in a private network (and mount) namespace."""
    if os.environ.get("QUORVANE_BENCH_NAMESPACE") == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        for address in (a for a in args.stall_address if not a.startswith("127.")):
            subprocess.run(["ip", "address", "add", f"{address}/32", "dev", "lo"], check=True)
        if args.stall_host:
            hosts = tempfile.NamedTemporaryFile("w", prefix="quorvane-hosts.", delete=False)
            hosts.write("127.0.0.1 localhost\n")
            for host in args.stall_host:
                hosts.write(f"127.0.0.1 {host}\n")
            hosts.close()
            subprocess.run(["mount", "--bind", hosts.name, "/etc/hosts"], check=True)
        return
    env = dict(os.environ, QUORVANE_BENCH_NAMESPACE="1")
    prefix = ["unshare", "--net", "--mount", "--propagation", "private"]
    if os.geteuid() != 0:
        prefix[1:1] = ["--user", "--map-root-user"]
    os.execvpe(prefix[0], prefix + [sys.executable, *sys.argv], env)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("mode", choices=["startup", "idle", "stalled-fonts"])
    parser.add_argument("--client", required=True, help="the client's executable")
    parser.add_argument("--bare", help="the bare Qt WebEngine program")
    parser.add_argument("--page", help="the splash page file the bare program loads")
    parser.add_argument("--doh-template",
                        help="idle: also measure the bare program resolving only through this DNS-over-HTTPS "
                             "resolver, which the private network cannot reach")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--settle", type=float, default=10.0,
                        help="startup: seconds after start to read memory; idle: seconds after first paint")
    parser.add_argument("--seconds", type=float, default=60.0, help="idle: seconds measured")
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds to wait for a first paint")
    parser.add_argument("--stall-host", action="append", default=[], help="stalled-fonts: a host to stall")
    parser.add_argument("--stall-address", action="append", default=[],
                        help="stalled-fonts: an address (the resolver's, when given as one) to stall")
    parser.add_argument("--stall-port", action="append", type=int, default=[],
                        help="stalled-fonts: a further port to stall besides 443")
    args = parser.parse_args()
    enter_private_network(args)
    work = tempfile.mkdtemp(prefix="quorvane-desktop-bench.")
    try:
        programs = [Program("client", [args.client], work)]
        if args.mode == "idle" and args.doh_template:
            programs.append(Program("bare + DoH", [args.bare, args.page, "--doh", args.doh_template], work))
        if args.mode != "stalled-fonts":
            programs.append(Program("bare Qt WebEngine", [args.bare, args.page], work))
        {"startup": run_startup, "idle": run_idle, "stalled-fonts": run_stalled_fonts}[args.mode](args, programs)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
