"""End-to-end: pages that call the bridge with absurd arguments cannot harm the client."""
import os
import pathlib
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import wait_until  # noqa: E402
from test_client import HTTPS_PORT, ClientSession, ServiceTestCase  # noqa: E402

HOSTILE = pathlib.Path(__file__).resolve().parent / "pages" / "hostile"
OTHER_HOST = f"https://127.0.0.1:{HTTPS_PORT}"


def hostile_page(name, report, next_address=""):
    text = (HOSTILE / f"{name}.html").read_text()
    return text.replace("REPORT_NAME", repr(report)).replace("NEXT", repr(next_address)).encode()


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

        # From a page the table does not admit, nothing is parsed: every call
        # is refused by name, however absurd its arguments.
        refused = lambda name: {"ok": False, "value": f"Command {name} not allowed by ACL"}  # noqa: E731
        self.assertEqual(other["deepPermitted"], refused("plugin:app|version"))
        self.assertEqual(other["deepRefused"], refused("plugin:dialog|message"))
        self.assertEqual(other["notJson"], refused("plugin:app|version"))
        self.assertEqual(other["monitorText"]["value"], "Command plugin:window|monitor_from_point not allowed by ACL")
        self.assertEqual(other["version"], refused("plugin:app|version"))
        self.assertEqual(other["longOpen"], refused("plugin:shell|open"))
        self.assertEqual(s.desktop.opened(), ["mailto:" + "a" * 100000],
                         "the service page's long address opens once, whole; the other host's never")
        self.assertIsNone(s.client.poll())


if __name__ == "__main__":
    unittest.main(verbosity=2)
