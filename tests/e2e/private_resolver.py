"""A client whose names resolve only through the tests' DNS-over-HTTPS
resolvers, in a session that reads its window the way a user would.

The client runs where /etc/resolv.conf names a loopback address on which a
trap records any plain DNS that arrives (as root; otherwise nothing listens
there and a leaked lookup simply fails). What a page shows is read through the
clipboard: select all, copy, read; text the page hides is not copied.
"""
import os
import shutil
import subprocess
import tempfile
import time

from desktop import wait_until
from doh_server import PlainDnsTrap
from test_client import BINARY, SHOTS, ClientSession

TRAP_ADDRESS = "127.83.0.53"
CLIPBOARD_TEXT = os.environ.get("QUORVANE_E2E_CLIPBOARD_TEXT")
KEPT_SHOTS = os.environ.get("QUORVANE_E2E_KEPT_SHOTS")


class PlainDnsWatch:
    """The trap and a resolv.conf that points at it."""

    def __init__(self):
        self.trap = PlainDnsTrap(TRAP_ADDRESS) if os.geteuid() == 0 else None
        self.folder = tempfile.TemporaryDirectory()
        self.resolv_conf = os.path.join(self.folder.name, "resolv.conf")
        with open(self.resolv_conf, "w") as f:
            f.write(f"nameserver {TRAP_ADDRESS}\noptions timeout:1 attempts:1\n")

    def forget(self):
        if self.trap:
            with self.trap.lock:
                self.trap.arrivals.clear()

    def seen(self):
        return self.trap.seen() if self.trap else []

    def close(self):
        if self.trap:
            self.trap.close()
        self.folder.cleanup()


class PrivateResolverSession(ClientSession):
    """One client on its own desktop whose system resolver is the trap."""

    def __init__(self, test, watch):
        self.resolv_conf = watch.resolv_conf
        super().__init__(test)

    def launch(self, *args):
        return self.desktop.spawn(
            self.desktop.with_test_ca_trusted([BINARY, *args], also=[(self.resolv_conf, "/etc/resolv.conf")]),
            stdout=self.log, stderr=self.log)

    def page_text(self):
        if not CLIPBOARD_TEXT:
            raise AssertionError("QUORVANE_E2E_CLIPBOARD_TEXT names no clipboard reader")
        self.desktop.xdotool("windowactivate", "--sync", self.main.id)
        self.desktop.xdotool("key", "ctrl+a", "ctrl+c")
        time.sleep(0.3)
        copied = subprocess.run([CLIPBOARD_TEXT], env=self.desktop.env, capture_output=True, timeout=30)
        self.clear_selection()
        # The clipboard holds a no-break space as a plain one.
        return copied.stdout.decode("utf-8", "replace").replace("\u00a0", " ")

    def clear_selection(self):
        # A click on the page's background, clear of the card and its links.
        self.desktop.xdotool("mousemove", "--window", self.main.id, 12, 12)
        self.desktop.xdotool("click", 1)

    def wait_for_text(self, fragment, timeout, what):
        seen = [""]

        def shown():
            seen[0] = self.page_text()
            return seen[0] if fragment in seen[0] else None
        try:
            return wait_until(shown, timeout=timeout, interval=1.0, what=what)
        except AssertionError as failure:
            self.shot("unreachable-last-seen")
            raise AssertionError(f"{failure}; the page showed: {seen[0]!r}") from None

    def follow_link(self, tabs):
        """Follows the page's tabs-th link with the keyboard."""
        self.desktop.xdotool("windowactivate", "--sync", self.main.id)
        self.clear_selection()
        self.desktop.xdotool("key", *(["Tab"] * tabs), "Return")

    def retry(self):
        self.follow_link(1)  # Повторить

    def home(self):
        self.follow_link(2)  # На главную

    def keep_shot(self, name):
        # Without the selection that reading the text left behind; not so
        # soon after its click that the two make a double click, which selects
        # a word.
        time.sleep(1)
        self.clear_selection()
        time.sleep(1.5)
        path = self.shot(name)
        if KEPT_SHOTS:
            os.makedirs(KEPT_SHOTS, exist_ok=True)
            shutil.copy(path, KEPT_SHOTS)
        return path

    def connecting_shown(self):
        """Whether the window's connecting notice shows: dark text in a band
        across the top of the window, where neither the splash page, our page
        nor a plain page has any."""
        x, y, _, _ = self.desktop.geometry(self.main.id)
        path = os.path.join(self.desktop.home, "band.png")
        self.desktop.run(["import", "-window", "root", "-crop", f"300x30+{x + 250}+{y + 18}", "+repage", path])
        darkest = self.desktop.run(["convert", path, "-colorspace", "Gray", "-format", "%[fx:minima]",
                                    "info:"]).stdout.strip()
        return float(darkest) < 0.35


__all__ = ["PlainDnsWatch", "PrivateResolverSession", "SHOTS"]
