"""End-to-end: what surrounds a page cannot redirect it: its load state, the environment, drops."""
import os
import socket
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import wait_until  # noqa: E402
from test_client import SERVICE, ClientSession, ServiceTestCase  # noqa: E402
from test_hostile_pages import hostile_page  # noqa: E402

DRAG_SOURCE = os.environ.get("QUORVANE_E2E_DRAG_SOURCE")


class RecordingListener:
    """Accepts connections on 127.0.0.1 and counts them, answering nothing."""

    def __init__(self):
        self.socket = socket.create_server(("127.0.0.1", 0))
        self.port = self.socket.getsockname()[1]
        self.accepted = 0
        self.lock = threading.Lock()
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            with self.lock:
                self.accepted += 1
            connection.close()

    def close(self):
        self.socket.close()


def free_port():
    with socket.create_server(("127.0.0.1", 0)) as probe:
        return probe.getsockname()[1]


class PageEnvironmentTests(ServiceTestCase):
    def test_marked_link_is_handed_off_while_the_page_is_still_loading(self):
        rec = self.service.recorder
        rec.pages["/welcome"] = hostile_page("slow_image", "")
        rec.stalled.add("/never-ends.png")
        s = ClientSession(self)
        s.go_to_service()
        ready = wait_until(lambda: rec.reports_named("slow-page-ready"), timeout=30, what="the slow page")[0]
        self.assertFalse(ready["complete"], "the page must still be loading")
        self.assertTrue(ready["hooked"], "the hook must be there from the document's start")
        time.sleep(0.5)
        s.desktop.xdotool("mousemove", "--window", s.main.id, 140, 60)
        s.desktop.xdotool("click", 1)
        wait_until(lambda: s.desktop.opened(), what="the marked link to open outside")
        self.assertEqual(s.desktop.opened(), [f"{SERVICE}/docs/while-loading"])
        time.sleep(1)
        self.assertEqual(rec.count("/docs/while-loading"), 0, "the window must stay on the page")
        s.shot("marked-link-while-loading")

    def test_toolkit_variables_do_not_configure_the_web_view(self):
        rec = self.service.recorder
        rec.pages["/welcome"] = hostile_page("proxy_probe", "")
        proxy = RecordingListener()
        self.addCleanup(proxy.close)
        debugging_port = free_port()
        saved = {k: os.environ.get(k) for k in ("QTWEBENGINE_CHROMIUM_FLAGS", "QTWEBENGINE_REMOTE_DEBUGGING")}
        os.environ["QTWEBENGINE_CHROMIUM_FLAGS"] = (f"--proxy-server=http://127.0.0.1:{proxy.port} "
                                                    "--proxy-bypass-list=<-loopback>")
        os.environ["QTWEBENGINE_REMOTE_DEBUGGING"] = f"127.0.0.1:{debugging_port}"

        def restore():
            for key, value in saved.items():
                if value is None:
                    os.environ.pop(key, None)
                else:
                    os.environ[key] = value
        self.addCleanup(restore)
        s = ClientSession(self)
        s.go_to_service()
        probe = wait_until(lambda: rec.reports_named("proxy-probe"), timeout=30, what="the page, loaded directly")[0]
        self.assertNotEqual(probe["fetched"], True, "a name outside the resolver must not be reached")
        time.sleep(1)
        self.assertEqual(proxy.accepted, 0, "the web view must not use a proxy from the environment")
        with self.assertRaises(OSError, msg="no debugging port may open from the environment"):
            socket.create_connection(("127.0.0.1", debugging_port), timeout=2).close()
        s.shot("environment-ignored")

    @unittest.skipUnless(DRAG_SOURCE, "QUORVANE_E2E_DRAG_SOURCE names no drag source")
    def test_a_dropped_file_does_not_replace_the_page(self):
        rec = self.service.recorder
        rec.pages["/welcome"] = hostile_page("drop_target", "")
        s = ClientSession(self)
        dropped = os.path.join(s.desktop.home, "dropped.txt")
        with open(dropped, "w") as f:
            f.write("a file the user dropped")
        s.desktop.spawn([DRAG_SOURCE, dropped])
        source = wait_until(lambda: s.desktop.find(lambda w: w.name == "drag source" and s.desktop.viewable(w.id)),
                            what="the drag source")
        s.go_to_service()
        wait_until(lambda: rec.reports_named("drop-page"), timeout=30, what="the drop page")

        # A real drag over X: press on the source, move onto the page, release.
        s.desktop.xdotool("mousemove", source.x + 60, source.y + 60)
        s.desktop.xdotool("mousedown", 1)
        for step in range(1, 11):
            s.desktop.xdotool("mousemove", source.x + 60 - step * 70, source.y + 60 - step * 40)
            time.sleep(0.1)
        s.desktop.xdotool("mousemove", s.main.x + 300, s.main.y + 300)
        time.sleep(0.5)
        s.desktop.xdotool("mousemove", s.main.x + 310, s.main.y + 300)
        time.sleep(0.5)
        s.desktop.xdotool("mouseup", 1)

        wait_until(lambda: rec.reports_named("drop-page")[-1]["drops"] > 0, timeout=10,
                   what="the page to see the drop")
        beats = rec.reports_named("drop-page")[-1]["beat"]
        time.sleep(2)
        self.assertGreater(rec.reports_named("drop-page")[-1]["beat"], beats + 2, "the page must still run")
        s.shot("after-drop")


if __name__ == "__main__":
    unittest.main(verbosity=2)
