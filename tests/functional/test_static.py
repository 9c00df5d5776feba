"""The three sites and the public storage folder: indexes, listings, conditional and range
requests, and no way out of the served folders."""

import http.client
import os
import re
import time
from email.utils import formatdate

import pytest

from conftest import APP_JS, SECRET, free_port, raw_request

NOT_FOUND = "接口地址或资源文件不存在(404)"
IDENTITY = {"Accept-Encoding": "identity"}


def read(server, relative):
    return (server.root / "storage" / relative).read_bytes()


@pytest.mark.parametrize("path,file", [
    ("/", "web/frontend/index.html"),
    ("/frontend/", "web/frontend/index.html"),
    ("/backend/", "web/backend/index.html"),
    ("/admin", "web/backend/index.html"),
    ("/install", "tools/install/index.html"),
    ("/install/", "tools/install/index.html"),
])
def test_site_indexes(site, path, file):
    r = site.get(path, headers=IDENTITY)
    assert r.status_code == 200
    assert r.headers["Content-Type"].startswith("text/html")
    assert r.content == read(site, file)


@pytest.mark.parametrize("admin_path,serving_route,missing_route", [
    ("/my/panel/", "/mypanel", "/admin"),
    ("", "/admin", "/mypanel"),
    ("console", "/console", "/admin"),
])
def test_back_office_path(server, admin_path, serving_route, missing_route):
    port = free_port()
    server.write_config({"zv_app": {"port": port}, "admin": {"path": admin_path, "desc": "x"}})
    server.start(port=port)
    r = server.get(serving_route, headers=IDENTITY)
    assert r.status_code == 200
    assert r.content == read(server, "web/backend/index.html")
    r = server.get(missing_route)
    assert (r.status_code, r.text) == (404, NOT_FOUND)


@pytest.mark.parametrize("admin_path", ["/", "install", "/in/stall/"])
def test_back_office_path_colliding_with_a_route_ends_the_process(server, admin_path):
    port = free_port()
    server.write_config({"zv_app": {"port": port}, "admin": {"path": admin_path}})
    server.start(port=port, wait=False)
    assert server.wait_exit(timeout=30) != 0
    assert "程序停止运行,执行内存清理等处理" in server.app_log()


@pytest.mark.parametrize("path", [
    "/frontend/missing.js",
    "/frontend/docs/missing/",
    "/backend/missing.css",
    "/install/missing.js",
    "/zv/storage/public/missing.png",
    "/zv/storage/public/images/",       # the public folder never lists
    "/zv/storage/public/",
    "/zv/storage/private/rsa/private.pem",
    "/zv/storage/private/",
    "/storage/app/private/rsa/private.pem",
])
def test_missing_files_get_the_not_found_text(site, path):
    r = site.get(path)
    assert (r.status_code, r.text) == (404, NOT_FOUND)
    assert r.headers["Content-Type"] == "text/plain; charset=utf-8"


def test_public_storage_serves_files(site):
    r = site.get("/zv/storage/public/images/photo.png")
    assert r.status_code == 200
    assert r.headers["Content-Type"] == "image/png"
    assert r.content == read(site, "app/public/images/photo.png")


def test_folder_without_index_is_listed_in_a_site(site):
    # A name that looks escaped already, with a blank and a character of several bytes.
    (site.root / "storage/web/frontend/docs/100%41 看.txt").write_text("odd\n")
    (site.root / "storage/web/frontend/docs/mailto:x").write_text("colon\n")
    r = site.get("/frontend/docs/", headers=IDENTITY)
    assert r.status_code == 200
    assert r.headers["Content-Type"].startswith("text/html")
    assert 'href="a.txt"' in r.text
    assert 'href="sub/"' in r.text
    assert "b&amp;c.txt" in r.text and "b&c.txt" not in r.text
    assert "index.html" not in r.text
    link = "100%2541%20%E7%9C%8B.txt"
    assert f'href="{link}"' in r.text
    assert site.get("/frontend/docs/" + link, headers=IDENTITY).text == "odd\n"
    # Relative to the folder, not a link of another scheme.
    assert 'href="./mailto:x"' in r.text
    assert site.get("/frontend/docs/./mailto:x", headers=IDENTITY).text == "colon\n"


@pytest.mark.parametrize("path,location", [
    ("/frontend", "/frontend/"),
    ("/backend", "/backend/"),
    ("/zv/info/", "/zv/info"),
    ("/admin/", "/admin"),
    ("/frontend?lang=zh&x=1", "/frontend/?lang=zh&x=1"),
    ("/zv/info/?a=b", "/zv/info?a=b"),
])
def test_trailing_slash_redirects_keep_the_query(site, path, location):
    r = site.get(path)
    assert r.status_code == 301
    assert r.headers["Location"] == location


def test_trailing_slash_redirect_of_a_method_other_than_get_is_307(site):
    # HEAD is registered for the folders, so HEAD /frontend differs only by the slash.
    r = site.request("HEAD", "/frontend?q=1")
    assert r.status_code == 307
    assert r.headers["Location"] == "/frontend/?q=1"


@pytest.mark.parametrize("path,location_end", [
    ("/frontend/docs", "docs/"),            # a folder asked without its slash
    ("/frontend/app.js/", "app.js"),        # a file asked with a slash
    ("/frontend/index.html", "./"),         # the index by name
])
def test_folder_and_file_name_redirects(site, path, location_end):
    r = site.get(path)
    assert r.status_code == 301
    assert r.headers["Location"].endswith(location_end)


@pytest.mark.parametrize("range_header,status,content_range,body", [
    ("bytes=0-9", 206, f"bytes 0-9/{len(APP_JS)}", APP_JS[:10]),
    ("bytes=-5", 206, f"bytes {len(APP_JS) - 5}-{len(APP_JS) - 1}/{len(APP_JS)}", APP_JS[-5:]),
    ("bytes=100-", 206, f"bytes 100-{len(APP_JS) - 1}/{len(APP_JS)}", APP_JS[100:]),
    (f"bytes={len(APP_JS)}-", 416, f"bytes */{len(APP_JS)}", None),
    ("bytes=999999-1000000", 416, f"bytes */{len(APP_JS)}", None),
])
def test_range_requests(site, range_header, status, content_range, body):
    r = site.get("/frontend/app.js", headers={**IDENTITY, "Range": range_header})
    assert r.status_code == status
    assert r.headers["Content-Range"] == content_range
    if body is not None:
        assert r.text == body
        assert r.headers["Content-Length"] == str(len(body))


def test_several_ranges_give_a_multipart_answer(site):
    r = site.get("/frontend/app.js", headers={**IDENTITY, "Range": "bytes=0-4,10-14"})
    assert r.status_code == 206
    kind, _, boundary = r.headers["Content-Type"].partition("; boundary=")
    assert kind == "multipart/byteranges" and boundary
    parts = r.content.split(b"--" + boundary.encode())
    assert len(parts) == 4 and parts[-1].strip() == b"--"
    assert parts[1].endswith(b"\r\n\r\n" + APP_JS[0:5].encode() + b"\r\n")
    assert f"Content-Range: bytes 10-14/{len(APP_JS)}".encode() in parts[2]
    assert parts[2].endswith(b"\r\n\r\n" + APP_JS[10:15].encode() + b"\r\n")


def test_file_too_large_for_the_memory_cache_is_served_whole(site):
    big = bytes(range(256)) * (12 << 10)  # 3 MiB
    (site.root / "storage/web/frontend/big.bin").write_bytes(big)
    for _ in range(2):
        r = site.get("/frontend/big.bin", headers=IDENTITY)
        assert r.status_code == 200 and r.content == big
    r = site.get("/frontend/big.bin", headers={**IDENTITY, "Range": "bytes=3000000-3000009"})
    assert r.status_code == 206 and r.content == big[3000000:3000010]


def test_if_modified_since(site):
    first = site.get("/frontend/app.js", headers=IDENTITY)
    last_modified = first.headers["Last-Modified"]
    r = site.get("/frontend/app.js", headers={**IDENTITY, "If-Modified-Since": last_modified})
    assert r.status_code == 304
    assert r.content == b""
    older = formatdate(0, usegmt=True)
    r = site.get("/frontend/app.js", headers={**IDENTITY, "If-Modified-Since": older})
    assert r.status_code == 200 and r.text == APP_JS


# Each case: the conditional fields ({etag}, {strong}, {date}, {future} and {past} are filled
# in), and the status they give.
CONDITIONS = [
    ([], 200),
    ([("If-None-Match", "{etag}")], 304),
    ([("If-None-Match", "{strong}")], 304),                    # weak comparison
    ([("If-None-Match", '"other", {etag}')], 304),
    ([("If-None-Match", '"other"'), ("If-None-Match", "{etag}")], 304),  # two fields, one list
    ([("If-None-Match", "*")], 304),
    ([("If-None-Match", '"other"')], 200),
    ([("If-None-Match", 'W/"other", "x,y"')], 200),
    ([("If-None-Match", "{etag}x")], 200),                       # malformed: matches nothing
    ([("If-None-Match", '"other"'), ("If-Modified-Since", "{date}")], 200),  # tags decide
    ([("If-None-Match", "{etag}"), ("If-Modified-Since", "{past}")], 304),
    ([("If-Modified-Since", "{date}")], 304),
    ([("If-Modified-Since", "{future}")], 200),                  # a date to come says nothing
    ([("If-Range", "{etag}"), ("Range", "bytes=0-9")], 200),     # a weak tag never matches
    ([("If-Range", "{date}"), ("Range", "bytes=0-9")], 206),
]


@pytest.mark.parametrize("path,file", [
    ("/frontend/app.js", "web/frontend/app.js"),
    ("/zv/storage/public/images/photo.png", "app/public/images/photo.png"),
    ("/frontend/big.bin", "web/frontend/big.bin"),  # streamed from disk, never cached
])
def test_entity_tags_and_conditional_requests(site, path, file):
    big = site.root / "storage/web/frontend/big.bin"
    big.write_bytes(bytes(range(256)) * (12 << 10))
    first = site.get(path, headers=IDENTITY)
    etag, date = first.headers["ETag"], first.headers["Last-Modified"]
    assert re.fullmatch(r'W/"[0-9a-f]+-[0-9a-f]+"', etag), etag
    now = time.time()
    values = {"etag": etag, "strong": etag[2:], "date": date,
              "future": formatdate(now + 86400, usegmt=True), "past": formatdate(0, usegmt=True)}
    for method in ("GET", "HEAD"):
        for fields, status in CONDITIONS:
            headers = [("Accept-Encoding", "identity")] + [
                (name, text.format(**values)) for name, text in fields]
            got, answer, body = raw_request(site.port, path, method=method, headers=headers)
            assert got == status, (method, fields)
            assert answer["ETag"] == etag, (method, fields)
            if status == 304:
                assert body == b"" and "Content-Type" not in answer, fields
            elif method == "GET":
                expected = read(site, file)
                assert body == (expected[:10] if status == 206 else expected), fields

    # The same size and second, another nanosecond: another tag, and the old one is stale.
    on_disk = site.root / "storage" / file
    stat = on_disk.stat()
    os.utime(on_disk, ns=(stat.st_atime_ns, stat.st_mtime_ns + 1000))
    r = site.get(path, headers={**IDENTITY, "If-None-Match": etag})
    assert r.status_code == 200 and r.headers["ETag"] not in ("", etag)
    assert r.headers["Last-Modified"] == date


def test_edited_file_is_served_fresh(site):
    assert site.get("/frontend/docs/a.txt").text == "alpha\n"
    (site.root / "storage/web/frontend/docs/a.txt").write_text("alpha, edited and longer\n")
    assert site.get("/frontend/docs/a.txt").text == "alpha, edited and longer\n"


@pytest.mark.parametrize("target", [
    "/frontend/../secret.txt",
    "/frontend/../../../secret.txt",
    "/frontend/%2e%2e/%2e%2e/%2e%2e/secret.txt",
    "/frontend/..%2f..%2f..%2fsecret.txt",
    "/frontend/%2e%2e%2f%2e%2e%2f%2e%2e%2fsecret.txt",
    "/frontend/..\\..\\..\\secret.txt",
    "/frontend/..%5c..%5c..%5csecret.txt",
    "/frontend//..//..//..//secret.txt",
    "/frontend/%00/../../../secret.txt",
    "/backend/....//....//....//secret.txt",
    "/install/../../../secret.txt",
    "/../../secret.txt",
    "/zv/storage/public/../private/rsa/private.pem",
    "/zv/storage/public/%2e%2e/private/rsa/private.pem",
    "/zv/storage/public/..%2fprivate%2frsa%2fprivate.pem",
    "/zv/storage/public/images/..%2f..%2f..%2f..%2fsecret.txt",
    "/frontend/leak.txt",        # symbolic link to a file outside the site
    "/frontend/rel.txt",         # relative symbolic link climbing out
    "/frontend/out/inner.txt",   # symbolic link to a folder outside
    "/frontend/out/",
    "http://127.0.0.1/frontend/../../../secret.txt",
    "*",
])
def test_paths_never_leave_the_served_folders(site, target):
    status, _, body = raw_request(site.port, target)
    assert SECRET.encode() not in body
    assert status in (301, 400, 404), (status, body[:200])


@pytest.mark.parametrize("target,expected", [
    ("/frontend/docs/../app.js", APP_JS),
    ("/frontend/./docs/./a.txt", "alpha\n"),
    ("/frontend/%64ocs/a.txt", "alpha\n"),
])
def test_paths_normalised_inside_the_folder_still_serve(site, target, expected):
    status, _, body = raw_request(site.port, target)
    assert (status, body.decode()) == (200, expected)


@pytest.mark.parametrize("path,status", [
    ("/", 404),          # GET-only routes have no HEAD
    ("/admin", 404),
    ("/install", 307),   # HEAD /install/ exists: redirected with 307
    ("/frontend/", 200),
    ("/zv/storage/public/images/photo.png", 200),
])
def test_head_follows_the_route_table(site, path, status):
    assert site.request("HEAD", path).status_code == status


def test_head_gives_length_without_body(site):
    conn = http.client.HTTPConnection("127.0.0.1", site.port, timeout=10)
    try:
        conn.request("HEAD", "/frontend/app.js", headers=IDENTITY)
        head = conn.getresponse()
        assert head.status == 200
        assert head.headers["Content-Length"] == str(len(APP_JS))
        assert head.read() == b""
        # Had the HEAD answer carried a body, it would be read as this answer's start.
        conn.request("GET", "/frontend/docs/a.txt", headers=IDENTITY)
        get = conn.getresponse()
        assert (get.status, get.read()) == (200, b"alpha\n")
    finally:
        conn.close()
