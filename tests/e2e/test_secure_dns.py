"""End-to-end: the client resolves names only through its DNS-over-HTTPS
resolver, for its pages and for its updates, and never falls back.

The client is built with a service host whose name only the tests' resolver
knows, and runs where a trap records any plain DNS (see private_resolver).
"""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import wait_until  # noqa: E402
from doh_server import DohServer  # noqa: E402
from private_resolver import PlainDnsWatch, PrivateResolverSession  # noqa: E402
from test_client import HTTPS_PORT, TLS_DIR, ServiceTestCase  # noqa: E402

SERVICE_NAME = os.environ["QUORVANE_E2E_SERVICE_NAME"]
DOH_PORT = int(os.environ["QUORVANE_E2E_DOH_PORT"])
UPDATE_PATH = "/downloads/desktop/latest.json"


class SecureDnsTests(ServiceTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.watch = PlainDnsWatch()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.watch.close()

    def setUp(self):
        super().setUp()
        self.watch.forget()

    def assert_no_plain_dns(self):
        self.assertEqual(self.watch.seen(), [], "names went out in plain DNS")

    def hosts_asked(self, path):
        with self.service.recorder.lock:
            return [host for host, p in self.service.recorder.requests if p == path]

    def test_pages_and_updates_resolve_through_the_resolver_only(self):
        doh = DohServer(TLS_DIR, DOH_PORT, {SERVICE_NAME: "127.0.0.1"})
        self.addCleanup(doh.close)
        s = PrivateResolverSession(self, self.watch)

        # The automatic check at start-up reaches the endpoint by its name.
        wait_until(lambda: self.hosts_asked(UPDATE_PATH), timeout=30, what="the update check")
        s.go_to_service()
        wait_until(lambda: self.service.recorder.reports_named("welcome-loaded"), timeout=30,
                   what="the service page")
        time.sleep(1)
        s.shot("secure-dns-service-page")

        service_host = f"{SERVICE_NAME}:{HTTPS_PORT}"
        self.assertEqual(self.hosts_asked("/welcome"), [service_host])
        self.assertEqual(self.hosts_asked(UPDATE_PATH), [service_host])
        self.assertIn("A", doh.asked(SERVICE_NAME), "the resolver was not asked for the service host")
        self.assert_no_plain_dns()

    def test_without_the_resolver_nothing_resolves_and_nothing_falls_back(self):
        s = PrivateResolverSession(self, self.watch)
        s.go_to_service()
        s.choose_from_tray_menu(["Down", "Down", "Down", "Return"])  # Проверить обновления
        failure = wait_until(lambda: s.dialog("Ошибка проверки обновлений"), timeout=30,
                             what="the manual check to fail")
        time.sleep(3)  # ample for a page that had resolved to ask the service
        s.shot("secure-dns-unreachable-resolver")

        self.assertEqual(self.service.recorder.requests, [], "something reached the service")
        self.assert_no_plain_dns()
        s.desktop.xdotool("windowactivate", "--sync", failure.id)
        s.desktop.xdotool("key", "Return")
        self.assertIsNone(s.client.poll(), "the client must keep running")


if __name__ == "__main__":
    unittest.main(verbosity=2)
