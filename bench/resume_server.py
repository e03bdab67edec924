"""A package server for the resume figure of compare-with-tools.sh: serves
one file over HTTPS with an ETag and single open ranges (`bytes=N-`),
closes the first connection without a TLS goodbye once a given share of
the file has gone, and appends to a log one line per request:
`<Range header or -> <status> <body bytes sent>`.
   resume_server.py FILE CERT KEY PORT DROP_FRACTION LOG"""
import socket
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

path, cert, key, port, drop_fraction, log_path = sys.argv[1:7]
with open(path, "rb") as f:
    BODY = f.read()
DROP_AT = int(len(BODY) * float(drop_fraction))
ETAG = '"bench-package"'
PIECE = 256 * 1024
lock = threading.Lock()
served = [0]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with lock:
            first = served[0] == 0
            served[0] += 1
        wanted = self.headers.get("Range")
        start = 0
        if wanted and wanted.startswith("bytes=") and wanted.endswith("-") and self.headers.get("If-Range") == ETAG:
            start = int(wanted[6:-1])
            if not 0 < start < len(BODY):
                start = 0
        status = 206 if start else 200
        self.send_response(status)
        if start:
            self.send_header("Content-Range", f"bytes {start}-{len(BODY) - 1}/{len(BODY)}")
        self.send_header("Content-Length", str(len(BODY) - start))
        self.send_header("ETag", ETAG)
        self.send_header("Connection", "close")
        self.end_headers()
        sent = 0
        try:
            position = start
            while position < len(BODY):
                if first and position >= DROP_AT:
                    self.connection.shutdown(socket.SHUT_RDWR)
                    break
                end = min(position + PIECE, len(BODY), DROP_AT if first and position < DROP_AT else len(BODY))
                self.wfile.write(BODY[position:end])
                sent += end - position
                position = end
            self.wfile.flush()
        except OSError:
            pass
        with lock, open(log_path, "a") as log:
            log.write(f"{wanted or '-'} {status} {sent}\n")


server = ThreadingHTTPServer(("127.0.0.1", int(port)), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
server.daemon_threads = True
server.serve_forever()
