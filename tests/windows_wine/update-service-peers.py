#!/usr/bin/env python3
"""The local peers of the Windows update service test, each on 127.0.0.1 on
a port of its own, printed on the first line of standard output; requests
are logged one a line to LOG.

  https-site DIR CERT KEY LOG   files of DIR over HTTPS ("GET /path" lines)
  doh CERT KEY LOG              a DNS-over-HTTPS resolver that answers every
                                A question with 127.0.0.1 (question names)
  connect-proxy LOG             an HTTP CONNECT proxy that takes every name
                                to 127.0.0.1 ("CONNECT host:port" lines)
"""
import functools
import http.server
import select
import socket
import socketserver
import ssl
import struct
import sys
import threading

lock = threading.Lock()


def log_line(path, text):
    with lock, open(path, "a", encoding="utf-8") as out:
        out.write(text + "\n")


def tls(server, cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    return server


def serve(server):
    print(server.server_address[1], flush=True)
    server.serve_forever()


def https_site(directory, cert, key, log):
    class Handler(http.server.SimpleHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_GET(self):
            log_line(log, f"GET {self.path}")
            super().do_GET()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=directory))
    serve(tls(server, cert, key))


def question_name(message, offset=12):
    labels = []
    while message[offset]:
        length = message[offset]
        labels.append(message[offset + 1 : offset + 1 + length].decode("ascii", "replace"))
        offset += 1 + length
    return ".".join(labels), offset + 1


def dns_answer(query):
    name, end = question_name(query)
    qtype = struct.unpack(">H", query[end : end + 2])[0]
    question = query[12 : end + 4]
    answers = b""
    if qtype == 1:
        answers = b"\xc0\x0c" + struct.pack(">HHIH", 1, 1, 60, 4) + socket.inet_aton("127.0.0.1")
    header = query[:2] + struct.pack(">HHHHH", 0x8180, 1, 1 if answers else 0, 0, 0)
    return name, qtype, header + question + answers


def doh(cert, key, log):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_POST(self):
            query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            name, qtype, answer = dns_answer(query)
            log_line(log, f"{name} {qtype}")
            self.send_response(200)
            self.send_header("Content-Type", "application/dns-message")
            self.send_header("Content-Length", str(len(answer)))
            self.end_headers()
            self.wfile.write(answer)

    serve(tls(http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler), cert, key))


def connect_proxy(log):
    class Handler(socketserver.StreamRequestHandler):
        # Unbuffered: nothing the client sends after its request head may
        # stay behind in a buffer instead of going upstream.
        rbufsize = 0

        def handle(self):
            request = self.rfile.readline().decode("latin-1").strip()
            while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                pass
            method, target, _ = (request.split(" ") + ["", ""])[:3]
            log_line(log, f"{method} {target}")
            if method != "CONNECT":
                self.wfile.write(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
                return
            port = int(target.rsplit(":", 1)[1])
            upstream = socket.create_connection(("127.0.0.1", port))
            self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
            self.wfile.flush()
            sockets = [self.connection, upstream]
            while True:
                readable, _, _ = select.select(sockets, [], [], 60)
                if not readable:
                    break
                for sock in readable:
                    data = sock.recv(65536)
                    if not data:
                        upstream.close()
                        return
                    (upstream if sock is self.connection else self.connection).sendall(data)

    class Server(socketserver.ThreadingTCPServer):
        daemon_threads = True

    serve(Server(("127.0.0.1", 0), Handler))


if __name__ == "__main__":
    mode, args = sys.argv[1], sys.argv[2:]
    {"https-site": https_site, "doh": doh, "connect-proxy": connect_proxy}[mode](*args)
