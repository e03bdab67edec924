"""End-to-end: the client resolves names only through its DNS-over-HTTPS
resolver, for its pages and for its updates, and never falls back.

The client is built with a service host whose name only the tests' resolver
knows, and runs where /etc/resolv.conf names a loopback address on which a
trap records any plain DNS that arrives (as root; otherwise nothing listens
there and a leaked lookup simply fails).
"""
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import wait_until  # noqa: E402
from doh_server import DohServer, PlainDnsTrap  # noqa: E402
from test_client import BINARY, HTTPS_PORT, TLS_DIR, ClientSession, ServiceTestCase  # noqa: E402

SERVICE_NAME = os.environ["QUORVANE_E2E_SERVICE_NAME"]
DOH_PORT = int(os.environ["QUORVANE_E2E_DOH_PORT"])
TRAP_ADDRESS = "127.83.0.53"
UPDATE_PATH = "/downloads/desktop/latest.json"


class PrivateResolverSession(ClientSession):
    """A client whose system resolver is the trap."""

    def __init__(self, test, resolv_conf):
        self.resolv_conf = resolv_conf
        super().__init__(test)

    def launch(self, *args):
        return self.desktop.spawn(
            self.desktop.with_test_ca_trusted([BINARY, *args], also=[(self.resolv_conf, "/etc/resolv.conf")]),
            stdout=self.log, stderr=self.log)


class SecureDnsTests(ServiceTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.trap = PlainDnsTrap(TRAP_ADDRESS) if os.geteuid() == 0 else None
        cls.folder = tempfile.TemporaryDirectory()
        cls.resolv_conf = os.path.join(cls.folder.name, "resolv.conf")
        with open(cls.resolv_conf, "w") as f:
            f.write(f"nameserver {TRAP_ADDRESS}\noptions timeout:1 attempts:1\n")

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        if cls.trap:
            cls.trap.close()
        cls.folder.cleanup()

    def setUp(self):
        super().setUp()
        if self.trap:
            with self.trap.lock:
                self.trap.arrivals.clear()

    def assert_no_plain_dns(self):
        if self.trap:
            self.assertEqual(self.trap.seen(), [], "names went out in plain DNS")

    def hosts_asked(self, path):
        with self.service.recorder.lock:
            return [host for host, p in self.service.recorder.requests if p == path]

    def test_pages_and_updates_resolve_through_the_resolver_only(self):
        doh = DohServer(TLS_DIR, DOH_PORT, {SERVICE_NAME: "127.0.0.1"})
        self.addCleanup(doh.close)
        s = PrivateResolverSession(self, self.resolv_conf)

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
        s = PrivateResolverSession(self, self.resolv_conf)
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
