"""A local DNS-over-HTTPS resolver for the tests, and a plain-DNS trap.

The resolver speaks DNS wire format over HTTPS (RFC 8484, GET and POST),
answers A queries for the names it is given with 127.0.0.1, answers HTTPS
queries for the names it has a record for (also asked as "_port._https.name")
with that record, late or never if told so, answers other types of those names
with no records and every other name with NXDOMAIN, and records every question
it is asked.

The trap listens on port 53 (UDP and TCP) of a loopback address and records
whatever arrives: a private resolv.conf naming that address shows any name
that went out in plain DNS.
"""
import base64
import socket
import ssl
import struct
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

TYPE_A = 1
TYPE_HTTPS = 65
SVC_ALPN = 1
SVC_ECH = 5
TYPE_NAMES = {1: "A", 28: "AAAA", 65: "HTTPS"}
NXDOMAIN = 3
FORMERR = 1


def read_question(message):
    """(id, flags, name, type) of a query's first question; ValueError if malformed."""
    if len(message) < 12:
        raise ValueError("short header")
    ident, flags, questions = struct.unpack("!HHH", message[:6])
    if questions != 1:
        raise ValueError("not one question")
    labels, at = [], 12
    while True:
        if at >= len(message):
            raise ValueError("name runs past the end")
        length = message[at]
        at += 1
        if length == 0:
            break
        if length > 63 or at + length > len(message):
            raise ValueError("bad label")
        labels.append(message[at:at + length].decode("ascii", "replace").lower())
        at += length
    if at + 4 > len(message):
        raise ValueError("no type")
    qtype, qclass = struct.unpack("!HH", message[at:at + 4])
    return ident, flags, ".".join(labels), qtype, message[12:at + 4]


def wire_name(name):
    return b"".join(bytes([len(label)]) + label.encode() for label in name.split(".")) + b"\x00"


def https_record_with_ech(name, ech_config_list):
    """The RDATA of an HTTPS record that leads to the name itself (priority 1),
    offering HTTP/2 and HTTP/1.1 and the given ECH configuration list. The
    target is written out: asked as "_port._https.name", a target of "."
    would mean that prefixed name, which has no address."""
    alpn = b"".join(bytes([len(p)]) + p for p in (b"h2", b"http/1.1"))
    params = struct.pack("!HH", SVC_ALPN, len(alpn)) + alpn
    params += struct.pack("!HH", SVC_ECH, len(ech_config_list)) + ech_config_list
    return struct.pack("!H", 1) + wire_name(name) + params


def https_owner(name):
    """The name an HTTPS question is about: browsers ask "_port._https.name"
    for a port other than 443."""
    labels = name.split(".")
    if len(labels) > 2 and labels[0].startswith("_") and labels[1] == "_https":
        return ".".join(labels[2:])
    return name


def make_answer(query, known_names, https_records=None, ttl=60):
    try:
        ident, flags, name, qtype, question = read_question(query)
    except ValueError:
        ident = struct.unpack("!H", query[:2])[0] if len(query) >= 2 else 0
        return struct.pack("!HHHHHH", ident, 0x8180 | FORMERR, 0, 0, 0, 0), None
    recursion_desired = flags & 0x0100
    answers = b""
    count = 0
    https_records = https_records or {}
    if qtype == TYPE_HTTPS and https_owner(name) in https_records:
        rdata = https_records[https_owner(name)]
        answers = struct.pack("!HHHIH", 0xC00C, TYPE_HTTPS, 1, ttl, len(rdata)) + rdata
        header = struct.pack("!HHHHHH", ident, 0x8080 | recursion_desired, 1, 1, 0, 0)
        return header + question + answers, (name, "HTTPS")
    rcode = 0 if name in known_names else NXDOMAIN
    if name in known_names and qtype == TYPE_A:
        # The name again by pointer to the question, class IN, its life, 127.0.0.1.
        answers = struct.pack("!HHHIH", 0xC00C, TYPE_A, 1, ttl, 4) + socket.inet_aton(known_names[name])
        count = 1
    header = struct.pack("!HHHHHH", ident, 0x8080 | recursion_desired | rcode, 1, count, 0, 0)
    return header + question + answers, (name, TYPE_NAMES.get(qtype, str(qtype)))


class DohServer:
    """The resolver on 127.0.0.1:port with the test CA's server certificate."""

    def __init__(self, tls_dir, port, names, https_records=None, ttl=60):
        self.names = dict(names)
        self.delay = 0.0  # seconds every answer waits, as on a slow or filtered link
        self.ttl = ttl  # seconds every answer may be kept
        self.https_records = dict(https_records or {})  # name -> RDATA
        # Seconds before an HTTPS record is answered; None: it never is.
        self.https_delay = 0.0
        self.closed = threading.Event()
        self.questions = []  # (name, type) in arrival order
        self.lock = threading.Lock()
        server = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _answer(self, query):
                if server.delay:
                    time.sleep(server.delay)
                if query is None:
                    self.send_response(400)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                body, question = make_answer(query, server.names, server.https_records, server.ttl)
                if question:
                    with server.lock:
                        server.questions.append(question)
                if question and question[1] == "HTTPS" and https_owner(question[0]) in server.https_records:
                    delay = server.https_delay
                    # Never answered: held until the resolver closes.
                    if server.closed.wait(300 if delay is None else delay) and delay is None:
                        return
                self.send_response(200)
                self.send_header("Content-Type", "application/dns-message")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "max-age=0")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                encoded = urllib.parse.parse_qs(url.query).get("dns", [None])[0]
                if url.path != "/dns-query" or encoded is None:
                    return self._answer(None)
                try:
                    query = base64.urlsafe_b64decode(encoded + "=" * (-len(encoded) % 4))
                except ValueError:
                    query = None
                self._answer(query)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                query = self.rfile.read(min(length, 65535))
                ok = self.path == "/dns-query" and \
                    self.headers.get("Content-Type", "") == "application/dns-message"
                self._answer(query if ok else None)

        self.httpd = ThreadingHTTPServer(("127.0.0.1", port), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(f"{tls_dir}/server.pem", f"{tls_dir}/server-key.pem")
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.httpd.daemon_threads = True
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def asked(self, name):
        with self.lock:
            return [t for n, t in self.questions if n == name]

    def close(self):
        self.closed.set()
        self.httpd.shutdown()
        self.httpd.server_close()


class PlainDnsTrap:
    """Records every datagram and connection on address:53."""

    def __init__(self, address):
        self.address = address
        self.arrivals = []
        self.lock = threading.Lock()
        self.udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.udp.bind((address, 53))
        self.tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.tcp.bind((address, 53))
        self.tcp.listen()
        self.closing = False
        threading.Thread(target=self._take_datagrams, daemon=True).start()
        threading.Thread(target=self._take_connections, daemon=True).start()

    def _record(self, what):
        with self.lock:
            self.arrivals.append(what)

    def _take_datagrams(self):
        while not self.closing:
            try:
                data, peer = self.udp.recvfrom(4096)
            except OSError:
                return
            self._record(("udp", self._name_in(data)))

    def _take_connections(self):
        while not self.closing:
            try:
                connection, peer = self.tcp.accept()
            except OSError:
                return
            with connection:
                connection.settimeout(2)
                try:
                    data = connection.recv(4096)
                except OSError:
                    data = b""
            self._record(("tcp", self._name_in(data[2:])))

    @staticmethod
    def _name_in(message):
        try:
            return read_question(message)[2]
        except ValueError:
            return repr(message[:40])

    def seen(self):
        with self.lock:
            return list(self.arrivals)

    def close(self):
        self.closing = True
        for s in (self.udp, self.tcp):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()
