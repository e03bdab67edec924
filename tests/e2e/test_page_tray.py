"""End-to-end: a service page makes its own tray icon with a menu, beside the application's."""
import json
import os
import pathlib
import struct
import sys
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from desktop import wait_until  # noqa: E402
from test_client import HTTPS_PORT, ClientSession, ServiceTestCase  # noqa: E402

PAGE = pathlib.Path(__file__).resolve().parent / "pages" / "tray.html"
LIFECYCLE = pathlib.Path(__file__).resolve().parent / "pages" / "lifecycle.html"
OTHER_HOST = f"https://127.0.0.1:{HTTPS_PORT}"


def png(side, colour, ring):
    """A square RGBA PNG: a square of one colour inside a border of another."""
    rows = b""
    for y in range(side):
        rows += b"\0"
        for x in range(side):
            edge = min(x, y, side - 1 - x, side - 1 - y)
            rows += bytes(ring if edge < 5 else colour)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    header = struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def tray_page(next_address):
    icon = list(png(32, (255, 140, 0, 255), (0, 90, 200, 255)))
    text = PAGE.read_text().replace("ICON_BYTES", json.dumps(icon)).replace("NEXT_ADDRESS", repr(next_address))
    return text.encode()


def lifecycle_page(step):
    return LIFECYCLE.read_text().replace("STEP_NAME", repr(step)).encode()


class PageTrayTests(ServiceTestCase):
    def page_icons(self, s):
        """The tray icons the page made: small windows of the client in the tray, but for the application's."""
        return [w for w in s.desktop.windows() if "quorvane" in w.classes and w.width < 100 and w.height < 100
                and w.x > 1000 and s.desktop.viewable(w.id) and w.id != s.tray.id]

    def test_a_navigation_that_never_commits_leaves_the_page_its_icon(self):
        rec = self.service.recorder
        rec.pages["/welcome"] = lifecycle_page("stay")
        rec.no_content.add("/no-content")
        s = ClientSession(self)
        s.go_to_service()
        after = wait_until(lambda: rec.reports_named("after-no-content") or rec.reports_named("lifecycle-failed"),
                           timeout=60, what="the page after its 204 link")[0]
        self.assertNotIn("error", after)
        self.assertEqual(rec.count("/no-content"), 1, "the navigation did start")
        self.assertEqual(after["href"], "/welcome", "the page stayed")
        self.assertEqual(after["byId"], {"ok": True, "value": after["tray"]["value"]["rid"]})
        self.assertEqual(after["tooltip"], {"ok": True, "value": None})
        self.assertEqual([item["id"] for item in after["items"]["value"]], ["ping"])
        icons = wait_until(lambda: self.page_icons(s), what="the page's icon, still there")
        self.assertEqual(len(icons), 1)
        s.shot("page-tray-after-no-content", window=False)
        # And still usable: a click on it reaches the page.
        s.desktop.xdotool("mousemove", icons[0].x + icons[0].width // 2, icons[0].y + icons[0].height // 2)
        s.desktop.xdotool("click", 1)
        clicked = wait_until(lambda: rec.reports_named("tray-clicked"), what="the click to reach the page")[0]
        self.assertEqual((clicked["step"], clicked["detail"]["id"]), ("stay", "stay"))
        self.assertIsNone(s.client.poll())

    def test_what_a_page_makes_while_it_is_replaced_goes_with_it(self):
        rec = self.service.recorder
        rec.pages["/welcome"] = lifecycle_page("leave")
        rec.pages["/lifecycle-next"] = lifecycle_page("next")
        rec.delays["/lifecycle-next"] = 4
        s = ClientSession(self)
        s.go_to_service()
        made = wait_until(lambda: rec.reports_named("made-while-leaving") or rec.reports_named("lifecycle-failed"),
                          timeout=60, what="the page's calls while it leaves")[0]
        self.assertNotIn("error", made)
        self.assertTrue(made["tray"]["ok"], made["tray"])
        self.assertEqual(rec.count("/lifecycle-next"), 1, "they were made after the navigation had started")
        following = wait_until(lambda: rec.reports_named("next-page") or rec.reports_named("lifecycle-failed"),
                               timeout=60, what="the next page")[0]
        self.assertNotIn("error", following)
        self.assertEqual(following["href"], "/lifecycle-next")
        self.assertEqual(following["byId"], {"ok": True, "value": None})
        self.assertEqual(following["reached"], [], "the next page reaches nothing the page before made")
        wait_until(lambda: not self.page_icons(s), what="the icon made while leaving to go")
        time.sleep(1)
        self.assertEqual(self.page_icons(s), [])
        s.shot("page-tray-gone-after-leaving", window=False)
        self.assertEqual(rec.reports_named("tray-clicked"), [])
        self.assertIsNone(s.client.poll())

    def test_a_service_page_makes_uses_and_loses_its_tray_icon(self):
        rec = self.service.recorder
        rec.pages["/welcome"] = tray_page(f"{OTHER_HOST}/tray-other")
        rec.pages["/tray-other"] = tray_page("")
        s = ClientSession(self)
        main_icon = s.tray
        desk = s.desktop

        def tray_icons():
            return [w for w in desk.windows() if "quorvane" in w.classes and w.width < 100 and w.height < 100
                    and w.x > 1000 and desk.viewable(w.id)]

        def page_icon():
            return next((w for w in tray_icons() if w.id != main_icon.id), None)

        s.go_to_service()
        made = wait_until(lambda: rec.reports_named("tray-made") or rec.reports_named("tray-page-failed"),
                          timeout=60, what="the page's tray icon")[0]
        self.assertNotIn("error", made)
        icon = wait_until(page_icon, what="the second tray icon to show")
        time.sleep(1)
        s.shot("page-tray")

        refused_app = "the tray icon main-tray belongs to the application"
        self.assertTrue(made["icon"]["ok"], made["icon"])
        self.assertEqual(made["iconSize"], {"ok": True, "value": {"width": 32, "height": 32}})
        self.assertEqual(made["badImage"], {"ok": False, "value": "the bytes are not a PNG, ICO or JPEG image"})
        self.assertEqual([item["id"] for item in made["menuItems"]["value"]], ["resume", "progress"])
        self.assertEqual(made["tray"]["value"]["id"], "lessons")
        self.assertEqual(made["byId"], {"ok": True, "value": made["tray"]["value"]["rid"]})
        self.assertEqual(made["mainById"], {"ok": True, "value": None})
        self.assertEqual(made["removeMain"], {"ok": False, "value": refused_app})
        self.assertEqual(made["newMain"], {"ok": False, "value": refused_app})
        self.assertEqual(made["appMenu"],
                         {"ok": False, "value": "plugin:menu|set_as_app_menu is not available on this platform"})
        self.assertIn(made["theme"]["value"], ("light", "dark"))
        self.assertEqual(made["bundleType"], {"ok": True, "value": "nsis"})
        self.assertTrue(made["listener"]["ok"])
        self.assertFalse(made["badListener"]["ok"])
        self.assertEqual(len(tray_icons()), 2)

        def click(window, button):
            desk.xdotool("mousemove", window.x + window.width // 2, window.y + window.height // 2)
            desk.xdotool("click", button)

        def page_menu():
            return desk.find(lambda w: "quorvane" in w.classes and w.id not in (s.main.id, icon.id, main_icon.id)
                             and w.height > 40 and w.width < 400 and desk.viewable(w.id))

        # A right click opens the page's menu; its first item reaches the page.
        click(icon, 3)
        menu = wait_until(page_menu, what="the page's tray menu")
        s.shot("page-tray-menu")
        desk.xdotool("key", "Down", "Return")
        chosen = wait_until(lambda: rec.reports_named("menu-chosen"), what="the menu event")[0]
        self.assertEqual(chosen["detail"]["id"], "resume")
        wait_until(lambda: not desk.viewable(menu.id), what="the menu to close")
        clicks = rec.reports_named("tray-clicked")
        self.assertTrue(any(c["detail"]["button"] == "Right" and c["detail"]["id"] == "lessons" for c in clicks))
        self.assertTrue(s.shown(), "the page's icon leaves the main window alone")

        # A left click opens it too; the second item makes the page remove its icon.
        click(icon, 1)
        wait_until(page_menu, what="the menu on a left click")
        desk.xdotool("key", "Down", "Down", "Return")
        removed = wait_until(lambda: rec.reports_named("tray-removed"), what="the page to remove its icon")[0]
        self.assertEqual(removed["removed"], {"ok": True, "value": None})
        self.assertEqual(removed["afterRemove"], {"ok": True, "value": None})
        self.assertTrue(removed["second"]["ok"])
        self.assertTrue(s.shown(), "a left click on the page's icon does not toggle the main window")

        # The page goes to a host without permissions: its remaining icon goes with it.
        other = wait_until(lambda: rec.reports_named("tray-other-results"), timeout=60, what="the other host")[0]
        wait_until(lambda: [w.id for w in tray_icons()] == [main_icon.id], what="only the main tray icon to remain")
        s.shot("page-tray-gone")
        for name, result in other.items():
            if name == "name":
                continue
            self.assertEqual(result, {"ok": False, "value": f"Command {name} not allowed by ACL"}, name)
        self.assertEqual(len(other) - 1, 43)

        # The application's own tray icon still works.
        s.click_tray(1)
        wait_until(lambda: not s.shown(), what="the main tray icon to hide the window")
        self.assertIsNone(s.client.poll())


if __name__ == "__main__":
    unittest.main(verbosity=2)
