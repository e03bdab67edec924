"""An accepted update over a network that fails: the real client under Xvfb
against a package server that honours ranges, drops the connection part-way
or is left behind by a client that was killed, and logs every request."""
import glob
import os
import socket
import ssl
import sys
import threading
import time
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(__file__))
from desktop import wait_until  # noqa: E402
from service_stub import manifest_body  # noqa: E402
from test_client import HTTPS_PORT, SHOTS, TLS_DIR, ClientSession, ServiceTestCase, signed_package  # noqa: E402

PACKAGE_PORT = HTTPS_PORT + 5
PACKAGE_URL = f"https://localhost:{PACKAGE_PORT}/Quorvane_0.2.0_x64-setup.exe"
ETAG = '"quorvane-0.2.0-e2e"'
PIECE = 64 * 1024
PAUSE = 0.03


class PackageServer:
    """Serves one package with an ETag and single open ranges (`bytes=N-`),
    in pieces with a pause between them. The first request may be cut off:
    `drop_at` closes the connection without a TLS goodbye once that many
    bytes of the package have gone, `hold_at` stops sending and keeps the
    connection open until the client goes away. `answer_delay` holds back
    the head of every later request, so that whatever the client shows
    while it waits stays on screen a while."""

    def __init__(self, body):
        self.body = body
        self.drop_at = None
        self.hold_at = None
        self.answer_delay = 0.0
        self.lock = threading.Lock()
        self.log = []  # one dict per request: range, if_range, status, start, sent, ended
        server = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                with server.lock:
                    first = not server.log
                    entry = {"range": self.headers.get("Range"), "if_range": self.headers.get("If-Range"),
                             "status": None, "start": 0, "sent": 0, "ended": False}
                    server.log.append(entry)
                if not first:
                    time.sleep(server.answer_delay)
                start = server.range_start(self.headers.get("Range"), self.headers.get("If-Range"))
                total = len(server.body)
                entry["start"] = start
                if start:
                    entry["status"] = 206
                    self.send_response(206)
                    self.send_header("Content-Range", f"bytes {start}-{total - 1}/{total}")
                else:
                    entry["status"] = 200
                    self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(total - start))
                self.send_header("ETag", ETAG)
                self.send_header("Accept-Ranges", "bytes")
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.flush()
                try:
                    position = start
                    while position < total:
                        if first and server.drop_at is not None and position >= server.drop_at:
                            self.connection.shutdown(socket.SHUT_RDWR)
                            return
                        if first and server.hold_at is not None and position >= server.hold_at:
                            self.hold_until_the_client_leaves()
                            return
                        piece = server.body[position:position + PIECE]
                        self.wfile.write(piece)
                        self.wfile.flush()
                        position += len(piece)
                        entry["sent"] += len(piece)
                        time.sleep(PAUSE)
                    entry["ended"] = True
                except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                    pass

            def hold_until_the_client_leaves(self, limit=120):
                deadline = time.monotonic() + limit
                self.connection.settimeout(0.2)
                while time.monotonic() < deadline:
                    try:
                        if not self.connection.recv(1):
                            return
                    except (TimeoutError, socket.timeout, ssl.SSLWantReadError):
                        continue
                    except (ssl.SSLError, OSError):
                        return

        self.https = ThreadingHTTPServer(("127.0.0.1", PACKAGE_PORT), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(f"{TLS_DIR}/server.pem", f"{TLS_DIR}/server-key.pem")
        self.https.socket = context.wrap_socket(self.https.socket, server_side=True)
        self.https.daemon_threads = True
        threading.Thread(target=self.https.serve_forever, daemon=True).start()

    def range_start(self, wanted, validator):
        if not wanted or not wanted.startswith("bytes=") or not wanted.endswith("-"):
            return 0
        if validator != ETAG:
            return 0
        try:
            start = int(wanted[len("bytes="):-1])
        except ValueError:
            return 0
        return start if 0 < start < len(self.body) else 0

    def requests(self):
        with self.lock:
            return [dict(e) for e in self.log]

    def close(self):
        self.https.shutdown()
        self.https.server_close()


class UpdateResumeTests(ServiceTestCase):
    def offer(self, size):
        body, signature = signed_package(size)
        server = PackageServer(body)
        self.addCleanup(server.close)
        self.service.recorder.update_manifest = (200, manifest_body({"version": "0.2.0", "platforms": {
            "windows-x86_64-nsis": {"url": PACKAGE_URL, "signature": signature}}}))
        return body, server

    def handed_off_installer(self, s):
        """The installer file the client wrote for the hand-off: the Linux
        test machine cannot start a Windows program, so the file itself is
        what shows the hand-off's input."""
        files = glob.glob(os.path.join(s.desktop.env["TMPDIR"], "Quorvane-0.2.0-updater-*", "*.exe"))
        self.assertEqual(len(files), 1, files)
        with open(files[0], "rb") as f:
            return f.read()

    def test_a_connection_dropped_at_sixty_percent_is_resumed_without_a_dialog(self):
        size = 6 * 1024 * 1024
        body, server = self.offer(size)
        server.drop_at = size * 3 // 5 // PIECE * PIECE
        server.answer_delay = 4.0  # keeps the retry text on screen for the screenshot
        s = ClientSession(self)
        s.accept_offer()
        window = wait_until(lambda: s.dialog("Обновление Quorvane"), what="the progress window")

        wait_until(lambda: server.requests() and server.requests()[0]["sent"] >= server.drop_at,
                   timeout=60, what="the connection to be dropped at 60 %")
        time.sleep(1.0)  # the client notices the drop and starts its wait
        s.desktop.screenshot(os.path.join(SHOTS, "e2e-update-retry-text.png"), window)

        self.assertEqual(s.client.wait(timeout=120), 0, "the client hands off and exits")
        log = server.requests()
        self.assertEqual(len(log), 2, log)
        first, second = log
        self.assertIsNone(first["range"])
        self.assertEqual(first["sent"], server.drop_at)
        self.assertFalse(first["ended"])
        held = int(second["range"][len("bytes="):-1])
        self.assertEqual(second["range"], f"bytes={held}-")
        self.assertEqual(second["if_range"], ETAG)
        self.assertEqual(second["status"], 206)
        self.assertGreater(held, 0)
        self.assertLessEqual(held, server.drop_at)
        self.assertEqual(second["sent"], size - held, "only the rest is sent again")
        self.assertTrue(second["ended"])
        self.assertLessEqual(first["sent"] + second["sent"], size * 1.02)
        self.assertEqual(self.handed_off_installer(s), body)
        records = s.update_log()
        self.assertIn("update download interrupted (", records)
        self.assertNotIn("[error]", records, records)

    def test_a_client_killed_at_half_way_resumes_after_a_restart(self):
        size = 16 * 1024 * 1024
        body, server = self.offer(size)
        server.hold_at = size // 2 // PIECE * PIECE
        s = ClientSession(self)
        s.accept_offer()
        wait_until(lambda: s.dialog("Обновление Quorvane"), what="the progress window")
        wait_until(lambda: server.requests() and server.requests()[0]["sent"] >= server.hold_at,
                   timeout=60, what="half of the package")
        time.sleep(1.0)  # the last pieces reach the file
        s.client.kill()  # SIGKILL: nothing of the client runs after it
        s.client.wait(timeout=30)
        partials = glob.glob(os.path.join(s.desktop.env["TMPDIR"], "Quorvane-downloads*", "0.2.0", "package.part"))
        self.assertEqual(len(partials), 1, "the partial file outlives the client")

        s.client = s.launch()
        s.accept_offer()
        self.assertEqual(s.client.wait(timeout=120), 0, "the restarted client hands off and exits")
        log = server.requests()
        self.assertEqual(len(log), 2, log)
        first, second = log
        self.assertIsNone(first["range"])
        held = int(second["range"][len("bytes="):-1])
        self.assertGreater(held, 0, "the restart resumes")
        self.assertLessEqual(held, server.hold_at)
        self.assertEqual(second["if_range"], ETAG)
        self.assertEqual(second["status"], 206)
        self.assertEqual(second["sent"], size - held)
        self.assertEqual(self.handed_off_installer(s), body, "the installer is the signed package, byte for byte")
        self.assertIn(f"resuming the update download at byte {held}", s.update_log())


if __name__ == "__main__":
    unittest.main(verbosity=2)
