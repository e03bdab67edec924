"""End-to-end: when the service cannot be reached the window shows the
client's own Russian page, with the cause, a way back to the splash page and a
way forward; two resolvers keep pages and updates working when the first one
is dead, and nothing ever goes out in plain DNS.

The client is built with a service host that only the tests' resolvers know,
two resolvers on local ports that the tests start and stop, its failed page
retried after 15 seconds first, and a page that has not answered given up
after 10 seconds. It runs where /etc/resolv.conf names a
loopback address on which a trap records any plain DNS (as root).

What a page shows is read the way a user would: select all, copy, and read
the clipboard; text the page hides is not copied.
"""
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import wait_until  # noqa: E402
from doh_server import DohServer  # noqa: E402
from private_resolver import PlainDnsWatch, PrivateResolverSession  # noqa: E402
from service_stub import ServiceStub, manifest_body  # noqa: E402
from stalled_services import SilentService  # noqa: E402
from test_client import HTTPS_PORT, SHOTS, TLS_DIR, UP_TO_DATE, signed_package  # noqa: E402

SERVICE_NAME = os.environ["QUORVANE_E2E_SERVICE_NAME"]
FIRST_RESOLVER_PORT, SECOND_RESOLVER_PORT = (int(p) for p in os.environ["QUORVANE_E2E_DOH_PORTS"].split(","))
UPDATE_PATH = "/downloads/desktop/latest.json"
FIRST_RETRY_SECONDS = 15
NAVIGATION_TIMEOUT_SECONDS = 10
# What the page binds with a no-break space reads as a plain space here.
NBSP = " "

SPLASH = "Добро пожаловать!"
CAUSES = {
    "service": f"Сервис Quorvane сейчас не{NBSP}отвечает.",
    "resolver": f"Не{NBSP}получается найти адрес сервиса Quorvane.",
    "certificate": f"Сертификат сервиса не{NBSP}прошёл проверку.",
}
HINTS = {
    "service": "Скорее всего, это ненадолго.",
    "resolver": f"Отключите VPN, если он включён, или{NBSP}подключитесь к{NBSP}другой сети.",
    "certificate": f"Проверьте дату и{NBSP}время на{NBSP}компьютере",
}


SLOW_PAGE_TEXT = "The page came at once; one of its pictures never ends."
SLOW_PAGE = f"""<!doctype html><html><head><meta charset="utf-8"><title>Slow</title></head>
<body><p>{SLOW_PAGE_TEXT}</p><img src="/never-ends.png" alt=""></body></html>""".encode()


def untrusted_tls_dir(folder):
    """A self-signed certificate for the service name: from no CA the client knows."""
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", f"{folder}/server-key.pem", "-out", f"{folder}/server.pem",
                    "-days", "30", "-subj", f"/CN={SERVICE_NAME}",
                    "-addext", f"subjectAltName=DNS:{SERVICE_NAME},IP:127.0.0.1"],
                   check=True, capture_output=True)
    return folder


class UnreachableTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.watch = PlainDnsWatch()
        cls.folder = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.watch.close()
        cls.folder.cleanup()

    def setUp(self):
        self.watch.forget()
        self.addCleanup(self.assert_no_plain_dns)

    def assert_no_plain_dns(self):
        self.assertEqual(self.watch.seen(), [], "names went out in plain DNS")

    def start(self, server):
        self.addCleanup(server.close)
        return server

    def resolver(self, port):
        return self.start(DohServer(TLS_DIR, port, {SERVICE_NAME: "127.0.0.1"}))

    def service(self, tls_dir=TLS_DIR):
        return self.start(ServiceStub(tls_dir, HTTPS_PORT))

    def both_resolvers(self):
        self.resolver(FIRST_RESOLVER_PORT)
        self.resolver(SECOND_RESOLVER_PORT)

    def assert_cause_shown(self, text, cause):
        self.assertIn(CAUSES[cause], text)
        self.assertIn(HINTS[cause], text)
        for other, sentence in CAUSES.items():
            if other != cause:
                self.assertNotIn(sentence, text, "another cause's sentence shows too")
        self.assertIn(SERVICE_NAME, text, "the failed host is not named")
        self.assertNotIn(f"{SERVICE_NAME}:{HTTPS_PORT}", text, "more than the host is shown")
        self.assertIn("Повторить", text)
        self.assertIn("На главную", text)
        self.assertNotIn("ERR_", text, "the engine's own error page shows")

    def test_refused_shows_the_page_home_leads_back_and_the_retry_brings_the_service(self):
        self.both_resolvers()
        s = PrivateResolverSession(self, self.watch)
        s.go_to_service()
        text = s.wait_for_text(CAUSES["service"], 60, "the page for a refused connection")
        self.assert_cause_shown(text, "service")
        s.keep_shot("unreachable-refused")

        s.home()
        s.wait_for_text(SPLASH, 30, "На главную to lead to the splash page")
        s.shot("unreachable-home")

        s.go_to_service()
        s.wait_for_text(CAUSES["service"], 60, "the page again")
        service = self.service()
        # No click: the page retries by itself.
        wait_until(lambda: service.recorder.reports_named("welcome-loaded"), timeout=FIRST_RETRY_SECONDS + 30,
                   what="the automatic retry to bring the service page")
        self.assertEqual(service.recorder.count("/welcome"), 1)

    def test_retry_succeeds_once_the_service_answers(self):
        self.both_resolvers()
        s = PrivateResolverSession(self, self.watch)
        s.go_to_service()
        text = s.wait_for_text(CAUSES["service"], 60, "the page for a refused connection")
        shown_at = time.monotonic()
        self.assert_cause_shown(text, "service")

        service = self.service()
        s.retry()
        wait_until(lambda: service.recorder.reports_named("welcome-loaded"), timeout=30,
                   what="Повторить to bring the service page")
        # The automatic retry comes 15 seconds after the failure at the
        # earliest; this came from the click.
        self.assertLess(time.monotonic() - shown_at, FIRST_RETRY_SECONDS - 2,
                        "the page came back only with the automatic retry")

    def test_enter_retries_also_on_the_page_that_a_failed_retry_brought(self):
        self.both_resolvers()
        s = PrivateResolverSession(self, self.watch)
        s.go_to_service()
        s.wait_for_text(CAUSES["service"], 60, "the page for a refused connection")
        s.retry()  # refused again: our page anew, with nothing clicked on it since
        time.sleep(3)
        retried_at = time.monotonic()
        service = self.service()
        # Only Enter, with no click and no Tab: «Повторить» must hold the focus.
        s.desktop.xdotool("windowactivate", "--sync", s.main.id)
        s.desktop.xdotool("key", "Return")
        wait_until(lambda: service.recorder.reports_named("welcome-loaded"), timeout=30,
                   what="Enter on the page after a failed retry to bring the service page")
        self.assertLess(time.monotonic() - retried_at, FIRST_RETRY_SECONDS - 2,
                        "the page came back only with the automatic retry")

    def test_a_service_that_never_answers_is_given_up_and_retried(self):
        self.both_resolvers()
        silent = self.start(SilentService(HTTPS_PORT))
        s = PrivateResolverSession(self, self.watch)
        s.go_to_service()
        clicked = time.monotonic()
        text = s.wait_for_text(CAUSES["service"], NAVIGATION_TIMEOUT_SECONDS + 30,
                               "the page for a service that never answers")
        self.assertGreaterEqual(time.monotonic() - clicked, NAVIGATION_TIMEOUT_SECONDS - 2,
                                "given up before the bound")
        self.assertGreater(silent.accepted(), 0, "the client never reached the silent service")
        self.assert_cause_shown(text, "service")
        s.keep_shot("unreachable-no-answer")

        # Повторить while the service still says nothing: that is given up
        # after the bound too.
        s.retry()
        time.sleep(NAVIGATION_TIMEOUT_SECONDS + 3)
        self.assert_cause_shown(s.page_text(), "service")

        # The service is back and answers even the connections it left
        # hanging: a navigation still waiting on one would now get its page.
        # None does, until Повторить.
        silent.stop_listening()
        service = self.service()
        silent.hand_over(service)
        time.sleep(3)
        self.assertEqual(service.recorder.count("/welcome"), 0, "a navigation given up was still waiting")
        s.retry()
        wait_until(lambda: service.recorder.reports_named("welcome-loaded"), timeout=30,
                   what="Повторить to bring the service page once it answers")

    def test_a_page_that_answered_is_kept_however_long_it_loads(self):
        self.both_resolvers()
        service = self.service()
        service.recorder.pages["/welcome"] = SLOW_PAGE
        service.recorder.stalled.add("/never-ends.png")
        s = PrivateResolverSession(self, self.watch)
        s.go_to_service()
        clicked = time.monotonic()
        s.wait_for_text(SLOW_PAGE_TEXT, 30, "the slow service page")
        time.sleep(max(0.0, NAVIGATION_TIMEOUT_SECONDS + 3 - (time.monotonic() - clicked)))
        self.assertEqual(service.recorder.count("/never-ends.png"), 1, "the picture is not pending")
        text = s.page_text()
        self.assertIn(SLOW_PAGE_TEXT, text, "the page that answered was replaced")
        self.assertNotIn(CAUSES["service"], text)
        self.assertEqual(service.recorder.count("/welcome"), 1, "the page was loaded again")

    def test_unknown_certificate_authority_is_never_passed(self):
        self.both_resolvers()
        untrusted = self.service(untrusted_tls_dir(tempfile.mkdtemp(dir=self.folder.name)))
        s = PrivateResolverSession(self, self.watch)
        s.go_to_service()
        text = s.wait_for_text(CAUSES["certificate"], 60, "the page for an unknown certificate authority")
        self.assert_cause_shown(text, "certificate")
        s.keep_shot("unreachable-certificate")

        s.retry()
        time.sleep(3)
        self.assert_cause_shown(s.wait_for_text(CAUSES["certificate"], 30, "the page after Повторить"),
                                "certificate")
        self.assertEqual(untrusted.recorder.requests, [], "a request went over the untrusted connection")

        untrusted.close()
        service = self.service()
        wait_until(lambda: service.recorder.reports_named("welcome-loaded"), timeout=3 * FIRST_RETRY_SECONDS + 30,
                   what="the automatic retry to bring the service page")

    def test_without_a_resolver_the_page_names_it_and_the_update_check_fails(self):
        service = self.service()
        s = PrivateResolverSession(self, self.watch)
        s.go_to_service()
        text = s.wait_for_text(CAUSES["resolver"], 60, "the page for unreachable resolvers")
        self.assert_cause_shown(text, "resolver")
        s.keep_shot("unreachable-resolver")

        s.choose_from_tray_menu(["Down", "Down", "Down", "Return"])  # Проверить обновления
        failure = wait_until(lambda: s.dialog("Ошибка проверки обновлений"), timeout=120,
                             what="the manual check to fail")
        s.shot("unreachable-resolver-update-check")
        self.assertEqual(service.recorder.requests, [], "something reached the service")
        self.assertIn(f"no resolver gave the address of {SERVICE_NAME}", s.update_log())
        s.desktop.xdotool("windowactivate", "--sync", failure.id)
        s.desktop.xdotool("key", "Return")
        self.assertIsNone(s.client.poll(), "the client must keep running")

    def test_second_resolver_answers_when_the_first_is_dead(self):
        # Nothing listens on the first resolver's port: it refuses.
        second = self.resolver(SECOND_RESOLVER_PORT)
        service = self.service()
        service.recorder.update_manifest = (200, UP_TO_DATE)
        s = PrivateResolverSession(self, self.watch)

        def hosts_asked(path):
            with service.recorder.lock:
                return [host for host, p in service.recorder.requests if p == path]

        wait_until(lambda: hosts_asked(UPDATE_PATH), timeout=60, what="the automatic update check")
        s.go_to_service()
        wait_until(lambda: service.recorder.reports_named("welcome-loaded"), timeout=60, what="the service page")
        s.shot("unreachable-second-resolver")
        s.choose_from_tray_menu(["Down", "Down", "Down", "Return"])  # Проверить обновления
        notice = wait_until(lambda: s.dialog("Обновления Quorvane"), timeout=60, what="the up-to-date notice")

        service_host = f"{SERVICE_NAME}:{HTTPS_PORT}"
        self.assertEqual(hosts_asked("/welcome"), [service_host])
        self.assertEqual(hosts_asked(UPDATE_PATH), [service_host, service_host])
        self.assertIn("A", second.asked(SERVICE_NAME), "the second resolver was not asked")
        s.desktop.xdotool("windowactivate", "--sync", notice.id)
        s.desktop.xdotool("key", "Return")

    def test_the_update_download_says_when_it_changes_resolver(self):
        first = self.resolver(FIRST_RESOLVER_PORT)
        second = self.resolver(SECOND_RESOLVER_PORT)
        service = self.service()
        body, signature = signed_package(256 * 1024)
        # One byte off: the download goes through and fails its signature,
        # so nothing is handed off.
        service.recorder.files["/update.exe"] = body[:-1] + bytes([body[-1] ^ 1])
        service.recorder.update_manifest = (200, manifest_body({"version": "0.2.0", "platforms": {
            "windows-x86_64-nsis": {"url": f"https://{SERVICE_NAME}:{HTTPS_PORT}/update.exe",
                                    "signature": signature}}}))
        s = PrivateResolverSession(self, self.watch)
        offer = wait_until(lambda: s.dialog("Доступно обновление"), timeout=60, what="the update offer")
        self.assertTrue(first.asked(SERVICE_NAME), "the check did not go through the first resolver")
        # The resolver that served the check falls silent, the other answers
        # later than the first second a lookup is given: the window must say
        # what it waits for, from about 1 s in (the silent one's second is
        # over) until the silent one, asked again with more time from about
        # 2 s in, has been waited for two seconds.
        first.delay = 3600
        second.delay = 1.5
        s.desktop.xdotool("windowactivate", "--sync", offer.id)
        s.desktop.xdotool("key", "Return")  # Скачать и установить
        window = wait_until(lambda: s.dialog("Обновление Quorvane"), timeout=30, what="the progress window")
        time.sleep(1.5)
        s.desktop.screenshot(os.path.join(SHOTS, "e2e-update-resolver-change.png"), window)
        failure = wait_until(lambda: s.dialog("Ошибка обновления"), timeout=60, what="the install failure")
        self.assertIn("/update.exe", [p for _, p in service.recorder.requests])
        self.assertTrue(second.asked(SERVICE_NAME), "the second resolver was never asked")
        first_url = f"https://127.0.0.1:{FIRST_RESOLVER_PORT}/dns-query"
        log = s.update_log()
        self.assertIn(f"the resolver {first_url} gave no address for {SERVICE_NAME} (no answer within 1000 ms)", log)
        self.assertIn(f"still waiting for the resolver {first_url} to give the address of {SERVICE_NAME}", log)
        s.desktop.xdotool("windowactivate", "--sync", failure.id)
        s.desktop.xdotool("key", "Return")
        first.delay = second.delay = 0


if __name__ == "__main__":
    unittest.main(verbosity=2)
