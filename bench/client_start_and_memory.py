#!/usr/bin/env python3
"""Start-up time and memory of one client binary, for comparing builds.

    client_start_and_memory.py BINARY [RUNS]

Each run starts the client on a fresh Xvfb with a fresh home folder and
measures the time until the main window shows a painted splash page (its
content is no longer one flat colour), then, after the page has settled, the
proportional set size (PSS) of the client and every process it started
(Chromium's helpers). Prints one line per run and the medians.

To compare two engines fairly, alternate single runs of each (for example
the host's Qt 6.4 build and, through `./dev shell`, the Debian 13 root's
Qt 6.8 build), so that the machine's load falls on both alike.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SETTLE_SECONDS = 6


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                total += next(int(line.split()[1]) for line in f if line.startswith("Pss:"))
        except (OSError, StopIteration):
            pass
    return total


def run(args, env):
    return subprocess.run(args, env=env, capture_output=True, text=True)


def painted_window(env):
    found = run(["xdotool", "search", "--onlyvisible", "--name", "^Quorvane$"], env)
    for wid in found.stdout.split():
        shot = run(["import", "-window", wid, "-resize", "200x150", "-format", "%[fx:standard_deviation]", "info:"],
                   env)
        try:
            if float(shot.stdout.strip() or 0) > 0.02:
                return True
        except ValueError:
            pass
    return False


def one_run(binary):
    home = tempfile.mkdtemp(prefix="quorvane-measure-")
    env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}
    env.update(HOME=home, XDG_CONFIG_HOME=f"{home}/.config", XDG_DATA_HOME=f"{home}/.local/share",
               XDG_CACHE_HOME=f"{home}/.cache", XDG_RUNTIME_DIR=f"{home}/runtime", TMPDIR=home)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    if os.geteuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    while not number.endswith(b"\n"):
        number += os.read(read_fd, 16)
    os.close(read_fd)
    env["DISPLAY"] = f":{number.decode().strip()}"
    client = None
    try:
        started = time.monotonic()
        client = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while not painted_window(env):
            if time.monotonic() - started > 60 or client.poll() is not None:
                raise RuntimeError("the client showed no painted window")
            time.sleep(0.05)
        shown = time.monotonic() - started
        time.sleep(SETTLE_SECONDS)
        return shown, pss_kib(descendants(client.pid))
    finally:
        if client and client.poll() is None:
            client.terminate()
            try:
                client.wait(timeout=15)
            except subprocess.TimeoutExpired:
                client.kill()
        xvfb.kill()
        xvfb.wait()
        shutil.rmtree(home, ignore_errors=True)


def main():
    binary = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    times, sizes = [], []
    for _ in range(runs):
        shown, pss = one_run(binary)
        times.append(shown)
        sizes.append(pss)
        print(f"{binary}: splash painted after {shown:.2f} s, PSS {pss / 1024:.0f} MiB", flush=True)
    if runs > 1:
        print(f"median: {statistics.median(times):.2f} s, {statistics.median(sizes) / 1024:.0f} MiB")


if __name__ == "__main__":
    main()
