"""A throw-away X desktop for end-to-end tests of the real client.

Xvfb, a window manager (openbox) and a tray host (trayer) in a private home
folder; a stand-in default browser that records what it is asked to open.
"""
import os
import re
import shutil
import subprocess
import tempfile
import time

SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
TREE_LINE = re.compile(
    r'^\s*(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \((.*?)\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)')


class Win:
    def __init__(self, wid, name, classes, w, h, x, y):
        self.id, self.name, self.classes = wid, name, classes
        self.width, self.height, self.x, self.y = w, h, x, y

    def __repr__(self):
        return f"Win({self.id} {self.name!r} {self.width}x{self.height}+{self.x}+{self.y})"


def wait_until(predicate, timeout=20.0, interval=0.1, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


class Desktop:
    def __init__(self, tls_dir=None, tray_host=True):
        self.tls_dir = tls_dir
        self.with_tray_host = tray_host
        self.processes = []

    def __enter__(self):
        self.home = tempfile.mkdtemp(prefix="quorvane-e2e-")
        # The same rule as the C++ tests' ScopedEnvironment::without_proxy_variables.
        env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy") and k != "REQUEST_METHOD"}
        env.update(HOME=self.home,
                   XDG_CONFIG_HOME=f"{self.home}/.config",
                   XDG_DATA_HOME=f"{self.home}/.local/share",
                   XDG_CACHE_HOME=f"{self.home}/.cache",
                   XDG_RUNTIME_DIR=f"{self.home}/runtime",
                   TMPDIR=f"{self.home}/tmp")
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"):
            os.makedirs(env[key], exist_ok=True)
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        env.pop("XDG_CURRENT_DESKTOP", None)
        env.pop("DESKTOP_SESSION", None)
        if os.geteuid() == 0:
            # Chromium refuses to sandbox itself as root.
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        self.env = env
        self._install_browser_recorder()
        try:
            if self.tls_dir:
                self._trust_test_ca()
            self._start_x()
        except BaseException:
            # Nobody calls __exit__ for a desktop that never finished starting.
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.kill()
                p.wait()
        shutil.rmtree(self.home, ignore_errors=True)

    # -- set-up ---------------------------------------------------------
    def _install_browser_recorder(self):
        self.opened_log = f"{self.home}/opened.txt"
        recorder = f"{self.home}/record-open"
        with open(recorder, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.opened_log}"\n')
        os.chmod(recorder, 0o755)
        apps = f"{self.env['XDG_DATA_HOME']}/applications"
        os.makedirs(apps, exist_ok=True)
        with open(f"{apps}/record-open.desktop", "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\n"
                    f"Exec={recorder} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        with open(f"{self.env['XDG_CONFIG_HOME']}/mimeapps.list", "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/http=record-open.desktop\n"
                    "x-scheme-handler/https=record-open.desktop\n")
        self.env["BROWSER"] = recorder

    def _trust_test_ca(self):
        # The web view reads the user's NSS database.
        nssdb = f"sql:{self.home}/.pki/nssdb"
        os.makedirs(f"{self.home}/.pki/nssdb", exist_ok=True)
        subprocess.run(["certutil", "-d", nssdb, "-N", "--empty-password"], check=True, env=self.env)
        subprocess.run(["certutil", "-d", nssdb, "-A", "-n", "quorvane-test-ca", "-t", "C,,",
                        "-i", f"{self.tls_dir}/ca.pem"], check=True, env=self.env)
        # The update client trusts only the system's bundle: the client runs in
        # a private mount namespace where that file also holds the test CA.
        self.trust_bundle = f"{self.home}/trust-bundle.pem"
        with open(self.trust_bundle, "w") as out:
            for source in (SYSTEM_BUNDLE, f"{self.tls_dir}/ca.pem"):
                with open(source) as f:
                    out.write(f.read())

    def with_test_ca_trusted(self, command, also=()):
        """The command in a private mount namespace whose system CA bundle also
        holds the test CA; `also` binds more (file, over) pairs there."""
        binds = [self.trust_bundle, SYSTEM_BUNDLE, *[path for pair in also for path in pair], "--"]
        mount_then_run = ('while [ "$1" != -- ]; do mount --bind "$1" "$2" || exit 1; shift 2; done; '
                          'shift && exec "$@"')
        if os.geteuid() == 0:
            return ["unshare", "--mount", "--propagation", "private", "sh", "-c", mount_then_run, "sh",
                    *binds, *command]
        return ["unshare", "--user", "--map-root-user", "--mount", "sh", "-c", mount_then_run, "sh",
                *binds, "unshare", "--user", f"--map-user={os.getuid()}",
                f"--map-group={os.getgid()}", *command]

    def _start_x(self):
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24",
                                 "-nolisten", "tcp"], pass_fds=(write_fd,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(xvfb)
        os.close(write_fd)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_fd, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_fd)
        self.env["DISPLAY"] = f":{number.decode().strip()}"
        self._start_window_manager()
        if self.with_tray_host:
            self.start_tray_host()

    def _start_window_manager(self):
        # A loaded machine can take far longer than usual to bring the window
        # manager up; one that ended on its way up is started again, and what it
        # said is in the failure.
        for attempt in range(3):
            log = tempfile.TemporaryFile()
            openbox = self.spawn(["openbox", "--sm-disable"], stderr=log)
            deadline = time.monotonic() + 90
            while openbox.poll() is None and time.monotonic() < deadline:
                if self.run(["wmctrl", "-m"], check=False).returncode == 0:
                    return
                time.sleep(0.1)
            log.seek(0)
            said = log.read().decode(errors="replace").strip()
            if openbox.poll() is None:
                raise AssertionError(f"timed out waiting for the window manager: {said}")
        raise AssertionError(f"the window manager ended on its way up ({openbox.returncode}): {said}")

    def start_tray_host(self):
        self.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32"])
        wait_until(lambda: self.find(lambda w: "panel" in w.classes), what="tray host")

    def give_home_to(self, uid):
        """Makes the home folder and everything in it belong to another user
        (its group too), links themselves rather than what they point at."""
        for folder, subfolders, files in os.walk(self.home):
            for path in [folder, *(os.path.join(folder, name) for name in subfolders + files)]:
                try:
                    os.chown(path, uid, uid, follow_symlinks=False)
                except FileNotFoundError:
                    pass  # a running program's file that went away meanwhile

    # -- helpers --------------------------------------------------------
    def spawn(self, args, **kw):
        p = subprocess.Popen(args, env=self.env, stdout=kw.pop("stdout", subprocess.DEVNULL),
                             stderr=kw.pop("stderr", subprocess.DEVNULL), **kw)
        self.processes.append(p)
        return p

    def run(self, args, check=True):
        return subprocess.run(args, env=self.env, check=check, capture_output=True, text=True)

    def windows(self):
        # A window that goes away while xwininfo walks the tree makes it fail;
        # walking again sees a settled tree.
        for _ in range(20):
            listing = self.run(["xwininfo", "-root", "-tree"], check=False)
            if listing.returncode == 0:
                break
            time.sleep(0.05)
        else:
            raise AssertionError(f"xwininfo keeps failing: {listing.stderr}")
        out = listing.stdout
        found = []
        for line in out.splitlines():
            m = TREE_LINE.match(line)
            if m:
                wid, name, classes, w, h, _, _, ax, ay = m.groups()
                found.append(Win(int(wid, 16), name or "", classes, int(w), int(h), int(ax), int(ay)))
        return found

    def find(self, predicate):
        return next((w for w in self.windows() if predicate(w)), None)

    def viewable(self, wid):
        return "IsViewable" in self.run(["xwininfo", "-id", str(wid)], check=False).stdout

    def geometry(self, wid):
        """Where the window is on the screen now: (x, y, width, height), or None once it is gone."""
        out = self.run(["xwininfo", "-id", str(wid)], check=False).stdout
        fields = dict(re.findall(r"^\s*(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s+(-?\d+)",
                                 out, re.M))
        if len(fields) < 4:
            return None
        return tuple(int(fields[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def settled_geometry(self, wid, timeout=10.0):
        """The window's geometry once the window manager has stopped placing it."""
        last = [None]

        def unchanged():
            now = self.geometry(wid)
            settled = now is not None and now == last[0]
            last[0] = now
            return settled
        wait_until(unchanged, timeout=timeout, interval=0.3, what="the window to settle")
        return last[0]

    def wm_state(self, wid):
        out = self.run(["xprop", "-id", str(wid), "WM_STATE"], check=False).stdout
        m = re.search(r"window state: (\w+)", out)
        return m.group(1) if m else "Withdrawn"

    def active_window(self):
        r = self.run(["xdotool", "getactivewindow"], check=False)
        return int(r.stdout.strip()) if r.returncode == 0 and r.stdout.strip() else None

    def xdotool(self, *args):
        return self.run(["xdotool", *[str(a) for a in args]])

    def screenshot(self, path, window=None, timeout=15.0):
        """Saves the screen once it shows something: the window, if given, mapped and painted (not black), and
        the screen, apart from the tray host's strip, not all black."""
        if window is not None:
            wait_until(lambda: self.viewable(window.id), timeout=timeout, what="the window to be mapped")
        deadline = time.monotonic() + timeout
        while True:
            self.run(["import", "-window", "root", path])
            blank = self._blank(path, window)
            if not blank:
                return path
            if time.monotonic() > deadline:
                raise AssertionError(f"the screenshot {path} stays blank: {blank}")
            time.sleep(0.3)

    def _blank(self, path, window):
        """Why the screenshot is blank, or None."""
        def spread(crop):
            out = self.run(["convert", path, "-crop", crop, "+repage", "-format", "%[fx:maxima] %[fx:standard_deviation]",
                            "info:"]).stdout.split()
            return float(out[0]), float(out[1])
        brightest, _ = spread("1280x768+0+32")
        if brightest == 0:
            return "the screen is black apart from the tray"
        if window is not None:
            # An X window that nothing has painted yet is black; a page, even
            # an empty one, is not.
            brightest, _ = spread(f"{window.width}x{window.height}+{window.x}+{window.y}")
            if brightest == 0:
                return "the window is black: not painted yet"
        return None

    def opened(self):
        try:
            with open(self.opened_log) as f:
                return [line.rstrip("\n") for line in f if line.strip()]
        except FileNotFoundError:
            return []
