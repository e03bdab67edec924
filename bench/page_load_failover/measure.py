#!/usr/bin/env python3
"""The web view's page load on a filtering network: from the splash page's
button to the service page, with the first of two DNS-over-HTTPS resolvers
refusing, silent (its packets dropped) or working, and with the service's
HTTPS record (carrying an ECH key) answered at once, 300 ms late or never.

  measure.py BUILD_DIR [RUNS]

BUILD_DIR is a build folder configured with QUORVANE_BUILD_TESTS=ON whose
end-to-end clients are built (quorvane-e2e-unreachable with two resolvers,
quorvane-e2e-filtered with one, and the tests' ECH server). Every run starts
a fresh client on a desktop of its own, so nothing the engine learnt about a
resolver or a host carries over. As root it runs in a private network
namespace with only loopback.

Printed per case: the median and the single figures in seconds, and for the
ECH cases how many runs went out with ECH accepted.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

RUNS_DEFAULT = 5


def in_private_network():
    if os.geteuid() != 0 or os.environ.get("QUORVANE_BENCH_NETNS") == "1":
        return
    env = dict(os.environ, QUORVANE_BENCH_NETNS="1")
    command = ["unshare", "--net", "sh", "-c", 'ip link set lo up && exec "$@"', "sh", sys.executable, *sys.argv]
    sys.exit(subprocess.call(command, env=env))


def point_at_build(build):
    e2e = os.path.join(build, "tests", "e2e")
    base_port = 47443
    cache = os.path.join(build, "CMakeCache.txt")
    with open(cache) as f:
        for line in f:
            if line.startswith("QUORVANE_E2E_HTTPS_PORT:"):
                base_port = int(line.split("=", 1)[1])
    os.environ.update(
        QUORVANE_TEST_TLS_DIR=os.path.join(build, "test-tls"),
        QUORVANE_E2E_KEY_DIR=os.path.join(e2e, "update-key"),
        QUORVANE_E2E_SHOTS=tempfile.mkdtemp(prefix="quorvane-bench-shots-"),
        QUORVANE_E2E_SERVICE_NAME="quorvane-service.test",
        QUORVANE_E2E_HTTPS_PORT=str(base_port),
        QUORVANE_E2E_BINARY=os.path.join(e2e, "quorvane-e2e-unreachable"),
        QUORVANE_E2E_ECH_SERVER=os.path.join(e2e, "ech_server"),
        QUORVANE_E2E_CLIPBOARD_TEXT=os.path.join(e2e, "e2e_clipboard_text"))
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
    return e2e, base_port


class Cleanups:
    """Stands in for a test case: runs what the session registers, last first."""

    def __init__(self):
        self.steps = []

    def addCleanup(self, step, *args):
        self.steps.append((step, args))

    def run(self):
        for step, args in reversed(self.steps):
            try:
                step(*args)
            except Exception as failure:  # a clean-up that fails must not stop the others
                print(f"clean-up failed: {failure}", file=sys.stderr)
        self.steps.clear()


def one_load(binary, arrived):
    """Seconds from the button to `arrived()` answering, in a fresh client."""
    import test_client
    import private_resolver
    from desktop import wait_until
    from private_resolver import PlainDnsWatch, PrivateResolverSession
    test_client.BINARY = binary
    private_resolver.BINARY = binary
    scope = Cleanups()
    watch = PlainDnsWatch()
    try:
        session = PrivateResolverSession(scope, watch)
        time.sleep(3)  # the start-up update check and the splash page settle
        session.desktop.xdotool("windowactivate", "--sync", session.main.id)
        time.sleep(1)
        session.desktop.xdotool("key", "Tab")
        session.desktop.xdotool("key", "Return")
        pressed = time.monotonic()
        result = wait_until(arrived, timeout=60, interval=0.01, what="the service page")
        return time.monotonic() - pressed, result
    finally:
        scope.run()
        watch.close()


def resolver_cases(e2e, base_port, runs):
    from doh_server import DohServer
    from service_stub import ServiceStub
    from stalled_services import DroppedConnections
    tls = os.environ["QUORVANE_TEST_TLS_DIR"]
    service_port, first, second = base_port + 40, base_port + 41, base_port + 42
    binary = os.path.join(e2e, "quorvane-e2e-unreachable")
    names = {"quorvane-service.test": "127.0.0.1"}
    results = {}
    for case in ("refusing", "silent", "working"):
        times = []
        for _ in range(runs):
            servers = [DohServer(tls, second, names)]
            if case == "working":
                servers.append(DohServer(tls, first, names))
            elif case == "silent":
                servers.append(DroppedConnections(first))
            service = ServiceStub(tls, service_port)
            servers.append(service)
            try:
                seconds, _ = one_load(binary, lambda: service.recorder.reports_named("welcome-loaded"))
                times.append(seconds)
            finally:
                for server in servers:
                    server.close()
        results[f"first resolver {case}"] = (times, None)
    return results


def ech_cases(e2e, base_port, runs, folder):
    import queue
    from doh_server import DohServer, https_record_with_ech
    from ech_service import EchServer
    tls = os.environ["QUORVANE_TEST_TLS_DIR"]
    service_port, resolver_port = base_port + 60, base_port + 61
    binary = os.path.join(e2e, "quorvane-e2e-filtered")
    results = {}
    for case, delay in (("HTTPS record on time", 0.0), ("HTTPS record 300 ms late", 0.3),
                        ("HTTPS record never answered", None)):
        times, accepted = [], 0
        for _ in range(runs):
            ech = EchServer(service_port, tls, "ech-public.test", folder)
            doh = DohServer(tls, resolver_port, {"quorvane-service.test": "127.0.0.1"},
                            {"quorvane-service.test": https_record_with_ech("quorvane-service.test", ech.config_list)})
            doh.https_delay = delay
            try:
                def arrived():
                    try:
                        return ech.next_request(timeout=0.01)
                    except queue.Empty:
                        return None
                seconds, request = one_load(binary, arrived)
                times.append(seconds)
                accepted += bool(request.get("ech"))
            finally:
                doh.close()
                ech.close()
        results[case] = (times, accepted)
    return results


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    in_private_network()
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else RUNS_DEFAULT
    e2e, base_port = point_at_build(build)
    folder = tempfile.mkdtemp(prefix="quorvane-bench-")
    results = resolver_cases(e2e, base_port, runs)
    results.update(ech_cases(e2e, base_port, runs, folder))
    print(f"page load, button to service page, seconds ({runs} runs each, a fresh client per run)")
    print(f"{'case':32} {'median':>7}  runs")
    for case, (times, accepted) in results.items():
        singles = " ".join(f"{t:.2f}" for t in times)
        ech = "" if accepted is None else f"  ECH accepted {accepted}/{len(times)}"
        print(f"{case:32} {statistics.median(times):7.2f}  {singles}{ech}")


if __name__ == "__main__":
    main()
