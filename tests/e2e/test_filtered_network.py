"""End-to-end, on a network that filters: a resolver that answers the
service's HTTPS record late still brings Encrypted Client Hello, and every
navigation to a service that never answers ends on the client's own page
within the product's own bound, again after «Повторить» and again by itself,
with the window saying meanwhile that it connects.

The client is built like the product (a page that has not answered is given
up after 40 seconds, a failed page retried after 30), with a service host that
only the tests' resolver knows. One client serves every case, in order: each
case starts from the page the one before left.
"""
import os
import queue
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import wait_until  # noqa: E402
from ech_service import EchServer  # noqa: E402
from doh_server import DohServer, https_owner, https_record_with_ech  # noqa: E402
from private_resolver import PlainDnsWatch, PrivateResolverSession  # noqa: E402
from stalled_services import DroppedConnections, HandshakeThenSilence, SilentService  # noqa: E402
from test_client import HTTPS_PORT, TLS_DIR  # noqa: E402

SERVICE_NAME = os.environ["QUORVANE_E2E_SERVICE_NAME"]
DOH_PORT = int(os.environ["QUORVANE_E2E_DOH_PORT"])
PUBLIC_NAME = "ech-public.test"
NAVIGATION_TIMEOUT_SECONDS = 40
FIRST_RETRY_SECONDS = 30
# How late the resolver answers the HTTPS record: far more than the engine's
# default wait for it (a fifth of the address lookup, at most 50 ms).
LATE_RECORD_SECONDS = 0.3
# Slack for a loaded machine on top of the bound, before a wait counts as
# never ending.
SLACK_SECONDS = 20
SERVICE_CAUSE = "Сервис Quorvane сейчас не отвечает."
RETRIES_BY_ITSELF = "Страница повторит попытку сама."


class FilteredNetworkTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.watch = PlainDnsWatch()
        cls.addClassCleanup(cls.watch.close)
        cls.folder = tempfile.TemporaryDirectory()
        cls.addClassCleanup(cls.folder.cleanup)
        cls.ech = EchServer(HTTPS_PORT, TLS_DIR, PUBLIC_NAME, cls.folder.name)
        cls.addClassCleanup(cls.ech.close)
        # A one-second life for every answer: each case's lookups are fresh.
        cls.doh = DohServer(TLS_DIR, DOH_PORT, {SERVICE_NAME: "127.0.0.1"},
                            {SERVICE_NAME: https_record_with_ech(SERVICE_NAME, cls.ech.config_list)}, ttl=1)
        cls.addClassCleanup(cls.doh.close)

        class ClassScope:
            addCleanup = cls.addClassCleanup
        cls.session = PrivateResolverSession(ClassScope, cls.watch)
        cls.ech_case_ran = False

    def test_1_a_late_https_record_still_brings_ech(self):
        self.doh.https_delay = LATE_RECORD_SECONDS
        self.session.go_to_service()
        try:
            request = self.ech.next_request(timeout=60)
        except queue.Empty:
            self.session.shot("filtered-ech-last-seen")
            raise AssertionError("the service page was never asked for") from None
        self.session.shot("filtered-ech-service-page")
        self.assertEqual(request["path"], "/welcome")
        self.assertTrue(request["ech"], f"the page went out without ECH: {request}")
        self.assertEqual(request["server_name"], SERVICE_NAME)
        self.assertEqual(request["outer_name"], PUBLIC_NAME, "the clear hello named more than the public name")
        with self.doh.lock:
            https_questions = [name for name, kind in self.doh.questions
                               if kind == "HTTPS" and https_owner(name) == SERVICE_NAME]
        self.assertTrue(https_questions, "the HTTPS record was never asked for")
        self.assertEqual(self.watch.seen(), [], "names went out in plain DNS")
        type(self).ech_case_ran = True

    def assert_ends_on_our_page(self, started, what):
        """The navigation begun at `started` shows that it connects while it
        waits, and ends on our page with the service's cause."""
        s = self.session
        wait_until(s.connecting_shown, timeout=15, interval=0.5, what=f"{what}: the connecting notice")
        wait_until(lambda: not s.connecting_shown(), timeout=NAVIGATION_TIMEOUT_SECONDS + SLACK_SECONDS,
                   interval=1.0, what=f"{what}: the navigation to end")
        ended_after = time.monotonic() - started
        text = s.wait_for_text(SERVICE_CAUSE, 15, f"{what}: our page")
        self.assertIn(RETRIES_BY_ITSELF, text)
        self.assertIn(SERVICE_NAME, text)
        print(f"{what}: ended after {ended_after:.1f} s", file=sys.stderr)
        return ended_after

    def test_2_every_stalled_navigation_ends_on_our_page(self):
        if not self.ech_case_ran:
            self.skipTest("the case before it left no service page to start from")
        self.ech.close()
        self.doh.https_records.clear()
        time.sleep(2)  # the answers cached with the ECH key have expired
        s = self.session
        kinds = [
            ("accepted and silent", lambda: SilentService(HTTPS_PORT)),
            ("handshake and no answer", lambda: HandshakeThenSilence(HTTPS_PORT, TLS_DIR)),
            ("packets dropped", lambda: DroppedConnections(HTTPS_PORT)),
        ]
        for index, (what, make) in enumerate(kinds):
            with self.subTest(what):
                stalled = make()
                try:
                    # The link on the service page first, «Повторить» on ours after.
                    s.follow_link(1)
                    started = time.monotonic()
                    if index == 0:
                        wait_until(s.connecting_shown, timeout=15, interval=0.5, what="the connecting notice")
                        s.shot("filtered-connecting")
                    self.assert_ends_on_our_page(started, what)
                    if index == 0:
                        s.keep_shot("filtered-service-page-given-up")
                        # Nobody clicks: the page retries by itself, and that
                        # ends on our page again.
                        wait_until(s.connecting_shown, timeout=FIRST_RETRY_SECONDS + SLACK_SECONDS, interval=1.0,
                                   what="the page to retry by itself")
                        self.assert_ends_on_our_page(time.monotonic(), f"{what}, retried by itself")
                    s.retry()
                    self.assert_ends_on_our_page(time.monotonic(), f"{what}, after «Повторить»")
                    if isinstance(stalled, HandshakeThenSilence):
                        self.assertGreater(stalled.completed_handshakes(), 0, "no handshake completed")
                    elif isinstance(stalled, SilentService):
                        self.assertGreater(stalled.accepted(), 0, "the client never reached the service")
                finally:
                    stalled.close()
        self.assertEqual(self.watch.seen(), [], "names went out in plain DNS")


if __name__ == "__main__":
    unittest.main(verbosity=2)
