"""End-to-end: what the client refuses to take from its environment."""
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import Desktop, wait_until  # noqa: E402
from test_client import BINARY, TLS_DIR, ClientSession, ServiceTestCase  # noqa: E402


def listening(port):
    with socket.socket() as probe:
        probe.settimeout(0.2)
        return probe.connect_ex(("127.0.0.1", port)) == 0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class StartupEnvironmentTests(ServiceTestCase):
    def test_no_tls_secrets_reach_a_key_log_file(self):
        """Pages and the update check both speak TLS; neither writes its secrets out."""
        with tempfile.TemporaryDirectory() as work:
            key_log = os.path.join(work, "tls-keys.log")
            os.environ["SSLKEYLOGFILE"] = key_log
            try:
                s = ClientSession(self)
            finally:
                del os.environ["SSLKEYLOGFILE"]
            rec = self.service.recorder
            wait_until(lambda: rec.count("/downloads/desktop/latest.json") >= 1, timeout=60,
                       what="the update check over TLS")
            # A loaded machine may miss the first key press on the splash page.
            for _ in range(3):
                s.go_to_service()
                try:
                    wait_until(lambda: rec.reports_named("welcome-loaded"), timeout=30, what="a service page")
                    break
                except AssertionError:
                    pass
            wait_until(lambda: rec.reports_named("welcome-loaded"), what="a service page over TLS")
            time.sleep(2)
            self.assertFalse(os.path.exists(key_log), "TLS secrets were written to SSLKEYLOGFILE")
            self.assertIsNone(s.client.poll())

    def test_a_display_served_to_the_network_is_refused(self):
        with Desktop(TLS_DIR, tray_host=False) as desktop:
            with open(f"{desktop.home}/client.log", "w") as log:
                for platforms in ("vnc:size=800x600:port={port}", "xcb;VNC:port={port}"):
                    port = free_port()
                    env = {**desktop.env, "QT_QPA_PLATFORM": platforms.format(port=port)}
                    client = subprocess.Popen([BINARY], env=env, stdout=log, stderr=log)
                    desktop.processes.append(client)
                    served = False
                    deadline = time.monotonic() + 30
                    while client.poll() is None and time.monotonic() < deadline:
                        served = served or listening(port)
                        time.sleep(0.05)
                    self.assertFalse(served, f"{platforms}: the window was served to the network")
                    self.assertIsNotNone(client.poll(), f"{platforms}: the client kept running")
                    self.assertNotEqual(client.returncode, 0)
            with open(f"{desktop.home}/client.log") as log:
                self.assertIn("serves the window to the network", log.read())


if __name__ == "__main__":
    unittest.main(verbosity=2)
