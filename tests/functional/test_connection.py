"""Routing misses, protocol limits and connection reuse."""

import http.client
import socket
import time

import pytest

from conftest import free_port

NOT_FOUND = "接口地址或资源文件不存在(404)"


@pytest.mark.parametrize("method,path", [
    ("GET", "/nothing-here"),
    ("POST", "/"),
    ("DELETE", "/"),
    ("PUT", "/frontend/index.html"),
    ("POST", "/install"),
    ("PATCH", "/zv/info"),
    ("GET", "/zv"),
    ("GET", "/zv/api/user/my_bot/get_bot_profile"),
    ("POST", "/zv/api/admin/admin/login_by_account"),
    ("GET", "/zv/install/nothing"),
])
def test_unknown_paths_and_wrong_methods(serving, method, path):
    r = serving.request(method, path)
    assert (r.status_code, r.text) == (404, NOT_FOUND)
    assert r.headers["Content-Type"] == "text/plain; charset=utf-8"


def test_not_found_passes_the_access_log(serving):
    serving.get("/nothing-here")
    # Access lines are written in batches, a few times a second.
    deadline = time.time() + 3
    while True:
        lines = [line for line in serving.settled_stdout().splitlines() if "/nothing-here" in line]
        if lines or time.time() > deadline:
            break
        time.sleep(0.05)
    assert len(lines) == 1
    assert " 404 " in lines[0] and "GET" in lines[0]


def test_keep_alive_serves_several_requests_on_one_connection(serving):
    conn = http.client.HTTPConnection("127.0.0.1", serving.port, timeout=10)
    try:
        conn.connect()
        local = conn.sock.getsockname()
        for path, status in [("/zv/info", 200), ("/nothing-here", 404), ("/", 200),
                             ("/frontend", 301), ("/zv/info", 200)]:
            conn.request("GET", path)
            res = conn.getresponse()
            res.read()
            assert res.status == status
            assert res.getheader("Connection") != "close"
            assert conn.sock is not None and conn.sock.getsockname() == local
    finally:
        conn.close()


def test_http10_and_connection_close_end_the_connection(serving):
    for request in (b"GET /zv/info HTTP/1.0\r\n\r\n",
                    b"GET /zv/info HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"):
        with socket.create_connection(("127.0.0.1", serving.port), timeout=10) as s:
            s.sendall(request)
            data = b""
            while chunk := s.recv(65536):
                data += chunk
            assert data.startswith(b"HTTP/1.1 200")
            assert b'"msg":"' in data


def send_raw(port, data):
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        try:
            s.sendall(data)
        except (BrokenPipeError, ConnectionResetError):
            pass
        received = b""
        try:
            while chunk := s.recv(65536):
                received += chunk
        except ConnectionResetError:
            pass
        return received


@pytest.fixture
def small_body_server(server):
    port = free_port()
    server.write_config({"zv_app": {"port": port}})
    return server.start(port=port, env={"ZV_HTTP_MAX_BODY_BYTES": "1024"})


@pytest.mark.parametrize("body_size", [2048, 1 << 20])
def test_oversized_body_is_refused_and_serving_goes_on(small_body_server, body_size):
    port = small_body_server.port
    head = (f"POST /zv/info HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
            f"Content-Length: {body_size}\r\n\r\n").encode()
    answer = send_raw(port, head + b"x" * body_size)
    assert answer.startswith(b"HTTP/1.1 413"), answer[:200]
    r = small_body_server.get("/zv/info")
    assert r.status_code == 200
    # A body under the limit reaches the router (and its not-found answer).
    r = small_body_server.post("/zv/info", data=b"x" * 1000)
    assert r.status_code == 404


def test_chunked_body_over_the_limit_is_refused(small_body_server):
    chunk = b"x" * 800
    body = b"".join(b"%x\r\n%s\r\n" % (len(chunk), chunk) for _ in range(3)) + b"0\r\n\r\n"
    head = b"POST /zv/info HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
    assert send_raw(small_body_server.port, head + body).startswith(b"HTTP/1.1 413")
    assert small_body_server.get("/zv/info").status_code == 200


@pytest.mark.parametrize("header_bytes", [20 << 10, 200 << 10])
def test_huge_header_is_refused_with_431(serving, header_bytes):
    request = (b"GET /zv/info HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * header_bytes +
               b"\r\n\r\n")
    assert send_raw(serving.port, request).startswith(b"HTTP/1.1 431")
    assert serving.get("/zv/info").status_code == 200


@pytest.mark.parametrize("request_bytes", [
    b"NOT A REQUEST\r\n\r\n",
    b"GET nothing HTTP/1.1\r\nHost: x\r\n\r\n",
    b"GET /zv/info HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n",
])
def test_malformed_requests_get_400_and_serving_goes_on(serving, request_bytes):
    assert send_raw(serving.port, request_bytes).startswith(b"HTTP/1.1 400")
    assert serving.get("/zv/info").status_code == 200


def test_termination_writes_the_access_lines_held_for_the_next_batch(serving):
    conn = http.client.HTTPConnection("127.0.0.1", serving.port, timeout=10)
    for i in range(30):
        conn.request("GET", f"/nothing-here/{i}")
        conn.getresponse().read()
    conn.close()
    serving.proc.terminate()  # at once, well within the batch interval
    assert serving.proc.wait(timeout=10) == -15  # still ended by the signal itself
    lines = [line for line in serving.settled_stdout().splitlines() if "/nothing-here/" in line]
    assert len(lines) == 30
