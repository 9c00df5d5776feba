"""A 50 MB static file: served whole, to gzip-accepting clients, by range, to many at once,
with the server's memory flat throughout."""

import concurrent.futures
import gzip
import hashlib
import time

import pytest
import requests

from conftest import SANITIZED, free_port

SIZE = 50 << 20
IDENTITY = {"Accept-Encoding": "identity"}


def status_kib(server, key):
    for line in open(f"/proc/{server.proc.pid}/status"):
        if line.startswith(key + ":"):
            return int(line.split()[1])
    raise AssertionError("no " + key)


@pytest.fixture(scope="module")
def big_site(tmp_path_factory):
    from conftest import Server, make_deployment

    server = Server(make_deployment(tmp_path_factory.mktemp("big") / "deploy"))
    block = hashlib.sha256(b"seed").digest() * 2048  # 64 KiB, incompressible enough
    data = (block * (SIZE // len(block)))[:SIZE]
    (server.root / "storage/web/frontend/big.bin").write_bytes(data)
    (server.root / "storage/web/frontend/big.js").write_bytes(b"var x = 1;\n" * (SIZE // 11))
    (server.root / "storage/web/frontend/small.js").write_text("var y = 2;\n" * 500)
    port = free_port()
    server.write_config({"zv_app": {"port": port}})
    server.start(port=port)
    yield server, data
    server.stop()


def fetch(server, path, headers):
    r = requests.get(server.url + path, headers=headers, timeout=120, stream=True)
    digest = hashlib.sha256()
    n = 0
    for chunk in r.iter_content(1 << 20, decode_unicode=False):
        digest.update(chunk)
        n += len(chunk)
    return r.status_code, r.headers, n, digest.hexdigest()


def test_served_whole_by_range_and_never_compressed(big_site):
    server, data = big_site
    whole = hashlib.sha256(data).hexdigest()
    status, headers, n, digest = fetch(server, "/frontend/big.bin", IDENTITY)
    assert (status, n, digest) == (200, SIZE, whole)
    assert headers["Content-Length"] == str(SIZE)

    status, headers, n, _ = fetch(server, "/frontend/big.js", {"Accept-Encoding": "gzip"})
    assert (status, n) == (200, SIZE // 11 * 11)
    assert "Content-Encoding" not in headers

    r = requests.get(server.url + "/frontend/big.bin", timeout=60,
                     headers={**IDENTITY, "Range": "bytes=40000000-40000099"})
    assert r.status_code == 206 and r.content == data[40000000:40000100]
    assert r.headers["Content-Range"] == f"bytes 40000000-40000099/{SIZE}"

    r = requests.get(server.url + "/frontend/big.bin", timeout=60,
                     headers={**IDENTITY, "Range": "bytes=0-9,-10"})
    assert r.status_code == 206
    assert r.headers["Content-Type"].startswith("multipart/byteranges; boundary=")
    assert data[:10] in r.content and data[-10:] in r.content

    r = requests.head(server.url + "/frontend/big.bin", timeout=30)
    assert r.headers["Content-Length"] == str(SIZE) and r.content == b""

    # A small text file is still compressed.
    r = requests.get(server.url + "/frontend/small.js", timeout=30,
                     headers={"Accept-Encoding": "gzip"}, stream=True)
    assert r.headers["Content-Encoding"] == "gzip"
    assert gzip.decompress(r.raw.read()) == ("var y = 2;\n" * 500).encode()


def test_ten_clients_at_once_and_66_in_a_row_keep_memory_flat(big_site):
    server, data = big_site
    whole = hashlib.sha256(data).hexdigest()
    fetch(server, "/frontend/big.bin", IDENTITY)  # warm
    peak_before = status_kib(server, "VmHWM")
    kinds = [IDENTITY, {"Accept-Encoding": "gzip"}, {**IDENTITY, "Range": "bytes=1000-"}]
    with concurrent.futures.ThreadPoolExecutor(10) as pool:
        results = list(pool.map(lambda i: fetch(server, "/frontend/big.bin", kinds[i % 3]),
                                range(10)))
    for i, (status, _, n, digest) in enumerate(results):
        if i % 3 == 2:
            assert (status, n) == (206, SIZE - 1000)
        else:
            assert (status, n, digest) == (200, SIZE, whole)
    for i in range(66):
        status, _, n, _ = fetch(server, "/frontend/big.js" if i % 2 else "/frontend/big.bin",
                                {"Accept-Encoding": "gzip"})
        assert status == 200 and n >= SIZE - 11
    if SANITIZED:
        return  # the sanitizer's shadow memory and quarantine say nothing of ours
    grown_mib = (status_kib(server, "VmHWM") - peak_before) / 1024
    assert grown_mib < 40, f"peak memory grew by {grown_mib:.0f} MiB"
    assert status_kib(server, "VmRSS") / 1024 < 100
