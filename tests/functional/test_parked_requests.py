"""Requests waiting on a frozen MariaDB or Redis park on their loop: they hold no thread, other
requests on the same loop are served meanwhile, and at the deadline the waits end, their
connections are dropped and the pools serve again."""

import os
import resource
import signal
import socket
import time

import pytest
import requests

from conftest import Server, free_port, make_deployment
from installation import admin_token, envelope, start_installed, wait_until
from metrics_scrape import scrape, value
from private_backends import backends, private_database  # noqa: F401 (a fixture)

READS_MARIADB = "/zv/api/admin/my_bot/get_my_bot_commands"  # the guard, then MariaDB
USES_REDIS = "/zv/api/user/setting/get_setting_of_site"     # the limiter's Redis first
QUICK = "/zv/api/user/encrypt_and_decrypt/get_rsa_public_key"


def one_loop_server(tmp_path, backends, deadline_ms):
    """Installed on the private backends with one I/O loop and the given deadline; the metrics
    on a port of their own."""
    mariadb, redis = backends
    server = Server(make_deployment(tmp_path / "deploy"))
    metrics = f"127.0.0.1:{free_port()}"
    start_installed(server, private_database(mariadb.port), redis.port,
                    env={"ZV_HTTP_IO_THREADS": "1", "ZV_BACKEND_DEADLINE_MS": str(deadline_ms),
                         "ZV_POOL_WAIT_MS": str(deadline_ms), "ZV_METRICS_LISTEN": metrics})
    return server, metrics


@pytest.fixture
def frozen_deployment(tmp_path, backends):
    """A long deadline: requests stay parked while they are counted."""
    server, metrics = one_loop_server(tmp_path, backends, 15000)
    yield server, *backends, metrics
    server.stop()


def threads_of(pid):
    return len(os.listdir(f"/proc/{pid}/task"))


def send_all(port, path, count, headers=""):
    """count connections, each with one request sent and its answer not yet read."""
    socks = []
    for _ in range(count):
        s = socket.create_connection(("127.0.0.1", port), timeout=30)
        s.sendall(f"GET {path} HTTP/1.1\r\nHost: x\r\n{headers}Connection: close\r\n\r\n"
                  .encode())
        socks.append(s)
    return socks


def answered(sock):
    data = b""
    while True:
        chunk = sock.recv(65536)
        if not chunk:
            return data
        data += chunk


def pending(socks):
    """How many of the connections have no answer yet."""
    waiting = 0
    for s in socks:
        s.setblocking(False)
        try:
            s.recv(1, socket.MSG_PEEK)  # an answer or a close: not pending
        except BlockingIOError:
            waiting += 1
        finally:
            s.setblocking(True)
    return waiting


def test_a_thousand_requests_on_a_frozen_backend_hold_no_thread_and_others_are_served(
        frozen_deployment):
    server, mariadb, redis, metrics = frozen_deployment
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 8192)), hard))
    token = admin_token(server)
    assert envelope(server.get(READS_MARIADB, headers={"Authorization": token}))["code"] == 200
    idle_threads = threads_of(server.proc.pid)
    for backend, path, headers in ((mariadb, READS_MARIADB, f"Authorization: {token}\r\n"),
                                   (redis, USES_REDIS, "")):
        os.kill(backend.proc.pid, signal.SIGSTOP)
        try:
            socks = send_all(server.port, path, 1000, headers)
            try:
                # Every request has reached its handler and waits there.
                assert wait_until(lambda: value(scrape(metrics),
                                                'zv_http_requests_in_flight') >= 1000,
                                  timeout=30), path
                assert pending(socks) == 1000
                # No thread for any of them: the process has what it had idle.
                assert threads_of(server.proc.pid) <= idle_threads + 2, path
                # The one loop serves another request meanwhile, at once.
                begin = time.monotonic()
                r = requests.get(server.url + "/zv/info", timeout=10)
                assert r.status_code == 200
                if backend is mariadb:
                    # A handler that waits on nothing frozen (the limiter's Redis, a file).
                    assert envelope(server.get(QUICK))["code"] == 200
                assert time.monotonic() - begin < 1.0, path
            finally:
                os.kill(backend.proc.pid, signal.SIGCONT)
            # Thawed: every one of them is answered.
            for s in socks:
                head = answered(s)
                s.close()
                assert head.startswith(b"HTTP/1.1 "), head[:60]
        finally:
            os.kill(backend.proc.pid, signal.SIGCONT)


def test_at_the_deadline_the_waits_end_their_connections_go_and_the_pools_serve_again(
        tmp_path, backends):
    mariadb, redis = backends
    server, metrics = one_loop_server(tmp_path, backends, 400)
    try:
        token = admin_token(server)
        auth = {"Authorization": token}
        for backend, pool, path, headers in (
                (mariadb, "mariadb", READS_MARIADB, auth), (redis, "redis", USES_REDIS, {})):
            os.kill(backend.proc.pid, signal.SIGSTOP)
            try:
                begin = time.monotonic()
                socks = send_all(server.port, path, 20,
                                 "".join(f"{k}: {v}\r\n" for k, v in headers.items()))
                for s in socks:
                    head = answered(s)
                    s.close()
                    assert head.startswith(b"HTTP/1.1 "), head[:60]
                    assert b'"code":200' not in head, head[:300]
                # Each within its deadline, a new connection's handshake too (the driver's own
                # handshake bound is a whole second).
                assert time.monotonic() - begin < 0.9, pool
                sample = scrape(metrics)
                # The connections the deadline cut are gone, none is left lent out.
                assert value(sample, f'zv_pool_connections_in_use{{pool="{pool}"}}') == 0
            finally:
                os.kill(backend.proc.pid, signal.SIGCONT)
            # The pool serves again at once, on fresh connections.
            assert wait_until(
                lambda: envelope(server.get(path, headers=headers))["code"] == 200, timeout=10)
            for _ in range(20):
                assert envelope(server.get(path, headers=headers))["code"] == 200, pool
    finally:
        server.stop()
