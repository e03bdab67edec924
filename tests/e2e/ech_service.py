"""The tests' server that accepts Encrypted Client Hello (ech_server/, Go's
crypto/tls), run on a port with the test CA's certificate."""
import json
import os
import queue
import subprocess
import threading
import time

ECH_SERVER = os.environ.get("QUORVANE_E2E_ECH_SERVER", "")


class EchServer:
    """Go's crypto/tls serving the service's port with a fresh ECH key; every
    request it answers is reported as a dictionary."""

    def __init__(self, port, tls_dir, public_name, folder):
        self.config_list_file = os.path.join(folder, "ech-config-list")
        self.process = subprocess.Popen(
            [ECH_SERVER, "-listen", f"127.0.0.1:{port}", "-cert", f"{tls_dir}/server.pem",
             "-key", f"{tls_dir}/server-key.pem", "-public-name", public_name,
             "-config-out", self.config_list_file],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        started = self.lines.get(timeout=30)
        if "listening" not in started:
            raise AssertionError(f"the ECH server did not start: {started}")
        with open(self.config_list_file, "rb") as f:
            self.config_list = f.read()

    def _read(self):
        for line in self.process.stdout:
            try:
                self.lines.put(json.loads(line))
            except json.JSONDecodeError:
                self.lines.put({"said": line.strip()})

    def next_request(self, timeout, path="/welcome"):
        """The next request for the path (the updater's own go by); queue.Empty
        when none comes in time."""
        deadline = time.monotonic() + timeout
        while True:
            seen = self.lines.get(timeout=max(0.01, deadline - time.monotonic()))
            if seen.get("path") == path:
                return seen

    def close(self):
        self.process.kill()
        self.process.wait()
