#!/usr/bin/env python3
"""The bytes a server sends for one package when the download is killed
(SIGKILL, as a crash or a power button would end it) at arbitrary points and
started again each time, against a real loopback HTTPS server:
   killed_downloads.py <package_download_cli> [--size MIB] [--trials N] [--seed S] [--rate MIB_PER_S]
For 1 and for 3 kills per download, N trials each with kill points drawn at
random over the package; prints, per trial, the body bytes sent over the
package's size, and the mean and worst. The server honours `Range` with
`If-Range` and counts body bytes as it writes them to the socket, so what a
kill loses in flight counts too: the bytes in the sockets' buffers, written
by the server and never read by the client. --rate paces the server as a
network link would (0: as fast as loopback goes); at loopback speed a client
slower than the server lets those buffers fill up to several MiB."""
import argparse
import os
import random
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ETAG = '"killed-downloads"'
PIECE = 64 * 1024


class State:
    body = b""
    sent = 0           # body bytes written to sockets, all requests
    kill_at = None     # package offset at which the running client is killed
    client = None      # the running client's process
    rate = 0           # bytes per second the server paces itself to; 0: no pacing
    lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        body = State.body
        wanted = self.headers.get("Range", "")
        start = 0
        if wanted.startswith("bytes=") and wanted.endswith("-") and self.headers.get("If-Range") == ETAG:
            start = int(wanted[6:-1])
            if not 0 <= start < len(body):
                self.send_response(416)
                self.send_header("Content-Range", f"bytes */{len(body)}")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
        self.send_response(206 if start else 200)
        if start:
            self.send_header("Content-Range", f"bytes {start}-{len(body) - 1}/{len(body)}")
        self.send_header("Content-Length", str(len(body) - start))
        self.send_header("ETag", ETAG)
        self.send_header("Connection", "close")
        self.end_headers()
        position = start
        began = time.monotonic()
        try:
            while position < len(body):
                if State.rate:
                    ahead = began + (position - start) / State.rate - time.monotonic()
                    if ahead > 0:
                        time.sleep(ahead)
                with State.lock:
                    kill_at, client = State.kill_at, State.client
                if kill_at is not None and position >= kill_at and client is not None:
                    with State.lock:
                        State.kill_at = None
                    client.send_signal(signal.SIGKILL)
                end = min(position + PIECE, len(body))
                if kill_at is not None and position < kill_at < end:
                    end = kill_at
                self.wfile.write(body[position:end])
                with State.lock:
                    State.sent += end - position
                position = end
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            pass


def make_certificates(folder):
    def run(*words):
        subprocess.run(words, check=True, capture_output=True)
    ca, ca_key = f"{folder}/ca.pem", f"{folder}/ca-key.pem"
    run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-days", "1", "-keyout", ca_key, "-out", ca, "-subj", "/CN=killed downloads bench CA",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-keyout", f"{folder}/server-key.pem", "-out", f"{folder}/server.csr", "-subj", "/CN=127.0.0.1")
    with open(f"{folder}/ext.cnf", "w") as f:
        f.write("basicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1\n")
    run("openssl", "x509", "-req", "-in", f"{folder}/server.csr", "-CA", ca, "-CAkey", ca_key, "-set_serial", "1",
        "-days", "1", "-extfile", f"{folder}/ext.cnf", "-out", f"{folder}/server.pem")
    return ca, f"{folder}/server.pem", f"{folder}/server-key.pem"


def one_download(cli, url, ca, environment, kill_points):
    """Runs the client until the package is whole, killing it at each point;
    the body bytes the server sent."""
    with State.lock:
        State.sent = 0
    points = sorted(kill_points)
    for attempt in range(len(points) + 1):
        with State.lock:
            State.kill_at = points[attempt] if attempt < len(points) else None
        client = subprocess.Popen([cli, url, ca], env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        with State.lock:
            State.client = client
        out, err = client.communicate()
        with State.lock:
            State.client = None
        if client.returncode == 0:
            if attempt != len(points):
                sys.exit(f"the download ended before kill {attempt + 1}")
            break
        if client.returncode != -signal.SIGKILL:
            sys.exit(f"the client failed: {err.decode()}")
    with State.lock:
        return State.sent


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("--size", type=int, default=64)
    parser.add_argument("--trials", type=int, default=5)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--rate", type=float, default=0)
    options = parser.parse_args()
    State.rate = options.rate * 1024 * 1024
    State.body = random.Random(options.seed).randbytes(options.size * 1024 * 1024)
    chooser = random.Random(options.seed + 1)

    with tempfile.TemporaryDirectory() as work:
        ca, cert, key = make_certificates(work)
        server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        url = f"https://127.0.0.1:{server.server_address[1]}/package"
        environment = dict(os.environ, TMPDIR=work, XDG_CACHE_HOME=f"{work}/cache")
        for name in [n for n in environment if n.lower().endswith("_proxy")]:
            del environment[name]

        size = len(State.body)
        pace = f"paced to {options.rate:g} MiB/s" if options.rate else "unpaced loopback"
        print(f"package {size} bytes, {pace}; body bytes sent over the package, {options.trials} trials each")
        for kills in (1, 3):
            ratios = []
            for _ in range(options.trials):
                points = [chooser.randrange(1, size) for _ in range(kills)]
                ratios.append(one_download(options.cli, url, ca, environment, points) / size)
            listed = " ".join(f"{r:.4f}" for r in ratios)
            print(f"{kills} kill(s): {listed}  mean {sum(ratios) / len(ratios):.4f}  worst {max(ratios):.4f}")
        server.shutdown()


if __name__ == "__main__":
    main()
