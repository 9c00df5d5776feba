"""Log lines that only the server writes: whatever a client or a remote service sends, each
request leaves one access-log line, app.log entries stay whole, diagnostic lines are escaped and
cut; and one client is one address, however it is spelt."""

import json
import re
import socket
import uuid

import pytest
import redis

from bot_site import add_api, bot_site, run_api
from installation import ADMIN_LOGIN

ENV = {"ZV_TRUSTED_PROXIES": "127.0.0.1", "ZV_REQUEST_IDS": "1", "ZV_HTTP_DIAGNOSTIC_ROUTES": "1"}
FORGED = ('[ZV] 1999/12/31 - 23:59:59 | 200 |     0.100ms |        10.9.9.9 | POST    '
          '"/zv/api/admin/admin/update_password"')
ACCESS_LINE = re.compile(r'\[ZV\] \d{4}/\d\d/\d\d - \d\d:\d\d:\d\d \| +\d{3} \| +\d+\.\d{3}ms'
                         r' \| +[0-9a-f.:]+ \| [A-Z_]+ +".*" \| [A-Za-z0-9._-]{1,64}')
CONTROL = re.compile(r"[\x00-\x1f\x7f\x80-\x9f\u2028\u2029]")
SPELLINGS = ["203.0.113.7", "::ffff:203.0.113.7", "::FFFF:203.0.113.7",
             "0:0:0:0:0:ffff:cb00:7107"]


@pytest.fixture(scope="module")
def site(tmp_path_factory, mysql_port, redis_port):
    with bot_site(tmp_path_factory.mktemp("log_lines"), mysql_port, redis_port, env=ENV) as s:
        yield s


def send_raw(port, head: bytes):
    """Sends the request head byte for byte (no client-side checks) and gives the status."""
    with socket.create_connection(("127.0.0.1", port), timeout=30) as sock:
        sock.sendall(head + b"Host: 127.0.0.1\r\nConnection: close\r\n\r\n")
        answer = b""
        while chunk := sock.recv(65536):
            answer += chunk
    return int(answer.split(b" ", 2)[1])


def lines_with(text, marker):
    return [line for line in text.split("\n") if marker in line]


def test_hostile_requests_leave_one_whole_access_line_each(site):
    server, _, _ = site
    cases = [
        # (request head, "{m}" standing for a marker in its path; the client address shown)
        (b"GET /{m}%0A" + FORGED.replace(" ", "%20").encode() + b" HTTP/1.1\r\n", "127.0.0.1"),
        (b"GET /{m}%0D%0A%0D%0Aforged HTTP/1.1\r\n", "127.0.0.1"),
        (b"GET /{m}%1B[31mred%1B[0m%1B]0;title%07 HTTP/1.1\r\n", "127.0.0.1"),
        (b"GET /{m}%00cut-here HTTP/1.1\r\n", "127.0.0.1"),
        (b"GET /{m}%C2%85%C2%9B31m%E2%80%A8%E2%80%AE HTTP/1.1\r\n", "127.0.0.1"),  # C1, LS, RLO
        (b"GET /{m}%FF%FE%C0%AF%ED%A0%80 HTTP/1.1\r\n", "127.0.0.1"),  # not UTF-8
        (b"GET /{m}/" + b"%0A" * 400 + b" HTTP/1.1\r\n", "127.0.0.1"),  # cut, its length said
        (b"GET /{m}?q=%0Aforged%1B HTTP/1.1\r\n", "127.0.0.1"),
        (b"FOO_BAR /{m} HTTP/1.1\r\n", "127.0.0.1"),
        (b"GET /{m} HTTP/1.1\r\nX-Forwarded-For: fe80::1%" + b"x" * 700 + b"\r\n", "127.0.0.1"),
        (b"GET /{m} HTTP/1.1\r\nX-Forwarded-For: 203.0.113.7\tforged\r\n", "127.0.0.1"),
        (b"GET /{m} HTTP/1.1\r\nX-Forwarded-For: \xff\xfe\x85\r\n", "127.0.0.1"),
        (b"GET /{m} HTTP/1.1\r\nX-Forwarded-For: ::FFFF:203.0.113.7\r\n", "203.0.113.7"),
        (b"GET /{m} HTTP/1.1\r\nX-Request-Id: id\xc2\x85\xff\r\nUser-Agent: \x9b31m\r\n",
         "127.0.0.1"),
    ]
    sent = []
    for head, address in cases:
        marker = "m" + uuid.uuid4().hex
        sent.append((marker, address, head))
        assert send_raw(server.port, head.replace(b"{m}", marker.encode())) == 404, head
    out = server.settled_stdout()
    assert not [line for line in out.split("\n") if line.startswith(FORGED[:24])]
    for marker, address, head in sent:
        found = lines_with(out, marker)
        assert len(found) == 1, (head, found)
        line = found[0]
        assert ACCESS_LINE.fullmatch(line), (head, line)
        assert not CONTROL.search(line), (head, line)
        assert re.search(rf"\| +{re.escape(address)} \| ", line), (head, line)
        if b"%0A" * 400 in head:
            assert re.search(r'(\\n){200,}… \(\d+ bytes\)" \|', line), line
    # Every access line in the output is whole: nothing the clients sent broke one.
    for line in out.split("\n"):
        if line.startswith("[ZV] "):
            assert ACCESS_LINE.fullmatch(line), line


def test_app_log_entries_stay_whole(site):
    server, _, _ = site
    hostile = ["\n" + FORGED, "\r\x1b[31mred\x1b[0m", "a\x00b", "\u2028\u0085\u202e",
               "中文\tkept"]
    markers = []
    for text in hostile:
        marker = "e" + uuid.uuid4().hex
        markers.append(marker)
        r = server.get("/zv/diagnostic/log", params={"text": marker + text},
                       headers={"X-Request-Id": "plain-id-" + marker[:8]})
        assert r.status_code == 200
    # Bytes that are not UTF-8 come only as raw query bytes.
    marker = "e" + uuid.uuid4().hex
    markers.append(marker)
    assert send_raw(server.port, b"GET /zv/diagnostic/log?text=" + marker.encode() +
                    b"%FF%C3%0A HTTP/1.1\r\n") == 200
    assert server.wait_for_log(markers[-1])
    raw = (server.root / "storage" / "logs" / "app.log").read_bytes()
    text = raw.decode("utf-8")  # valid UTF-8 throughout
    for line in text.split("\n")[:-1]:
        if line.startswith("\n") or "[Recovery]" in line or not line.startswith("["):
            continue
        assert not re.search(r"[\x00-\x08\x0a-\x1f\x7f\x80-\x9f\u2028\u2029]", line), line
        parts = line.split("\t")
        assert len(parts) in (4, 5), line
        if len(parts) == 5:
            json.loads(parts[4])
    for marker in markers:
        assert len(lines_with(text, marker)) == 1, marker
    assert "中文\\tkept" in text


def test_diagnostic_lines_are_escaped_and_cut(site):
    server, database, mock = site
    # Not JSON: it is echoed before it is parsed, and the parser's complaint quotes it too.
    body = b"\n" + FORGED.encode() + b"\x1b[31m\xff" + b"x" * 40000
    mock.set("/big", body)
    api = add_api(database, mock.url + "/big", content="{{.v}}")
    assert run_api(server, api)["code"] == 40000
    out = server.settled_stdout()
    lines = lines_with(out, "url请求响应的结果为:")
    assert len(lines) == 1, lines
    assert lines[0].startswith("url请求响应的结果为: \\n" + FORGED + "\\x1b[31m\\xffxxx")
    assert lines[0].endswith(f"… ({len(body)} bytes)"), lines[0][-80:]
    assert len(lines[0].encode()) < 16384 + 100
    for line in out.split("\n"):
        assert not line.startswith(FORGED[:24]), line
        if "1999/12/31" in line:
            assert not CONTROL.search(line), line


def test_one_client_in_four_spellings_is_one_bucket(site, redis_port):
    server, _, _ = site
    remaining = []
    for spelling in SPELLINGS:
        r = server.get("/zv/api/user/my_bot/get_bot_profile",
                       headers={"X-Forwarded-For": spelling})
        assert r.status_code == 200
        remaining.append(int(r.headers["X-RateLimit-Remaining"]))
        server.post(ADMIN_LOGIN, json={"account": "admin", "password": "wrong"},
                    headers={"X-Forwarded-For": spelling})
    assert remaining == [599, 598, 597, 596]
    store = redis.Redis(port=redis_port)
    prefix = f"vo-ded-ide_{server.port}_"
    # Other tests of the module call the user group directly, from 127.0.0.1.
    limiter = [k.decode() for k in store.keys(prefix + "limiter_api_:*")
               if not k.endswith(b":127.0.0.1")]
    assert limiter == [prefix + "limiter_api_:203.0.113.7"]
    throttle = [k.decode() for k in store.keys(prefix + "login_failures:ip:*")]
    assert throttle == [prefix + "login_failures:ip:203.0.113.7"]
    assert store.get(throttle[0]) == b"4"
    out = server.settled_stdout()
    assert len(re.findall(r"\| +203\.0\.113\.7 \| GET +\"/zv/api/user/my_bot/get_bot_profile\"",
                          out)) == 4
    assert "ffff" not in out.lower()
