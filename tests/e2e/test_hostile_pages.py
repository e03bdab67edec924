"""End-to-end: pages that call the bridge with absurd arguments cannot harm the client."""
import os
import pathlib
import struct
import sys
import threading
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from desktop import wait_until  # noqa: E402
from test_client import HTTPS_PORT, ClientSession, ServiceTestCase  # noqa: E402

HOSTILE = pathlib.Path(__file__).resolve().parent / "pages" / "hostile"
OTHER_HOST = f"https://127.0.0.1:{HTTPS_PORT}"


MIB = 1024 * 1024


def hostile_page(name, report, next_address=""):
    text = (HOSTILE / f"{name}.html").read_text()
    return text.replace("REPORT_NAME", repr(report)).replace("NEXT", repr(next_address)).encode()


def big_png(side=1024):
    """A side × side RGBA PNG of one colour: a few kilobytes that decode to four mebibytes."""
    rows = (b"\0" + bytes((30, 120, 200, 255)) * side) * side
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    header = struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise KeyError(field)


class PeakMemory:
    """Watches a process's resident memory from a baseline; ends the process
    once it grows past the ceiling, so a client that would allocate without
    end fails the test instead of exhausting the machine."""

    def __init__(self, process, ceiling):
        self.process = process
        self.ceiling = ceiling
        self.base = status_kib(process.pid, "VmRSS") * 1024
        self.peak = self.base
        self.ended = False
        # Resets the kernel's own high-water mark, which sees peaks between samples.
        try:
            with open(f"/proc/{process.pid}/clear_refs", "w") as f:
                f.write("5")
            self.high_water_mark = True
        except OSError:
            self.high_water_mark = False
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self._watch, daemon=True)
        self.thread.start()

    def _watch(self):
        while not self.stopped.wait(0.01):
            try:
                self.peak = max(self.peak, status_kib(self.process.pid, "VmRSS") * 1024)
            except (OSError, KeyError):
                return
            if self.peak - self.base >= self.ceiling:
                self.ended = True
                self.process.kill()
                return

    def growth(self):
        self.stopped.set()
        self.thread.join()
        if self.high_water_mark and not self.ended:
            try:
                self.peak = max(self.peak, status_kib(self.process.pid, "VmHWM") * 1024)
            except (OSError, KeyError):
                pass
        return self.peak - self.base


class HostilePageTests(ServiceTestCase):
    def test_absurd_arguments_get_errors_and_the_client_lives(self):
        rec = self.service.recorder
        rec.pages["/welcome"] = hostile_page("calls", "service-results", f"{OTHER_HOST}/hostile-other")
        rec.pages["/hostile-other"] = hostile_page("calls", "other-results")
        s = ClientSession(self)
        s.go_to_service()
        service = wait_until(lambda: rec.reports_named("service-results"), timeout=60, what="the service page")[0]
        other = wait_until(lambda: rec.reports_named("other-results"), timeout=60, what="the other host")[0]
        time.sleep(0.5)
        s.shot("hostile-other-host")
        self.assertIsNone(s.client.poll(), "no page call may end the client")

        too_deep = {"ok": False, "value": "arguments are nested too deeply: more than 128 levels"}
        self.assertEqual(service["deepPermitted"], too_deep)
        self.assertEqual(service["deepRefused"],
                         {"ok": False, "value": "Command plugin:dialog|message not allowed by ACL"})
        self.assertEqual(service["deepStoreLoad"], too_deep)
        self.assertEqual(service["notJson"], {"ok": False, "value": "arguments are not valid JSON"})
        self.assertEqual(service["monitorText"],
                         {"ok": False, "value": 'argument "x" must be a whole number from -1000000 to 1000000'})
        self.assertEqual(service["monitorMissing"], {"ok": False, "value": 'missing argument "x"'})
        self.assertFalse(service["monitorHuge"]["ok"])
        self.assertTrue(service["monitorGood"]["ok"])
        self.assertEqual(service["emitBadEvent"], {"ok": False, "value": 'argument "event" must be a string'})
        self.assertEqual(service["closeText"]["ok"], False)
        self.assertEqual(service["storeLoadArray"], {"ok": False, "value": "arguments must be an object"})
        self.assertEqual(service["versionBefore"], {"ok": True, "value": "0.1.0"})
        self.assertEqual(service["deep120"], {"ok": True, "value": None})
        # A long address inside the open scope reaches the desktop's handler whole.
        self.assertEqual(service["longOpen"], {"ok": True, "value": None})
        self.assertFalse(service["openExternalBadPort"]["ok"])
        self.assertEqual(service["version"], {"ok": True, "value": "0.1.0"})
        self.assertEqual(service["otherDocument"],
                         {"ok": False, "value": "the page that made this call has been replaced"})

        # Every granted operation of the shell's own groups reaches its
        # handler: none is unknown, and only those that exist elsewhere refuse.
        shell_operations = service["shellOperations"]
        self.assertEqual(len(shell_operations), 46)
        elsewhere = {
            "webview|internal_toggle_devtools": "developer tools are not available in this application",
            "window|activity_name": "activity_name exists only on mobile systems",
            "window|scene_identifier": "scene_identifier exists only on mobile systems",
        }
        for name, answer in shell_operations.items():
            with self.subTest(operation=name):
                if name in elsewhere:
                    self.assertEqual(answer, {"ok": False, "value": elsewhere[name]})
                else:
                    self.assertTrue(answer["ok"], answer)
        self.assertEqual(shell_operations["app|name"]["value"], "Quorvane")
        self.assertEqual(shell_operations["app|identifier"]["value"], "ru.quorvane.desktop")
        self.assertEqual(shell_operations["app|supports_multiple_windows"]["value"], False)
        self.assertEqual(shell_operations["app|remove_listener"]["value"], None)
        self.assertIn("main", shell_operations["window|get_all_windows"]["value"])
        self.assertEqual(shell_operations["webview|get_all_webviews"]["value"],
                         shell_operations["window|get_all_windows"]["value"])
        self.assertEqual(shell_operations["webview|webview_size"]["value"],
                         shell_operations["window|inner_size"]["value"])
        self.assertEqual(set(shell_operations["window|outer_size"]["value"]), {"width", "height"})
        self.assertEqual(shell_operations["window|is_visible"]["value"], True)

        # From a page the table does not admit, nothing is parsed: every call
        # is refused by name, however absurd its arguments.
        refused = lambda name: {"ok": False, "value": f"Command {name} not allowed by ACL"}  # noqa: E731
        for name, answer in other["shellOperations"].items():
            self.assertEqual(answer, refused("plugin:" + name))
        self.assertEqual(other["deepPermitted"], refused("plugin:app|version"))
        self.assertEqual(other["deepRefused"], refused("plugin:dialog|message"))
        self.assertEqual(other["notJson"], refused("plugin:app|version"))
        self.assertEqual(other["monitorText"]["value"], "Command plugin:window|monitor_from_point not allowed by ACL")
        self.assertEqual(other["version"], refused("plugin:app|version"))
        self.assertEqual(other["otherDocument"], refused("plugin:app|version"))
        self.assertEqual(other["longOpen"], refused("plugin:shell|open"))
        self.assertEqual(s.desktop.opened(), ["mailto:" + "a" * 100000],
                         "the service page's long address opens once, whole; the other host's never")
        self.assertIsNone(s.client.poll())


    def test_page_made_menus_and_pictures_stay_within_a_bounded_memory(self):
        rec = self.service.recorder
        rec.pages["/welcome"] = (HOSTILE / "memory.html").read_text().replace(
            "BIG_PICTURE", str(list(big_png()))).encode()
        s = ClientSession(self)
        s.go_to_service()
        wait_until(lambda: rec.reports_named("memory-ready"), timeout=60, what="the memory page")
        time.sleep(2)
        watch = PeakMemory(s.client, 256 * MIB)
        rec.files["/go"] = b"go"
        done = wait_until(lambda: rec.reports_named("memory-done") or rec.reports_named("memory-failed")
                          or watch.ended or s.client.poll() is not None,
                          timeout=300, interval=0.5, what="the page's sequences")
        growth = watch.growth()
        self.assertFalse(watch.ended, f"the client grew past {growth // MIB} MiB and was ended")
        self.assertIsNone(s.client.poll(), "the client lives")
        self.assertLess(growth, 256 * MIB, f"peak growth {growth // MIB} MiB")
        report = done[0]
        self.assertNotIn("error", report)
        self.assertEqual(report["picture"]["width"], 1024)
        self.assertEqual(report["filled"], 9 * 199, "about 1800 items show the one picture")
        self.assertEqual(report["firstPopup"], {"ok": True, "value": None})
        self.assertEqual(report["popupFailures"], 0)
        self.assertIn("64 MiB of pictures", report["refusal"] or "")
        self.assertEqual(report["pictures"], 15, "closing an image that an item shows frees none of the budget")
        self.assertEqual(report["lastPopup"], {"ok": True, "value": None})
        # The window still answers: the page's call went through the event loop.
        self.assertEqual(report["version"], {"ok": True, "value": "0.1.0"})
        menus = [w for w in s.desktop.windows() if "quorvane" in w.classes and w.id != s.main.id
                 and w.height > 60 and s.desktop.viewable(w.id)]
        self.assertLessEqual(len(menus), 2, "one page menu open, with at most one submenu of it")
        s.shot("hostile-memory", window=False)


if __name__ == "__main__":
    unittest.main(verbosity=2)
