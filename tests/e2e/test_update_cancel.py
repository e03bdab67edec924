"""Stopping an update once its bytes are in: "Отмена" while the package is
verified and unpacked, and "Выход" while the last bytes are still on their
way. The real client under Xvfb; whatever it does, the stand-in installer
must never run."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import wait_until  # noqa: E402
from service_stub import manifest_body  # noqa: E402
from test_client import SERVICE, ClientSession, HeldTail, ServiceTestCase, signed_zip, write_installer  # noqa: E402
from test_update_progress import click_lower_right_button  # noqa: E402

# Close to the unpacking limit (1 GiB in all), so that unpacking takes
# seconds; zeros deflate to about a thousandth of that.
FILLER_SIZE = 1000 * 1024 * 1024


def write_zeros(entry):
    block = bytes(1024 * 1024)
    for _ in range(FILLER_SIZE // len(block)):
        entry.write(block)


class UpdateCancelTests(ServiceTestCase):
    def offer(self, body, signature, piece, pause, hold_at):
        rec = self.service.recorder
        rec.slow_files["/pkg.zip"] = (body, piece, pause, hold_at)
        rec.update_manifest = (200, manifest_body({"version": "0.2.0", "platforms": {
            "windows-x86_64-nsis": {"url": f"{SERVICE}/pkg.zip", "signature": signature}}}))

    def accept_offer(self, s):
        s.accept_offer()
        return wait_until(lambda: s.dialog("Обновление Quorvane"), what="the progress window")

    def updater_folders(self, s):
        return [d for d in os.listdir(s.desktop.env["TMPDIR"]) if d.startswith("Quorvane-0.2.0-updater-")]

    def test_cancel_after_the_body_arrived_hands_nothing_off(self):
        body, signature = signed_zip([("setup.exe", write_installer), ("filler.bin", write_zeros)])
        self.assertLess(len(body), 4 * 1024 * 1024, "the filler must compress well")
        # Slow enough for the window to be there before the last piece, never held.
        self.offer(body, signature, 64 * 1024, 0.1, len(body) + 1)
        s = ClientSession(self)
        window = self.accept_offer(s)
        sent = self.service.recorder.slow_sent

        wait_until(lambda: sent.get("/pkg.zip", 0) == len(body), timeout=60, interval=0.02,
                   what="the whole body")
        # The unpacking folder shows up once the signature has been checked.
        wait_until(lambda: self.updater_folders(s), timeout=30, interval=0.02, what="the unpacking to start")
        s.desktop.screenshot(os.path.join(os.environ.get("QUORVANE_E2E_SHOTS", "/tmp"),
                                          "e2e-update-cancel-unpacking.png"), window)
        self.assertTrue(s.desktop.viewable(window.id), "the unpacking is still going on")
        click_lower_right_button(s, window.id, "the progress window to close", again=False)  # Отмена

        log_records = s.update_log
        cancel_record = " [info] [app_lib::updates] update download cancelled\n"
        # A hand-off ends the client: then the cancel never reaches the log.
        wait_until(lambda: log_records().endswith(cancel_record) or s.client.poll() is not None,
                   timeout=30, what="the cancel in the update log")
        time.sleep(3)  # room for a hand-off that should not happen
        self.assertFalse(os.path.exists(os.path.join(s.desktop.home, "installer-ran.txt")),
                         "a cancelled update starts no installer")
        self.assertIsNone(s.client.poll(), "the client keeps running")
        self.assertTrue(log_records().endswith(cancel_record), log_records())
        self.assertIn(" [info] [app_lib::updates] update download finished\n", log_records(),
                      "the cancel came after the download")
        self.assertIsNone(s.dialog("Ошибка обновления"), "a cancel shows no error")
        leftovers = [d for d in os.listdir(s.desktop.env["TMPDIR"]) if d.startswith("Quorvane-")]
        self.assertEqual(leftovers, [], "a cancel removes whatever was written")
        self.assertNotIn("failed to install update", log_records())

        s.decline_the_offer_again()
        s.choose_from_tray_menu(["Up", "Return"])  # Выход
        self.assertEqual(s.client.wait(timeout=30), 0)
        self.assertFalse(os.path.exists(os.path.join(s.desktop.home, "installer-ran.txt")))

    def test_quit_while_the_last_bytes_are_held_starts_no_installer(self):
        body, signature = signed_zip([("setup.exe", write_installer),
                                      ("padding.bin", lambda entry: entry.write(os.urandom(512 * 1024)))])
        tail = HeldTail(len(body) - 4096)
        self.offer(body, signature, 4096, 0.01, tail)
        s = ClientSession(self)
        try:
            self.accept_offer(s)
            wait_until(tail.reached.is_set, timeout=60, what="the server to hold the last bytes")
            s.choose_from_tray_menu(["Up", "Return"])  # Выход
        finally:
            tail.release()
        self.assertEqual(s.client.wait(timeout=30), 0)
        time.sleep(3)  # room for an installer started on the way out
        self.assertFalse(os.path.exists(os.path.join(s.desktop.home, "installer-ran.txt")),
                         "quitting during a download starts no installer")
        self.assertEqual(self.updater_folders(s), [], "nothing is unpacked after the quit")


if __name__ == "__main__":
    unittest.main(verbosity=2)
