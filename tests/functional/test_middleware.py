"""Engine-wide and group middleware seen from a client: cache headers, CORS, gzip, and the
envelope of /zv/info."""

import gzip
import json
import re
import time
from datetime import datetime

import pytest

from conftest import APP_JS, PNG, free_port, raw_request
from metrics_scrape import scrape, value

CACHE = "public, max-age=259200"
FOREIGN = "https://elsewhere.example"
PREFLIGHT = {
    "Access-Control-Allow-Credentials": "true",
    "Access-Control-Allow-Methods": "GET,POST,PUT,PATCH,DELETE,HEAD,OPTIONS",
    "Access-Control-Allow-Headers": "Origin,Content-Length,Content-Type,Authorization",
    "Access-Control-Max-Age": "43200",
    "Access-Control-Allow-Origin": "*",
}


def cors_headers(headers):
    return {k: v for k, v in headers.items() if k.lower().startswith("access-control-")}


@pytest.mark.parametrize("path,status,cached", [
    ("/frontend/app.js", 200, True),
    ("/frontend/", 200, True),
    ("/frontend/missing.js", 404, True),
    ("/backend/admin.js", 200, True),
    ("/backend/missing.js", 404, True),
    ("/zv/storage/public/images/photo.png", 200, True),
    ("/zv/storage/public/images/missing.png", 404, True),
    ("/", 200, False),
    ("/admin", 200, False),
    ("/install", 200, False),
    ("/install/", 200, False),
    ("/zv/info", 200, False),
    ("/nothing-here", 404, False),
])
def test_cache_control(site, path, status, cached):
    r = site.get(path)
    assert r.status_code == status
    assert r.headers.get("Cache-Control") == (CACHE if cached else None)


@pytest.mark.parametrize("path", ["/zv/info", "/frontend/app.js", "/nothing-here",
                                  "/zv/api/user/my_bot/get_bot_profile"])
def test_preflight_answers_204_with_the_five_headers(site, path):
    status, headers, body = raw_request(site.port, path, method="OPTIONS", headers=[
        ("Host", f"127.0.0.1:{site.port}"), ("Origin", FOREIGN),
        ("Access-Control-Request-Method", "POST"), ("Accept-Encoding", "gzip")])
    assert status == 204
    assert body == b""
    assert cors_headers(headers) == PREFLIGHT
    assert headers.get("Content-Encoding") is None


def test_options_without_origin_is_not_a_preflight(site):
    r = site.request("OPTIONS", "/zv/info")
    assert r.status_code == 404
    assert cors_headers(r.headers) == {}


@pytest.mark.parametrize("origin_scheme", ["http", "https"])
def test_same_origin_gets_no_cors_headers(site, origin_scheme):
    r = site.get("/zv/info", headers={"Origin": f"{origin_scheme}://127.0.0.1:{site.port}"})
    assert r.status_code == 200
    assert cors_headers(r.headers) == {}


@pytest.mark.parametrize("path,status", [("/zv/info", 200), ("/nothing-here", 404),
                                         ("/frontend/app.js", 200)])
def test_cross_origin_request_exposes_headers(site, path, status):
    r = site.get(path, headers={"Origin": FOREIGN})
    assert r.status_code == status
    assert cors_headers(r.headers) == {
        "Access-Control-Allow-Credentials": "true",
        "Access-Control-Expose-Headers": "New-Token,New-Expires-In,Content-Disposition",
        "Access-Control-Allow-Origin": "*",
    }


def gzip_get(site, path, accept_encoding="gzip, deflate"):
    headers = [("Host", f"127.0.0.1:{site.port}")]
    if accept_encoding is not None:
        headers.append(("Accept-Encoding", accept_encoding))
    return raw_request(site.port, path, headers=headers)


def test_script_is_compressed_with_vary_and_its_own_length(site):
    status, headers, body = gzip_get(site, "/frontend/app.js")
    assert status == 200
    assert headers["Content-Encoding"] == "gzip"
    assert headers["Vary"] == "Accept-Encoding"
    assert int(headers["Content-Length"]) == len(body)
    assert len(body) < len(APP_JS)
    assert gzip.decompress(body).decode() == APP_JS


def test_api_answer_and_not_found_text_are_compressed(site):
    status, headers, body = gzip_get(site, "/zv/info")
    assert status == 200 and headers["Content-Encoding"] == "gzip"
    assert json.loads(gzip.decompress(body))["msg"] == "应用信息"
    status, headers, body = gzip_get(site, "/nothing-here")
    assert status == 404 and headers["Content-Encoding"] == "gzip"
    assert gzip.decompress(body).decode() == "接口地址或资源文件不存在(404)"


@pytest.mark.parametrize("path,accept_encoding,expected", [
    ("/frontend/logo.png", "gzip", PNG),
    ("/zv/storage/public/images/photo.png", "gzip", PNG),
    ("/frontend/app.js", None, APP_JS.encode()),
    ("/frontend/app.js", "identity", APP_JS.encode()),
    ("/frontend/app.js", "br, deflate", APP_JS.encode()),
])
def test_not_compressed(site, path, accept_encoding, expected):
    status, headers, body = gzip_get(site, path, accept_encoding)
    assert status == 200
    assert headers.get("Content-Encoding") is None
    assert body == expected
    assert int(headers["Content-Length"]) == len(expected)


def test_not_modified_answer_carries_no_encoding_and_no_body(site):
    first = site.get("/frontend/app.js")
    status, headers, body = raw_request(site.port, "/frontend/app.js", headers=[
        ("Accept-Encoding", "gzip"), ("If-Modified-Since", first.headers["Last-Modified"])])
    assert status == 304 and body == b""
    assert headers.get("Content-Encoding") is None


def test_info_envelope(site):
    before = int(time.time())
    status, headers, body = raw_request(site.port, "/zv/info")
    assert status == 200
    assert headers["Content-Type"] == "application/json; charset=utf-8"
    envelope = json.loads(body, object_pairs_hook=list)
    assert [k for k, _ in envelope] == ["code", "data", "msg", "exec_time"]
    fields = dict(envelope)
    assert fields["code"] == 200
    assert fields["msg"] == "应用信息"
    assert isinstance(fields["exec_time"], int) and 0 <= fields["exec_time"] < 1000
    data = fields["data"]
    assert [k for k, _ in data] == ["program_name", "version", "start_timestamp",
                                    "elapsed_time", "displayElapsedTime"]
    info = dict(data)
    assert info["program_name"] == "vo-ded-ide"
    assert info["version"] == "3.0.0"
    assert re.fullmatch(r"\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}", info["start_timestamp"])
    started = datetime.strptime(info["start_timestamp"], "%Y-%m-%d %H:%M:%S").timestamp()
    assert before - 60 <= started <= before + 1
    assert re.fullmatch(r"0d0h0m\d{1,2}s", info["elapsed_time"])
    assert info["displayElapsedTime"] == "0天0时0分"


def test_uptime_seconds_advance(site):
    first = site.get("/zv/info").json()["data"]["elapsed_time"]
    time.sleep(2.1)
    second = site.get("/zv/info").json()["data"]["elapsed_time"]
    seconds = [int(re.fullmatch(r"0d0h0m(\d+)s", t).group(1)) for t in (first, second)]
    assert seconds[1] - seconds[0] in (2, 3)


@pytest.mark.parametrize("method", ["POST", "PUT", "DELETE"])
def test_info_answers_get_only(site, method):
    r = site.request(method, "/zv/info")
    assert (r.status_code, r.text) == (404, "接口地址或资源文件不存在(404)")


# method, path, status, location, route counted in the metrics, security policy's start, cached
SLASH_REDIRECTS = [
    ("GET", "/frontend", 301, "/frontend/", "/frontend/*filepath", "default-src", True),
    ("GET", "/admin/?x=1", 301, "/admin?x=1", "/admin", "default-src", False),
    ("HEAD", "/install", 307, "/install/", "/install/*filepath", "default-src", False),
    ("GET", "/zv/storage/public", 301, "/zv/storage/public/", "/zv/storage/public/*filepath",
     "sandbox;", True),
    ("GET", "/zv/info/", 301, "/zv/info", "/zv/info", None, False),
    ("POST", "/zv/install/set_mysql/", 307, "/zv/install/set_mysql", "/zv/install/set_mysql",
     None, False),
]


def test_slash_redirects_pass_the_middleware_of_the_route_they_lead_to(server):
    metrics = f"127.0.0.1:{free_port()}"
    port = free_port()
    server.write_config({"zv_app": {"port": port}})
    server.start(port=port, env={"ZV_METRICS_LISTEN": metrics})
    before = scrape(metrics)
    for method, path, status, location, _, policy, cached in SLASH_REDIRECTS:
        r = server.request(method, path, headers={"Origin": FOREIGN})
        assert (r.status_code, r.headers["Location"]) == (status, location), path
        assert r.headers["Access-Control-Allow-Origin"] == "*", path
        assert r.headers.get("Cache-Control") == (CACHE if cached else None), path
        if policy is None:
            assert "Content-Security-Policy" not in r.headers, path
        else:
            assert r.headers["Content-Security-Policy"].startswith(policy), path
            assert r.headers["X-Content-Type-Options"] == "nosniff", path
    after = scrape(metrics)
    log = server.settled_stdout().splitlines()
    for method, path, status, _, route, _, _ in SLASH_REDIRECTS:
        logged = f'"{path.split("?")[0]}"'
        lines = [line for line in log if line.endswith(logged) and f" {method} " in line]
        assert len(lines) == 1 and f" {status} " in lines[0], (path, lines)
        sample = f'zv_http_requests_total{{route="{route}",method="{method}",status="3xx"}}'
        assert value(after, sample) - value(before, sample) == 1, sample
