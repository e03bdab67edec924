"""The download of an accepted update, shown in a progress window that the
user can stop: the real client under Xvfb against a slow local package."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import wait_until  # noqa: E402
from service_stub import manifest_body  # noqa: E402
from test_client import SERVICE, ClientSession, ServiceTestCase, signed_package  # noqa: E402

PACKAGE_SIZE = 6 * 1024 * 1024
PIECE = 32 * 1024
PAUSE = 0.05
HOLD_AT = PACKAGE_SIZE * 3 // 5  # the server stalls here until the client leaves


def click_lower_right_button(session, wid, what, again=True):
    """Clicks the button in a small window's lower right corner (OK of a
    notice, Отмена of the progress window) with the mouse, until the window
    closes: keyboard focus is not reliable among several small windows, and
    on a loaded machine the window manager may still be placing a window
    that has just been mapped. A window whose close may take a while is
    clicked only once (`again=False`): a second click would land on
    whatever lies beneath it."""
    def closed_after_click():
        if not session.desktop.viewable(wid):
            return True
        x, y, width, height = session.desktop.settled_geometry(wid)
        session.desktop.xdotool("mousemove", x + width - 50, y + height - 22)
        session.desktop.xdotool("click", "1")
        try:
            wait_until(lambda: not session.desktop.viewable(wid), timeout=5 if again else 30, what=what)
            return True
        except AssertionError:
            if not again:
                raise
            return False
    wait_until(closed_after_click, timeout=30, interval=0, what=what)


class UpdateProgressTests(ServiceTestCase):
    def offer_slow_package(self):
        body, signature = signed_package(PACKAGE_SIZE)
        rec = self.service.recorder
        rec.slow_files["/slow.exe"] = (body, PIECE, PAUSE, HOLD_AT)
        rec.update_manifest = (200, manifest_body({"version": "0.2.0", "platforms": {
            "windows-x86_64-nsis": {"url": f"{SERVICE}/slow.exe", "signature": signature}}}))

    def test_download_shows_progress_and_cancel_ends_it_cleanly(self):
        self.offer_slow_package()
        s = ClientSession(self)
        s.accept_offer()

        window = wait_until(lambda: s.dialog("Обновление Quorvane"), what="the progress window")
        sent = self.service.recorder.slow_sent
        wait_until(lambda: sent.get("/slow.exe", 0) > PACKAGE_SIZE // 10, what="a tenth of the package")
        s.shot("update-progress-1")
        wait_until(lambda: sent.get("/slow.exe", 0) >= HOLD_AT, what="more of the package")
        time.sleep(1)  # the last pieces reach the window
        s.shot("update-progress-2")

        # The rest of the client keeps working: a manual check meets the
        # already-running notice while the download goes on.
        s.choose_from_tray_menu(["Down", "Down", "Down", "Return"])  # Проверить обновления
        notice = wait_until(lambda: s.desktop.find(
            lambda w: w.name == "Quorvane" and w.id != s.main.id and 200 < w.width < 800 and w.height < 400
            and s.desktop.viewable(w.id)), what="the already-running notice")
        s.shot("update-progress-notice")
        click_lower_right_button(s, notice.id, "the notice to close")  # OK
        self.assertTrue(s.desktop.viewable(window.id), "the download must go on behind the notice")

        click_lower_right_button(s, window.id, "the progress window to close", again=False)  # Отмена
        time.sleep(2)
        s.shot("update-progress-cancelled")
        self.assertLess(sent["/slow.exe"], PACKAGE_SIZE, "the download was stopped, not completed")
        self.assertIsNone(s.dialog("Ошибка обновления"), "a cancel shows no error")
        self.assertIsNone(s.client.poll(), "the client keeps running")
        log_file = os.path.join(s.desktop.env["XDG_DATA_HOME"], "ru.quorvane.desktop", "logs",
                                "quorvane-updates.log")
        with open(log_file) as f:
            records = f.read()
        self.assertIn("Quorvane 0.1.0 [info] [app_lib::updates] downloading Quorvane update 0.2.0\n", records)
        self.assertTrue(records.endswith(" [info] [app_lib::updates] update download cancelled\n"), records)
        leftovers = [d for d in os.listdir(s.desktop.env["TMPDIR"]) if d.startswith("Quorvane-")]
        self.assertEqual(leftovers, [], "a cancelled download leaves no file")

        s.decline_the_offer_again()
        s.choose_from_tray_menu(["Up", "Return"])  # Выход
        self.assertEqual(s.client.wait(timeout=30), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
