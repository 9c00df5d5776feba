"""Deadlines, the connection cap and full pools, tried with real sockets as a hostile client would.

Deadlines are shortened through the settings; every wait is generous, for a loaded machine.
"""

import os
import resource
import select
import socket
import threading
import time

import pytest
import requests

from conftest import SANITIZED, free_port

SHORT_DEADLINES = {
    "ZV_HTTP_HEADER_TIMEOUT_SECONDS": "2",
    "ZV_HTTP_BODY_TIMEOUT_SECONDS": "2",
    "ZV_HTTP_IDLE_TIMEOUT_SECONDS": "2",
    "ZV_HTTP_WRITE_TIMEOUT_SECONDS": "2",
    "ZV_HTTP_MIN_BYTES_PER_SECOND": "1024",
}


def start(server, env):
    port = free_port()
    server.write_config({"zv_app": {"port": port}})
    return server.start(port=port, env=env)


@pytest.fixture
def strict(server):
    """A server with two-second deadlines."""
    return start(server, SHORT_DEADLINES)


def connect(port, timeout=30):
    return socket.create_connection(("127.0.0.1", port), timeout=timeout)


def read_until_closed(sock, limit=1 << 30):
    data = b""
    try:
        while len(data) < limit:
            chunk = sock.recv(65536)
            if not chunk:
                break
            data += chunk
    except (ConnectionResetError, socket.timeout):
        pass
    return data


def sent_before_close(sock, timeout):
    """What the server sends before it ends the connection; None when it is still open after
    `timeout` seconds."""
    sock.settimeout(timeout)
    data = b""
    try:
        while chunk := sock.recv(65536):
            data += chunk
    except ConnectionResetError:
        pass
    except socket.timeout:
        return None
    return data


class Answers:
    """Reads answers one after another from a connection, by their Content-Length."""

    def __init__(self, sock):
        self.sock = sock
        self.data = b""

    def _more(self):
        chunk = self.sock.recv(65536)
        assert chunk, self.data
        self.data += chunk

    def next(self, head_only=False):
        """(status, head, body); a HEAD answer has a length but no body (head_only)."""
        while b"\r\n\r\n" not in self.data:
            self._more()
        head, _, self.data = self.data.partition(b"\r\n\r\n")
        length = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value)
        if head_only:
            length = 0
        while len(self.data) < length:
            self._more()
        body, self.data = self.data[:length], self.data[length:]
        return int(head.split(b" ")[1]), head.decode("latin-1"), body


def read_answer(sock):
    return Answers(sock).next()


def send_slowly_until_answered(sock, piece, interval, limit):
    """Sends piece every interval until the server answers; the answer and the time taken."""
    begin = time.monotonic()
    answer = b""
    while not answer and time.monotonic() - begin < limit:
        try:
            sock.sendall(piece)
        except (BrokenPipeError, ConnectionResetError):
            break
        readable, _, _ = select.select([sock], [], [], interval)
        if readable:
            try:
                answer = sock.recv(65536)
            except ConnectionResetError:
                break
    return answer + read_until_closed(sock), time.monotonic() - begin


def quickly_served(server, path="/zv/info", limit=5.0):
    begin = time.monotonic()
    r = requests.get(server.url + path, timeout=30)
    return r.status_code == 200 and time.monotonic() - begin < limit


def test_slow_header_is_cut_at_the_deadline_while_others_are_served(strict):
    sock = connect(strict.port)
    sock.sendall(b"GET /zv/info HTTP/1.1\r\n")
    others = []
    watcher = threading.Thread(target=lambda: others.extend(
        quickly_served(strict) for _ in range(10)))
    watcher.start()
    answer, took = send_slowly_until_answered(sock, b"X", 0.5, 20)  # a header byte at a time
    watcher.join()
    assert answer.startswith(b"HTTP/1.1 408"), answer[:100]
    assert took < 15
    assert others == [True] * 10


def test_body_must_keep_a_minimum_pace_but_a_slow_large_one_passes(strict):
    # 10 bytes every half second: far below 1024 bytes a second.
    sock = connect(strict.port)
    sock.sendall(b"POST /zv/info HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n")
    answer, took = send_slowly_until_answered(sock, b"x" * 10, 0.5, 20)
    assert answer.startswith(b"HTTP/1.1 408"), answer[:100]
    assert took < 15

    # 4 KB a second for five seconds: longer than the grace, but at a good pace.
    sock = connect(strict.port)
    sock.sendall(b"POST /zv/info HTTP/1.1\r\nHost: x\r\nContent-Length: 20480\r\n\r\n")
    for _ in range(20):
        sock.sendall(b"y" * 1024)
        time.sleep(0.25)
    status, _, _ = read_answer(sock)
    assert status == 404  # read whole and routed: no such POST route
    sock.close()


def test_idle_keep_alive_connections_end_and_never_stop_new_clients(strict):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < 2048:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 4096), hard))
    idle = []
    try:
        for _ in range(900):
            s = connect(strict.port)
            idle.append(s)
        for s in idle[:50]:  # some of them have been used once
            s.sendall(b"GET /zv/info HTTP/1.1\r\nHost: x\r\n\r\n")
            assert read_answer(s)[0] == 200
        for _ in range(5):
            assert quickly_served(strict)
            assert quickly_served(strict, "/frontend/")
        # Each ends at its deadline and the next sweep: the first waits, the rest are gone by then.
        for s in idle[:50] + idle[-50:]:
            assert sent_before_close(s, 15) == b""
        assert quickly_served(strict)
    finally:
        for s in idle:
            s.close()


def test_a_client_that_never_reads_holds_neither_a_worker_nor_memory(server):
    big = server.root / "storage/web/frontend/big.bin"
    big.write_bytes(bytes(range(256)) * (200 << 12))  # 200 MiB
    srv = start(server, {**SHORT_DEADLINES, "ZV_HTTP_WORKERS": "2"})
    base = rss_kib(srv)
    stuck = []
    try:
        for _ in range(20):
            s = socket.socket()
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            s.settimeout(30)
            s.connect(("127.0.0.1", srv.port))
            s.sendall(b"GET /frontend/big.bin HTTP/1.1\r\nHost: x\r\n\r\n")
            stuck.append(s)
        time.sleep(1)
        for _ in range(4):  # a worker route
            assert quickly_served(srv, "/zv/install/check_install_progress")
        assert rss_kib(srv) - base < 64 << 10
        # Stalled answers are given up: draining a connection ends far short of the file.
        time.sleep(6)
        for s in stuck[:3]:
            received = read_until_closed(s)
            assert 0 < len(received) < 100 << 20
    finally:
        for s in stuck:
            s.close()


def rss_kib(server, key="VmRSS"):
    for line in open(f"/proc/{server.proc.pid}/status"):
        if line.startswith(key + ":"):
            return int(line.split()[1])
    raise AssertionError("no " + key)


def test_connections_beyond_the_cap_are_refused_until_others_close(server):
    srv = start(server, {"ZV_HTTP_MAX_CONNECTIONS": "40"})
    time.sleep(1)  # the start-up probe's connection is gone
    held = [connect(srv.port) for _ in range(40)]
    try:
        for s in held:
            s.sendall(b"GET /zv/info HTTP/1.1\r\nHost: x\r\n\r\n")
            assert read_answer(s)[0] == 200
        extra = connect(srv.port, timeout=10)
        try:
            extra.sendall(b"GET /zv/info HTTP/1.1\r\nHost: x\r\n\r\n")
        except (BrokenPipeError, ConnectionResetError):
            pass
        refused = read_until_closed(extra)
        assert refused == b"" or refused.startswith(b"HTTP/1.1 503"), refused[:100]
        for s in held[:10]:
            s.close()
        time.sleep(0.5)
        assert quickly_served(srv)
    finally:
        for s in held:
            s.close()


def test_full_pools_answer_503_at_once_while_inline_routes_answer(server):
    (server.root / "storage/web/frontend/page.txt").write_text("static page\n")
    srv = start(server, {"ZV_HTTP_DIAGNOSTIC_ROUTES": "1", "ZV_HTTP_WORKERS": "2",
                         "ZV_HTTP_QUEUE_LENGTH": "2", "ZV_HTTP_OUTGOING_CALLS": "3"})
    slow = []

    def hold(path):
        t = threading.Thread(target=lambda: requests.get(srv.url + path, timeout=60), daemon=True)
        t.start()
        slow.append(t)

    for _ in range(4):  # two running, two queued
        hold("/zv/diagnostic/sleep?ms=6000")
    for _ in range(3):
        hold("/zv/diagnostic/sleep_calling_out?ms=6000")
    time.sleep(1.5)

    begin = time.monotonic()
    for path in ("/zv/diagnostic/sleep?ms=0", "/zv/diagnostic/sleep_calling_out?ms=0"):
        r = requests.get(srv.url + path, timeout=30)
        assert r.status_code == 503, path
        assert r.headers["Retry-After"] == "1"
    assert time.monotonic() - begin < 3
    r = requests.get(srv.url + "/frontend/page.txt", timeout=10)
    assert (r.status_code, r.text) == (200, "static page\n")
    assert quickly_served(srv, limit=2)
    for t in slow:
        t.join()
    for path in ("/zv/diagnostic/sleep?ms=0", "/zv/diagnostic/sleep_calling_out?ms=0"):
        assert requests.get(srv.url + path, timeout=30).status_code == 200


def test_pipelined_requests_are_answered_in_order(serving):
    sock = connect(serving.port)
    sock.sendall(b"GET /zv/info HTTP/1.1\r\nHost: x\r\n\r\n"
                 b"GET /nothing-here HTTP/1.1\r\nHost: x\r\n\r\n"
                 b"HEAD /frontend/ HTTP/1.1\r\nHost: x\r\n\r\n"
                 b"GET /frontend HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
    answers = Answers(sock)
    status, _, body = answers.next()
    assert status == 200 and b'"code":200' in body
    assert answers.next()[0] == 404
    status, head, _ = answers.next(head_only=True)
    assert status == 200 and "Content-Length: " in head
    assert answers.next()[0] == 301
    assert answers.data == b""
    assert read_until_closed(sock) == b""


@pytest.mark.parametrize("request_bytes,status", [
    # A body whose end cannot be known is never run as a second request.
    (b"POST /zv/info HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: identity\r\n\r\n", 400),
    (b"POST /zv/info HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: identity\r\nContent-Length: 40\r\n\r\n", 400),
    (b"POST /zv/info HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, identity\r\n\r\n", 400),
    (b"POST /zv/info HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: foo\r\n\r\n", 400),
    (b"POST /zv/info HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501),
    (b"POST /zv/info HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", 400),
    (b"POST /zv/info HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", 400),
    (b"POST /zv/info HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400),
    (b"GET /zv/info HTTP/1.1\nHost: x\n\n", 400),
    (b"GET /zv/info HTTP/1.1\rHost: x\r\r", 400),
    (b"GET /zv/info HTTP/1.1\r\nHost: x\r\nX-A: a\x00b\r\n\r\n", 400),
    (b"GET /zv/info HTTP/1.1\r\n\r\n", 400),
    (b"GET /zv/info HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400),
    (b"GET /zv/info HTTP/1.1\r\nHost: a b\r\n\r\n", 400),
])
def test_framing_and_host_rules_refuse_and_close(serving, request_bytes, status):
    smuggled = b"GET /nothing-here HTTP/1.1\r\nHost: x\r\n\r\n"
    sock = connect(serving.port)
    try:
        sock.sendall(request_bytes + smuggled)
    except (BrokenPipeError, ConnectionResetError):
        pass
    answer = read_until_closed(sock)
    assert answer.startswith(b"HTTP/1.1 %d" % status), answer[:100]
    assert answer.count(b"HTTP/1.1") == 1, "a second request was answered"
    assert quickly_served(serving)


@pytest.mark.parametrize("request_bytes", [
    b"GET http://example.com/zv/info HTTP/1.1\r\nHost: example.com\r\n\r\n",
    b"GET HTTP://127.0.0.1:1/zv/info?x=1 HTTP/1.1\r\nHost: other\r\n\r\n",
    b"GET /zv/info HTTP/1.0\r\n\r\n",
])
def test_absolute_targets_are_routed_by_their_path(serving, request_bytes):
    sock = connect(serving.port)
    sock.sendall(request_bytes)
    status, _, body = read_answer(sock)
    assert status == 200 and b'"program_name"' in body
    sock.close()


def test_folded_header_lines_are_joined_or_refused(serving):
    sock = connect(serving.port)
    sock.sendall(b"GET /zv/info HTTP/1.1\r\nHost: x\r\nX-Folded: a\r\n b\r\n\r\n")
    status, _, _ = read_answer(sock)
    assert status in (200, 400)
    sock.close()


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


# The sanitizers' runtime probes memory through a pipe of its own; with no descriptor left it
# takes every object for unreadable and reports each virtual call as a wrong type.
@pytest.mark.skipif(SANITIZED, reason="the sanitizer runtime needs descriptors of its own")
def test_out_of_descriptors_the_listener_backs_off_and_resumes(serving):
    pid = serving.proc.pid
    limits = open(f"/proc/{pid}/limits").read()
    soft, hard = [line.split()[3:5] for line in limits.splitlines()
                  if line.startswith("Max open files")][0]
    assert soft == hard  # raised at start
    resource.prlimit(pid, resource.RLIMIT_NOFILE, (64, 64))
    clients = []
    try:
        for _ in range(150):  # more than the descriptors left: the rest wait in the backlog
            clients.append(connect(serving.port))
        time.sleep(1)
        spent = cpu_seconds(pid)
        time.sleep(3)
        assert cpu_seconds(pid) - spent < 1.0, "the accept loop spins"
        assert serving.wait_for_log("接受新连接失败，稍后重试：")
        assert serving.app_log().count("接受新连接失败") == 1
    finally:
        for s in clients:
            s.close()
    deadline = time.time() + 20
    while True:
        try:
            if requests.get(serving.url + "/zv/info", timeout=5).status_code == 200:
                break
        except requests.RequestException:
            pass
        assert time.time() < deadline, "serving did not resume"
        time.sleep(0.2)
