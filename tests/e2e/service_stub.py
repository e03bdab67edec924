"""A local stand-in for the learning service and its update endpoint, over
HTTPS, recording every request and every report the pages send."""
import datetime
import json
import os
import pathlib
import ssl
import select
import subprocess
import tempfile
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PAGES = pathlib.Path(__file__).resolve().parent / "pages"
MANIFEST_PATH = "/downloads/desktop/latest.json"


def rfc3339(moment):
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


def manifest_body(fields):
    """A manifest's bytes with the dates a signed manifest carries: holding
    for 30 days from now, and all published at the same moment, so that a
    client never meets one older than another it took, unless the fields
    say otherwise."""
    now = datetime.datetime.now(datetime.timezone.utc)
    manifest = {"pub_date": "2026-01-01T00:00:00Z", "expires": rfc3339(now + datetime.timedelta(days=30)),
                **fields}
    return json.dumps(manifest).encode()


def minisign_file(body, trusted_comment):
    """The minisign signature file of the bytes, made by the `minisign`
    command with the key the test client trusts."""
    key = os.path.join(os.environ["QUORVANE_E2E_KEY_DIR"], "update.key")
    with tempfile.TemporaryDirectory() as work:
        signed = os.path.join(work, "signed")
        with open(signed, "wb") as f:
            f.write(body)
        subprocess.run(["minisign", "-S", "-s", key, "-m", signed, "-x", f"{signed}.minisig",
                        "-t", trusted_comment], check=True, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        with open(f"{signed}.minisig", "rb") as f:
            return f.read()


class Recorder:
    def __init__(self):
        self.lock = threading.Lock()
        self.requests = []
        self.reports = []
        self.update_manifest = None  # (status, body bytes); a 200 body is served signed
        self._manifest_signature = None  # (body, signature file bytes)
        self.files = {}  # path -> bytes
        # path -> (bytes, piece size, pause in seconds between pieces, bytes after which the
        # server holds the connection open without sending more until the client leaves)
        self.slow_files = {}
        self.slow_sent = {}  # path -> bytes written so far, for the latest request
        self.pages = {}  # path -> HTML bytes, served before the pages folder
        self.stalled = set()  # paths answered with headers and then nothing for a long time
        self.no_content = set()  # paths answered "204 No Content": a navigation there never commits
        self.delays = {}  # path -> seconds to wait before answering

    def reset(self):
        """Forgets what earlier tests recorded and set up."""
        with self.lock:
            self.requests.clear()
            self.reports.clear()
            self.update_manifest = None
            self._manifest_signature = None
            self.files.clear()
            self.slow_files.clear()
            self.slow_sent.clear()
            self.pages.clear()
            self.stalled.clear()
            self.no_content.clear()
            self.delays.clear()

    def manifest_signature(self):
        """The signature file served beside a 200 manifest, made once per body."""
        with self.lock:
            status, body = self.update_manifest or (404, b"")
            if status != 200:
                return None
            if self._manifest_signature and self._manifest_signature[0] == body:
                return self._manifest_signature[1]
        signature = minisign_file(body, "timestamp:1700000000\tfile:latest.json")
        with self.lock:
            self._manifest_signature = (body, signature)
        return signature

    def count(self, path):
        with self.lock:
            return sum(1 for host, p in self.requests if p == path)

    def reports_named(self, name):
        with self.lock:
            return [r for r in self.reports if r.get("name") == name]


def make_handler(recorder):
    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def _send(self, status, body=b"", content_type="text/html; charset=utf-8"):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            with recorder.lock:
                recorder.requests.append((self.headers.get("Host", ""), url.path))
            if url.path == MANIFEST_PATH:
                status, body = recorder.update_manifest or (404, b"")
                return self._send(status, body, "application/json")
            if url.path == MANIFEST_PATH + ".minisig":
                signature = recorder.manifest_signature()
                return self._send(200, signature, "text/plain") if signature else self._send(404)
            if url.path in recorder.no_content:
                return self._send(204)
            if url.path in recorder.delays:
                time.sleep(recorder.delays[url.path])
            if url.path in recorder.stalled:
                self.send_response(200)
                self.send_header("Content-Type", "image/png")
                self.send_header("Content-Length", "100000")
                self.end_headers()
                self.wfile.flush()
                time.sleep(120)
                return
            if url.path in recorder.pages:
                return self._send(200, recorder.pages[url.path])
            if url.path in recorder.slow_files:
                return self._send_slowly(url.path, *recorder.slow_files[url.path])
            if url.path in recorder.files:
                return self._send(200, recorder.files[url.path], "application/octet-stream")
            name = url.path.strip("/") or "index"
            page = PAGES / f"{name}.html"
            if page.is_file():
                return self._send(200, page.read_bytes())
            return self._send(200, f"<!doctype html><title>{name}</title><p>{name}</p>".encode())

        def _send_slowly(self, path, body, piece, pause, hold_at):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            recorder.slow_sent[path] = 0
            try:
                for start in range(0, len(body), piece):
                    if start >= hold_at:
                        self._hold_until_the_client_leaves()
                        return
                    self.wfile.write(body[start:start + piece])
                    self.wfile.flush()
                    recorder.slow_sent[path] = start + len(body[start:start + piece])
                    time.sleep(pause)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                pass  # the client stopped the download

        def _hold_until_the_client_leaves(self, limit=120):
            deadline = time.monotonic() + limit
            while time.monotonic() < deadline:
                readable, _, _ = select.select([self.connection], [], [], 0.2)
                if readable and not self.connection.recv(1):
                    return

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            if self.path == "/report":
                with recorder.lock:
                    recorder.reports.append(json.loads(body))
            self._send(204)

    return Handler


class ServiceStub:
    def __init__(self, tls_dir, https_port):
        self.recorder = Recorder()
        handler = make_handler(self.recorder)
        self.https = ThreadingHTTPServer(("127.0.0.1", https_port), handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(f"{tls_dir}/server.pem", f"{tls_dir}/server-key.pem")
        self.https.socket = context.wrap_socket(self.https.socket, server_side=True)
        self.https.daemon_threads = True
        threading.Thread(target=self.https.serve_forever, daemon=True).start()

    def close(self):
        self.https.shutdown()
        self.https.server_close()
