"""End-to-end: the client marks its start healthy once its splash page is on
the screen, and only then; an installer that started it waits for that mark."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import Desktop, wait_until  # noqa: E402
from test_client import BINARY, SHOTS, TLS_DIR, ServiceTestCase  # noqa: E402

VERSION = "0.1.0"


def mark_file(desktop):
    return f"{desktop.env['XDG_DATA_HOME']}/ru.quorvane.desktop/updates/healthy-version.txt"


def find_main(desktop):
    return desktop.find(lambda w: "quorvane" in w.classes and w.name == "Quorvane"
                        and (w.width, w.height) == (800, 600))


def content_spread(desktop, shot, window):
    """How far the window's pixels spread in brightness: none on an
    unpainted (black) or blank (white) window, plenty on any frame of the
    splash page, its fade-in included."""
    out = desktop.run(["convert", shot, "-crop", f"{window.width}x{window.height}+{window.x}+{window.y}",
                       "+repage", "-colorspace", "gray", "-format", "%[fx:standard_deviation]", "info:"]).stdout
    return float(out.strip())


class HealthyMarkTests(ServiceTestCase):
    def start(self, desktop):
        log = open(f"{desktop.home}/client.log", "w")
        self.addCleanup(log.close)
        return desktop.spawn(desktop.with_test_ca_trusted([BINARY]), stdout=log, stderr=log)

    def test_the_mark_comes_after_the_splash_page_is_painted(self):
        with Desktop(TLS_DIR) as desktop:
            client = self.start(desktop)
            mark = mark_file(desktop)
            shot = os.path.join(SHOTS, "e2e-healthy-mark.png")
            deadline = time.monotonic() + 120
            while True:
                self.assertIsNone(client.poll(), "the client ended")
                self.assertLess(time.monotonic(), deadline, "no healthy mark")
                # The mark is looked at first: a screenshot taken after it was
                # seen must show what was on the screen when it was written.
                marked = os.path.exists(mark)
                main = find_main(desktop)
                if main is None or not desktop.viewable(main.id):
                    self.assertFalse(marked, "marked before the main window was shown")
                    time.sleep(0.05)
                    continue
                desktop.run(["import", "-window", "root", shot])
                spread = content_spread(desktop, shot, main)
                if marked:
                    self.assertGreater(spread, 0.02, "marked while the splash page was not on the screen")
                    break
            with open(mark, "rb") as f:
                self.assertEqual(f.read(), f"{VERSION}\r\n".encode())

    def test_a_client_killed_before_its_first_paint_leaves_no_mark(self):
        with Desktop(TLS_DIR) as desktop:
            client = self.start(desktop)
            wait_until(lambda: find_main(desktop) or client.poll() is not None, timeout=90,
                       interval=0.02, what="the main window")
            # Only a client that is still running and has not marked itself
            # yet is killed before its first paint.
            self.assertIsNone(client.poll(), "the client ended before it could be killed")
            self.assertFalse(os.path.exists(mark_file(desktop)), "marked before it could be killed")
            client.kill()
            client.wait()
            # Anything still on its way (a write off the event loop) has had
            # its time.
            time.sleep(3)
            updates = os.path.dirname(mark_file(desktop))
            left = sorted(os.listdir(updates)) if os.path.isdir(updates) else []
            self.assertNotIn("healthy-version.txt", left)
            self.assertEqual([name for name in left if name.startswith(".quorvane-tmp-")], [],
                             "half a mark left behind")


if __name__ == "__main__":
    unittest.main(verbosity=2)
