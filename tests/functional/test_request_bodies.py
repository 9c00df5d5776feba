"""Request bodies: each route's limit known before the body is read, bodies streamed into a
private temporary file, and the memory a large JSON body costs."""

import concurrent.futures
import json
import socket

import pytest
import requests

from conftest import free_port

UPLOAD = "/zv/diagnostic/upload"
SET_MYSQL = "/zv/install/set_mysql"


def status_kib(server, key):
    for line in open(f"/proc/{server.proc.pid}/status"):
        if line.startswith(key + ":"):
            return int(line.split()[1])
    raise AssertionError("no " + key)


@pytest.fixture
def bodies(server):
    stale = server.root / "storage/tmp/zv-body-left-by-a-killed-run"
    stale.parent.mkdir(parents=True)
    stale.write_bytes(b"old")
    port = free_port()
    server.write_config({"zv_app": {"port": port}})
    server.start(port=port, env={"ZV_HTTP_DIAGNOSTIC_ROUTES": "1",
                                 "ZV_HTTP_MAX_UPLOAD_BYTES": str(4 << 20)})
    assert not stale.exists()
    return server


def temporary_files(server):
    return sorted(p.name for p in (server.root / "storage/tmp").iterdir())


def chunks(data, size):
    for i in range(0, len(data), size):
        yield data[i:i + size]


def test_streamed_body_lands_in_a_private_file_removed_afterwards(bodies):
    data = bytes(range(256)) * (3 << 12)  # 3 MiB: over the JSON limit, under the upload one
    r = bodies.post(UPLOAD, data=data)
    assert (r.status_code, r.text) == (200, f"file {len(data)} mode 600; body 0")
    r = bodies.post(UPLOAD, data=chunks(data, 100000))  # chunked
    assert (r.status_code, r.text) == (200, f"file {len(data)} mode 600; body 0")
    r = bodies.post(UPLOAD)
    assert (r.status_code, r.text) == (200, "no file; body 0")
    assert temporary_files(bodies) == []


@pytest.mark.parametrize("path,size,status", [
    (UPLOAD, (4 << 20) + 1, 413),      # the upload limit
    (SET_MYSQL, (1 << 20) + 1, 413),   # the default limit of a JSON route
    ("/nothing-here", (1 << 20) + 1, 413),
    ("/nothing-here", 1 << 20, 404),
])
def test_each_route_has_its_limit_before_its_body_is_read(bodies, path, size, status):
    head = (f"POST {path} HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
            f"Content-Length: {size}\r\nExpect: 100-continue\r\n\r\n").encode()
    with socket.create_connection(("127.0.0.1", bodies.port), timeout=30) as s:
        s.sendall(head)
        first = s.recv(65536)
        if status == 413:
            assert first.startswith(b"HTTP/1.1 413"), first  # before any byte of the body
        else:
            assert first.startswith(b"HTTP/1.1 100 Continue"), first
            s.sendall(b"x" * size)
            while b"HTTP/1.1 %d" % status not in first:
                more = s.recv(65536)
                assert more, first
                first += more
    assert temporary_files(bodies) == []


def test_a_large_json_body_to_an_install_route_costs_bounded_memory(bodies):
    body = {"driver": "mysql", "host": "127.0.0.1", "port": 0, "database": "d",
            "username": "u", "password": "p", "charset": "utf8mb4"}
    pad = "[" + ",".join(["{}"] * 330000) + "]"  # about 1 MB of tiny values
    text = json.dumps(body)[:-1] + ', "pad": ' + pad + "}"
    assert 900000 < len(text) <= 1 << 20
    answer = bodies.post(SET_MYSQL, data=text, headers={"Content-Type": "application/json"})
    assert answer.status_code == 200
    before = status_kib(bodies, "VmHWM")

    def send(_):
        return requests.post(bodies.url + SET_MYSQL, data=text, timeout=60,
                             headers={"Content-Type": "application/json"}).json()["code"]

    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        codes = list(pool.map(send, range(8)))
    assert codes == [42200] * 8
    grown_mib = (status_kib(bodies, "VmHWM") - before) / 1024
    assert grown_mib < 64, f"peak memory grew by {grown_mib:.0f} MiB for 8 bodies of 1 MB"


@pytest.mark.parametrize("path", [UPLOAD, SET_MYSQL])
@pytest.mark.parametrize("body,status", [
    (b"5\r\nhello\r\n0\r\n\n", 400),                  # the trailer's end is a bare LF
    (b"5\r\nhello\r\n0\r\nX-Sum: 1\n", 400),          # so is a trailer field's
    (b"5\r\nhello\r\n0;done\r\n\n", 400),
    (b"5\nhello\r\n", 400),                           # and a chunk-size line's
    (b"5\r\nhello\r\n0\r\n\r\n", 200),
    (b"5\r\nhello\r\n0\r\nX-Sum: 1\r\n\r\n", 200),
])
def test_a_chunked_body_that_can_never_end_is_refused_at_once(bodies, path, body, status):
    head = (f"POST {path} HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
            "Transfer-Encoding: chunked\r\n\r\n").encode()
    # Far below the body deadline (30 s): a stall shows as a timeout here.
    with socket.create_connection(("127.0.0.1", bodies.port), timeout=5) as s:
        s.sendall(head + body)
        answer = s.recv(65536)
    assert answer.startswith(b"HTTP/1.1 %d " % status), answer
    assert temporary_files(bodies) == []
