"""End-to-end tests of the real client in a real X session."""
import base64
import os
import tempfile
import threading
import zipfile
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import Desktop, wait_until  # noqa: E402
from service_stub import ServiceStub, manifest_body, minisign_file  # noqa: E402

BINARY = os.environ["QUORVANE_E2E_BINARY"]
TLS_DIR = os.environ["QUORVANE_TEST_TLS_DIR"]
HTTPS_PORT = int(os.environ["QUORVANE_E2E_HTTPS_PORT"])
SHOTS = os.environ.get("QUORVANE_E2E_SHOTS", "/tmp")
KEY_DIR = os.environ["QUORVANE_E2E_KEY_DIR"]
MENU_REFERENCE = os.environ.get("QUORVANE_E2E_MENU_REFERENCE")
SERVICE = f"https://localhost:{HTTPS_PORT}"
UP_TO_DATE = manifest_body({"version": "0.1.0", "platforms": {
    "windows-x86_64": {"url": "https://localhost/p.exe", "signature": "c2ln"}}})
# The words that name a genuine 0.2.0 of this client in its signature.
RELEASE_0_2_0 = "timestamp:1700000000\tproduct:ru.quorvane.desktop\tplatform:windows-x86_64-nsis\tversion:0.2.0"
# A stand-in installer that leaves a mark in the home of whoever it runs as.
INSTALLER = '#!/bin/sh\necho ran > "$HOME/installer-ran.txt"\n'


def minisign_signature(package):
    """The manifest's signature text for a package file: signed by the
    `minisign` command with the key the test client trusts, naming 0.2.0,
    base64."""
    with open(package, "rb") as f:
        return base64.b64encode(minisign_file(f.read(), RELEASE_0_2_0)).decode()


def signed_package(size):
    """An executable package (it starts with MZ) of random bytes and its
    manifest signature."""
    with tempfile.TemporaryDirectory() as work:
        package = os.path.join(work, "Quorvane_0.2.0_x64-setup.exe")
        with open(package, "wb") as f:
            f.write(b"MZ" + os.urandom(size - 2))
        signature = minisign_signature(package)
        with open(package, "rb") as f:
            return f.read(), signature


def signed_zip(entries):
    """A signed ZIP made of (name, writer) pairs; returns its bytes and the
    manifest's signature. A writer gets an open entry to write into."""
    with tempfile.TemporaryDirectory() as work:
        package = os.path.join(work, "Quorvane_0.2.0_x64-setup.zip")
        with zipfile.ZipFile(package, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=1) as archive:
            for name, write in entries:
                info = zipfile.ZipInfo(name)
                info.compress_type = zipfile.ZIP_DEFLATED
                info.external_attr = 0o100755 << 16
                with archive.open(info, "w", force_zip64=True) as entry:
                    write(entry)
        signature = minisign_signature(package)
        with open(package, "rb") as f:
            return f.read(), signature


def write_installer(entry):
    entry.write(INSTALLER.encode())


class HeldTail:
    """The stub's "hold at" offset, made a gate: the stub asks `start >= hold`
    before each piece, which lands here, and the answer is always "not yet",
    but from `offset` on it comes only once the test calls `release()`. So the
    server holds the last bytes, then sends them when told."""

    def __init__(self, offset):
        self.offset = offset
        self.reached = threading.Event()
        self.released = threading.Event()

    def __le__(self, start):
        if start >= self.offset:
            self.reached.set()
            self.released.wait(timeout=120)
        return False

    def release(self):
        self.released.set()


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


class ClientSession:
    """One desktop with one running client. Given `user`, a uid, the client
    runs as that user rather than as the test (which must then be root),
    with the desktop's home made theirs; `temp_dir` is its TMPDIR in place
    of the one in that home."""

    def __init__(self, test, tray_host=True, user=None, temp_dir=None):
        self.test = test
        self.user = user
        self.desktop = Desktop(TLS_DIR, tray_host).__enter__()
        test.addCleanup(self.desktop.__exit__, None, None, None)
        if temp_dir is not None:
            self.desktop.env["TMPDIR"] = temp_dir
        self.log = open(f"{self.desktop.home}/client.log", "w")
        test.addCleanup(self.log.close)
        self.client = self.launch()
        self.main = wait_until(lambda: self.find_main(), what="the main window")
        wait_until(lambda: self.desktop.viewable(self.main.id), what="the main window to show")
        if tray_host:
            self.tray = wait_until(lambda: self.find_tray_icon(), what="the tray icon")

    def launch(self, *args):
        command = [BINARY, *args]
        if self.user is not None:
            # Whatever the desktop has put in the home by now, the test CA's
            # database among it, must be the user's for the client to use it.
            self.desktop.give_home_to(self.user)
            command = ["setpriv", f"--reuid={self.user}", f"--regid={self.user}", "--clear-groups", *command]
        return self.desktop.spawn(self.desktop.with_test_ca_trusted(command), stdout=self.log, stderr=self.log)

    def find_main(self):
        return self.desktop.find(lambda w: "quorvane" in w.classes and w.name == "Quorvane"
                                 and (w.width, w.height) == (800, 600))

    def find_tray_icon(self):
        return self.desktop.find(lambda w: "quorvane" in w.classes and w.width < 100 and w.height < 100
                                 and w.x > 1000 and self.desktop.viewable(w.id))

    def shown(self):
        return self.desktop.viewable(self.main.id)

    def state(self):
        return self.desktop.wm_state(self.main.id)

    def click_tray(self, button):
        icon = self.find_tray_icon()
        self.desktop.xdotool("mousemove", icon.x + icon.width // 2, icon.y + icon.height // 2)
        self.desktop.xdotool("click", button)

    def menu(self):
        return self.desktop.find(lambda w: "quorvane" in w.classes and w.id != self.main.id
                                 and w.height > 60 and w.width < 400 and self.desktop.viewable(w.id))

    def choose_from_tray_menu(self, keys):
        self.click_tray(3)
        wait_until(self.menu, what="the tray menu")
        self.desktop.xdotool("key", *keys)

    def dialog(self, title):
        return self.desktop.find(lambda w: w.name == title and self.desktop.viewable(w.id))

    def accept_offer(self, timeout=60):
        offer = wait_until(lambda: self.dialog("Доступно обновление"), timeout=timeout, what="the update offer")
        self.desktop.xdotool("windowactivate", "--sync", offer.id)
        self.desktop.xdotool("key", "Return")  # Скачать и установить

    def update_log(self):
        path = os.path.join(self.desktop.env["XDG_DATA_HOME"], "ru.quorvane.desktop", "logs",
                            "quorvane-updates.log")
        with open(path) as f:
            return f.read()

    def decline_the_offer_again(self):
        """A manual check offers the update again, rather than the
        already-running notice, so the flag of the update before it is
        clear; "Позже" closes the offer."""
        self.choose_from_tray_menu(["Down", "Down", "Down", "Return"])  # Проверить обновления
        again = wait_until(lambda: self.dialog("Доступно обновление"), what="the offer after the cancel")
        self.desktop.xdotool("windowactivate", "--sync", again.id)
        self.desktop.xdotool("key", "Escape")  # Позже
        wait_until(lambda: not self.desktop.viewable(again.id), what="the offer to close")

    def minimize(self):
        # The window manager drops an iconify request that arrives while it is
        # still mapping the window, so ask again until it takes.
        def iconic():
            if self.state() == "Iconic":
                return True
            self.desktop.xdotool("windowminimize", self.main.id)
            return False
        wait_until(iconic, interval=1.0, what="the window to minimize")

    def close_window(self):
        self.desktop.run(["wmctrl", "-i", "-c", hex(self.main.id)])

    def go_to_service(self):
        """Activates the splash page's button with the keyboard."""
        self.desktop.xdotool("windowactivate", "--sync", self.main.id)
        time.sleep(1.5)
        self.desktop.xdotool("key", "Tab", "Return")

    def shot(self, name, window=True):
        """A screenshot once the main window (unless told otherwise) is mapped and painted."""
        return self.desktop.screenshot(os.path.join(SHOTS, f"e2e-{name}.png"), self.main if window else None)


class ServiceTestCase(unittest.TestCase):
    """Tests of the client against one service stub for the whole class;
    each test starts with nothing recorded and nothing set up."""

    @classmethod
    def setUpClass(cls):
        cls.service = ServiceStub(TLS_DIR, HTTPS_PORT)

    @classmethod
    def tearDownClass(cls):
        cls.service.close()

    def setUp(self):
        self.service.recorder.reset()


class ClientTests(ServiceTestCase):

    def test_close_hides_and_second_launch_restores(self):
        s = ClientSession(self)
        time.sleep(3)  # the automatic update check fails against a 404: it must stay silent
        self.assertIsNone(s.dialog("Ошибка проверки обновлений"))
        s.shot("splash")

        s.go_to_service()
        wait_until(lambda: self.service.recorder.count("/welcome") == 1, what="the welcome page")
        self.assertEqual(s.desktop.opened(), [], "the button must navigate the window, not a browser")

        s.close_window()
        wait_until(lambda: not s.shown(), what="the window to hide")
        time.sleep(1)
        self.assertIsNone(s.client.poll(), "closing the window must not end the program")
        self.assertIsNotNone(s.find_tray_icon())

        second = s.launch()
        self.assertEqual(second.wait(timeout=30), 0)
        wait_until(s.shown, what="the window to come back")

        s.minimize()
        s.close_window()
        wait_until(lambda: not s.shown(), what="the minimized window to hide")
        second = s.launch("--some-flag", "an argument")
        self.assertEqual(second.wait(timeout=30), 0)
        wait_until(s.shown, what="the window to come back restored")
        wait_until(lambda: s.state() == "Normal", what="the window to be restored")
        wait_until(lambda: s.desktop.active_window() == s.main.id, what="the window to get focus")
        s.shot("after-second-launch")

        mains = [w for w in s.desktop.windows() if "quorvane" in w.classes and (w.width, w.height) == (800, 600)]
        self.assertEqual(len(mains), 1, "a second launch must not open a window")
        self.assertEqual(self.service.recorder.count("/welcome"), 1, "hiding and showing must not reload the page")
        self.assertIsNone(s.client.poll())

    def test_store_data_survives_a_restart(self):
        s = ClientSession(self)
        rec = self.service.recorder
        s.go_to_service()
        first = wait_until(lambda: rec.reports_named("welcome-loaded"), what="the first visit")[0]
        self.assertIsNone(first["visitsBefore"])
        s.choose_from_tray_menu(["Up", "Return"])  # Выход
        self.assertEqual(s.client.wait(timeout=30), 0)

        s.client = s.launch()
        s.main = wait_until(s.find_main, what="the main window after the restart")
        wait_until(lambda: s.desktop.viewable(s.main.id), what="the window to show")
        s.go_to_service()
        wait_until(lambda: len(rec.reports_named("welcome-loaded")) == 2, what="the second visit")
        self.assertEqual(rec.reports_named("welcome-loaded")[1]["visitsBefore"], 1)

    def test_tray_icon_and_menu(self):
        s = ClientSession(self)
        s.click_tray(1)
        wait_until(lambda: not s.shown(), what="a left click to hide the window")
        s.click_tray(1)
        wait_until(s.shown, what="a left click to show the window")
        wait_until(lambda: s.desktop.active_window() == s.main.id, what="the window to get focus")

        s.minimize()
        s.click_tray(1)
        wait_until(lambda: not s.shown(), what="a left click to hide a minimized window")
        s.click_tray(1)
        wait_until(lambda: s.shown() and s.state() == "Normal", what="the window to come back restored")

        s.click_tray(3)
        menu = wait_until(s.menu, what="a right click to open the menu")
        s.shot("tray-menu")
        self.assertTrue(s.shown(), "opening the menu must leave the window alone")
        s.desktop.xdotool("key", "Escape")
        wait_until(lambda: not s.desktop.viewable(menu.id), what="the menu to close")

        s.choose_from_tray_menu(["Down", "Down", "Return"])  # Свернуть
        wait_until(lambda: not s.shown(), what="Свернуть to hide the window")
        s.choose_from_tray_menu(["Down", "Return"])  # Показать
        wait_until(s.shown, what="Показать to show the window")

        self.service.recorder.update_manifest = (200, UP_TO_DATE)
        s.choose_from_tray_menu(["Down", "Down", "Down", "Return"])  # Проверить обновления
        notice = wait_until(lambda: s.dialog("Обновления Quorvane"), what="the up-to-date notice")
        s.shot("up-to-date")
        s.desktop.xdotool("windowactivate", "--sync", notice.id)
        s.desktop.xdotool("key", "Return")
        wait_until(lambda: not s.desktop.viewable(notice.id), what="the notice to close")

        s.choose_from_tray_menu(["Up", "Return"])  # Выход
        self.assertEqual(s.client.wait(timeout=30), 0)
        self.assertIsNone(s.find_tray_icon(), "the tray icon must go with the program")

    @unittest.skipUnless(MENU_REFERENCE, "QUORVANE_E2E_MENU_REFERENCE names no reference menu")
    def test_tray_menu_items_say_what_they_do(self):
        """The other tests choose tray items by position; here the labels themselves are checked, pixel for
        pixel, against a Qt menu on the same desktop that says exactly those words."""
        labels = ["Показать", "Свернуть", "Проверить обновления", "Выход"]
        s = ClientSession(self)
        s.click_tray(3)
        tray_menu = wait_until(s.menu, what="the tray menu")
        tray_shot = self._menu_picture(s, tray_menu, "tray-menu-labels")
        s.desktop.xdotool("key", "Escape")
        wait_until(lambda: not s.desktop.viewable(tray_menu.id), what="the tray menu to close")

        def reference_picture(words, name):
            process = s.desktop.spawn([MENU_REFERENCE, "200", "200", *words])
            try:
                menu = wait_until(lambda: s.desktop.find(
                    lambda w: "e2e_menu_reference" in w.classes and w.height > 40 and s.desktop.viewable(w.id)),
                    what="the reference menu")
                return self._menu_picture(s, menu, name)
            finally:
                process.kill()
                process.wait()

        same = reference_picture(labels, "tray-menu-reference")
        self.assertEqual(self._pixels_apart(s, tray_shot, same), 0,
                         f"the tray menu does not say {labels}: compare {tray_shot} with {same}")
        # The comparison sees a single changed word.
        other = reference_picture(labels[:-1] + ["Выйти"], "tray-menu-reference-other")
        self.assertGreater(self._pixels_apart(s, same, other), 0)

    @staticmethod
    def _menu_picture(s, menu, name):
        """The menu's own pixels, with the pointer away from every item."""
        s.desktop.xdotool("mousemove", 1000, 700)
        geometry = s.desktop.settled_geometry(menu.id)
        time.sleep(0.5)
        whole = s.desktop.screenshot(os.path.join(SHOTS, f"e2e-{name}-screen.png"))
        x, y, w, h = geometry
        crop = os.path.join(SHOTS, f"e2e-{name}.png")
        s.desktop.run(["convert", whole, "-crop", f"{w}x{h}+{x}+{y}", "+repage", crop])
        return crop

    @staticmethod
    def _pixels_apart(s, first, second):
        size = lambda path: s.desktop.run(["identify", "-format", "%wx%h", path]).stdout  # noqa: E731
        if size(first) != size(second):
            return float("inf")
        out = s.desktop.run(["compare", "-metric", "AE", first, second, "null:"], check=False)
        return float(out.stderr.split()[0])

    def test_tray_host_that_starts_after_the_client(self):
        s = ClientSession(self, tray_host=False)
        time.sleep(2)  # the client runs a while with nowhere to put its icon
        s.desktop.start_tray_host()
        icon = wait_until(s.find_tray_icon, what="the tray icon once a tray host runs")
        s.desktop.xdotool("mousemove", icon.x + icon.width // 2, icon.y + icon.height // 2)
        s.desktop.xdotool("mousedown", 1)
        time.sleep(1)
        self.assertTrue(s.shown(), "a press alone must not toggle the window: clicks act on release")
        s.desktop.xdotool("mouseup", 1)
        wait_until(lambda: not s.shown(), what="the release to hide the window")

    def test_external_links_and_page_permissions(self):
        s = ClientSession(self)
        rec = self.service.recorder
        s.go_to_service()
        wait_until(lambda: rec.reports_named("welcome-loaded"), what="the welcome page")
        self.assertTrue(rec.reports_named("welcome-loaded")[0]["hooked"])

        def click_page(x, y):
            s.desktop.xdotool("mousemove", "--window", s.main.id, x, y)
            s.desktop.xdotool("click", 1)

        click_page(44, 60)  # the icon inside a marked link with a relative address
        wait_until(lambda: len(s.desktop.opened()) == 1, what="the marked link to open outside")
        click_page(140, 160)  # a marked link with target _blank
        wait_until(lambda: len(s.desktop.opened()) == 2, what="the _blank link to open outside")
        click_page(140, 260)  # data-external="TRUE" is not marked: the window navigates
        results = wait_until(lambda: rec.reports_named("upper-results"), timeout=30, what="the service page")[0]
        reloaded = wait_until(lambda: rec.reports_named("upper-reloaded"), timeout=30, what="the reload")[0]
        other = wait_until(lambda: rec.reports_named("other-results"), timeout=30, what="the other host")[0]
        time.sleep(1)
        s.shot("other-host")

        self.assertEqual(s.desktop.opened(), [
            f"{SERVICE}/docs/guide",
            f"{SERVICE}/blank-target",
            f"{SERVICE}/docs/synthetic",
            f"{SERVICE}/docs/after-reload",
        ])
        self.assertEqual(rec.count("/docs/guide"), 0, "a marked link must not navigate the window")
        self.assertEqual(rec.count("/frame-target"), 1, "links inside a frame are not intercepted")

        refused = lambda name: {"ok": False, "value": f"Command {name} not allowed by ACL"}  # noqa: E731
        self.assertEqual(results["version"], {"ok": True, "value": "0.1.0"})
        self.assertEqual(results["storeSet"], {"ok": True, "value": None})
        self.assertEqual(results["storeGet"], {"ok": True, "value": 42})
        self.assertEqual(results["isVisible"], {"ok": True, "value": True})
        self.assertEqual(results["basename"], {"ok": True, "value": "intro.txt"})
        self.assertEqual(results["event"], {"event": "ping", "payload": 7})
        self.assertEqual(results["menu"], {"ok": False, "value": 'missing argument "kind"'})
        self.assertEqual(results["closeStore"], {"ok": True, "value": None})
        self.assertEqual(results["closeAgain"]["ok"], False)
        self.assertEqual(results["dialog"], refused("plugin:dialog|message"))
        self.assertEqual(results["updater"], refused("plugin:updater|check"))
        self.assertEqual(results["windowClose"], refused("plugin:window|close"))
        self.assertEqual(results["unknown"], refused("no_such_command"))
        self.assertFalse(results["badUrl"]["ok"])
        self.assertFalse(results["missingUrl"]["ok"])
        self.assertEqual(results["confirm"], "Command plugin:dialog|confirm not allowed by ACL")
        self.assertTrue(results["hooked"])
        self.assertFalse(results["noAddressPrevented"], "a marked anchor without an address keeps its default")
        self.assertTrue(reloaded["hooked"])

        self.assertEqual(other["openExternal"], refused("open_external"))
        self.assertEqual(other["version"], refused("plugin:app|version"))
        self.assertEqual(other["storeLoad"], refused("plugin:store|load"))
        self.assertEqual(rec.count("/from-other"), 0)
        self.assertIsNone(s.dialog("an alert must not show"))

    def test_accepted_update_hands_off_to_the_installer(self):
        """The whole road: offer at start-up, accept, download, verify, unpack, start, exit 0."""
        with tempfile.TemporaryDirectory() as work:
            package = os.path.join(work, "Quorvane_0.2.0_x64-setup.zip")
            with zipfile.ZipFile(package, "w") as archive:
                script = zipfile.ZipInfo("setup.exe")
                script.external_attr = 0o100755 << 16
                archive.writestr(script, '#!/bin/sh\nprintf "%s\\n" "$@" > "$HOME/installer-args.txt"\n')
                archive.writestr("readme.txt", "Quorvane 0.2.0")
            signature = minisign_signature(package)
            rec = self.service.recorder
            rec.files["/pkg.zip"] = read(package, "rb")
            rec.update_manifest = (200, manifest_body({"version": "v0.2.0", "notes": "new", "platforms": {
                "windows-x86_64-nsis": {"url": f"{SERVICE}/pkg.zip",
                                        "signature": signature}}}))

        s = ClientSession(self)
        offer = wait_until(lambda: s.dialog("Доступно обновление"), what="the update offer")
        s.shot("update-offer")
        s.desktop.xdotool("windowactivate", "--sync", offer.id)
        s.desktop.xdotool("key", "Return")  # the accept button is the default
        self.assertEqual(s.client.wait(timeout=60), 0)
        args_file = os.path.join(s.desktop.home, "installer-args.txt")
        wait_until(lambda: os.path.exists(args_file) and read(args_file).endswith("/ARGS\n"),
                   what="the installer to record its arguments")
        self.assertEqual(read(args_file).split("\n")[:-1], ["/P", "/R", "/UPDATE", "/ARGS"])
        self.assertEqual(rec.count("/pkg.zip"), 1)
        folders = [d for d in os.listdir(s.desktop.env["TMPDIR"]) if d.startswith("Quorvane-0.2.0-updater-")]
        self.assertEqual(len(folders), 1)
        self.assertRegex(folders[0], r"^Quorvane-0\.2\.0-updater-[A-Za-z0-9]{6}$")


if __name__ == "__main__":
    unittest.main(verbosity=2)
