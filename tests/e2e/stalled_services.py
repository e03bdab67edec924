"""Services on the service's port that never answer, each the way a filter
makes one: the connection accepted and nothing said, the TLS handshake
completed and no HTTP answer, or every packet dropped."""
import socket
import ssl
import threading


class SilentService:
    """Accepts connections on the service's port and never reads or answers
    them: the TLS handshake never completes. Until the service is back, which
    then answers the connections held so far as well as new ones."""

    def __init__(self, port):
        self.listener = socket.create_server(("127.0.0.1", port))
        self.lock = threading.Lock()
        self.held = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection = self.listener.accept()
            except OSError:
                return
            with self.lock:
                self.held.append(connection)

    def accepted(self):
        with self.lock:
            return len(self.held)

    def stop_listening(self):
        # A thread blocked in accept() keeps the socket listening past a
        # close(); shutdown() wakes it.
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()

    def hand_over(self, service):
        """The service answers every connection held so far."""
        context = service.https.socket.context
        with self.lock:
            held, self.held = self.held, []

        def answer(connection, address):
            try:
                service.https.process_request(context.wrap_socket(connection, server_side=True), address)
            except OSError:
                connection.close()  # the client had given this one up
        for connection, address in held:
            threading.Thread(target=answer, args=(connection, address), daemon=True).start()

    def close(self):
        self.stop_listening()
        with self.lock:
            for connection, _ in self.held:
                connection.close()


class HandshakeThenSilence(SilentService):
    """Completes the TLS handshake of every connection, then reads the request
    and never answers it."""

    def __init__(self, port, tls_dir):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(f"{tls_dir}/server.pem", f"{tls_dir}/server-key.pem")
        self.handshakes = 0
        super().__init__(port)

    def _accept(self):
        while True:
            try:
                connection, address = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._shake_hands, args=(connection, address), daemon=True).start()

    def _shake_hands(self, connection, address):
        try:
            connection.settimeout(30)
            secured = self.context.wrap_socket(connection, server_side=True)
            secured.settimeout(None)
        except OSError:
            connection.close()
            return
        with self.lock:
            self.handshakes += 1
            self.held.append((secured, address))
        try:
            while secured.recv(4096):
                pass  # the request, read and left unanswered
        except OSError:
            pass

    def completed_handshakes(self):
        with self.lock:
            return self.handshakes


class DroppedConnections:
    """A port whose connection attempts all go unanswered, as behind a filter
    that drops packets: the listener's queue is full and never taken from, so
    the system drops every further SYN without a word."""

    def __init__(self, port):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(0)
        self.filler = socket.create_connection(("127.0.0.1", port), timeout=5)
        probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        probe.settimeout(1)
        try:
            probe.connect(("127.0.0.1", port))
            raise AssertionError("the full queue still took a connection: packets are not dropped")
        except TimeoutError:
            pass  # the SYN was dropped, as it must be
        finally:
            probe.close()

    def close(self):
        self.filler.close()
        self.listener.close()
