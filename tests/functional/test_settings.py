"""Deployment settings are checked at start: a value not of its form refuses the start, naming
the variable and the form; good values of each form start; unknown ZV_ names are warned of."""

import re

import pytest
import requests

from conftest import SOURCE_DIR, free_port

WHOLE = "a whole decimal number from {} to {}"
FLAG = "one of 1, 0, true, false, yes, no, on, off"
URL = "an http:// or https:// URL with a host"
HOST_PORT = "host:port with a port from 1 to 65535"
RANGES = "addresses and CIDR ranges (address/prefix: 0-32 for IPv4, 0-128 for IPv6"

# One bad value (or more, where a form has several ways to be wrong) of every setting that has a
# form, with the form the refusal must name.
BAD = [
    ("ZV_METRICS_LISTEN", "127.0.0.1:99999", HOST_PORT),
    ("ZV_METRICS_LISTEN", "127.0.0.1", HOST_PORT),
    ("ZV_METRICS_LISTEN", "::1:9464", HOST_PORT),
    ("ZV_TRUSTED_PROXIES", "10.0.0.0/08", RANGES),
    ("ZV_TRUSTED_PROXIES", "127.0.0.1, ::/129", RANGES),
    ("ZV_REQUEST_IDS", "enabled", FLAG),
    ("ZV_DIAGNOSTICS", "2", FLAG),
    ("ZV_HTTP_DIAGNOSTIC_ROUTES", "y", FLAG),
    ("ZV_HTTP_DRAIN_SECONDS", "-5", WHOLE.format(0, 3600)),
    ("ZV_HTTP_DRAIN_SECONDS", "abc", WHOLE.format(0, 3600)),
    ("ZV_MEMORY_TRIM_SECONDS", "10s", WHOLE.format(0, 86400)),
    ("ZV_HTTP_WORKERS", "0", WHOLE.format(1, 4096)),
    ("ZV_HTTP_QUEUE_LENGTH", "08", WHOLE.format(1, 1000000)),
    ("ZV_HTTP_OUTGOING_CALLS", "1e3", WHOLE.format(1, 1000000)),
    ("ZV_HTTP_MAX_CONNECTIONS", "1000001", WHOLE.format(1, 1000000)),
    ("ZV_HTTP_MAX_BODY_BYTES", "1MB", WHOLE.format(1, 1 << 30)),
    ("ZV_HTTP_MAX_UPLOAD_BYTES", "-1", WHOLE.format(1, 1 << 40)),
    ("ZV_HTTP_MAX_BODIES_IN_FLIGHT_BYTES", "0", WHOLE.format(1, 1 << 40)),
    ("ZV_IMAGE_MAX_PIXELS", "5.0e7", WHOLE.format(1, 10 ** 12)),
    ("ZV_HTTP_MAX_HEADER_BYTES", "512", WHOLE.format(1024, 1 << 20)),
    ("ZV_HTTP_HEADER_TIMEOUT_SECONDS", "0", WHOLE.format(1, 86400)),
    ("ZV_HTTP_BODY_TIMEOUT_SECONDS", " 30", WHOLE.format(1, 86400)),
    ("ZV_HTTP_WRITE_TIMEOUT_SECONDS", "+60", WHOLE.format(1, 86400)),
    ("ZV_HTTP_IDLE_TIMEOUT_SECONDS", "86401", WHOLE.format(1, 86400)),
    ("ZV_HTTP_MIN_BYTES_PER_SECOND", "0x400", WHOLE.format(1, 1 << 30)),
    ("ZV_POOL_WAIT_MS", "0", WHOLE.format(1, 3600000)),
    ("ZV_BACKEND_DEADLINE_MS", "5s", WHOLE.format(1, 3600000)),
    ("ZV_FETCH_TIMEOUT_SECONDS", "3601", WHOLE.format(1, 3600)),
    ("ZV_FETCH_MAX_BYTES", "99999999999", WHOLE.format(1, 1 << 30)),
    ("ZV_IP_LOCATION_TIMEOUT_SECONDS", "five", WHOLE.format(1, 3600)),
    ("ZV_HTTP_LISTEN_ADDRESS", "localhost", "an IPv4 or IPv6 address"),
    ("ZV_PUBLIC_URL", "chat.example.com", URL),
    ("ZV_QUOTE_SERVICE_URL", "ftp://quotes.example.com", URL),
    ("ZV_PRODUCT_PAGE_URL", "https://", URL),
    ("ZV_SUPPORT_URL", "/support", URL),
    ("ZV_IP_LOCATION_URL", "apis.map.qq.com", URL),
    ("ZV_SHORT_VIDEO_PREFIXES", "https://v.douyin.com,v.kuaishou.com",
     "http:// or https:// URLs separated by commas"),
    ("ZV_ADMIN_EMAIL", "admin", "an e-mail address (name@domain)"),
    ("ZV_SEED_MAIL_DOMAIN", "example..com", "a domain name"),
    ("ZV_AES_KEY", "seventeen-bytes!!", "exactly 16 bytes"),
    ("ZV_EMBED_ORIGINS", "https://shop.example/page", "origins (http:// or https://"),
    ("ZV_EMBED_ORIGINS", "https://shop.example,*", "origins (http:// or https://"),
]


@pytest.mark.parametrize("name,value,form", BAD, ids=[f"{n}={v}" for n, v, _ in BAD])
def test_a_bad_value_refuses_the_start(server, name, value, form):
    server.start(env={name: value}, wait=False)
    status = server.wait_exit(timeout=20)
    assert status != 0
    lines = server.stderr().splitlines()
    refusal = [line for line in lines if line.startswith(name + ": ")]
    # The form, and never the value: it may be a secret.
    assert len(refusal) == 1, lines
    assert refusal[0].startswith(f"{name}: the value is refused; it takes {form}"), refusal
    # Refused before anything else: no log written, no key pair made.
    assert not (server.root / "storage" / "logs" / "app.log").exists()
    assert not (server.root / "storage" / "app" / "private" / "rsa").exists()


def test_every_refusal_is_named_at_once(server):
    server.start(env={"ZV_HTTP_WORKERS": "lots", "ZV_REQUEST_IDS": "sure"}, wait=False)
    assert server.wait_exit(timeout=20) != 0
    named = {line.split(":")[0] for line in server.stderr().splitlines() if ": the value" in line}
    assert named == {"ZV_HTTP_WORKERS", "ZV_REQUEST_IDS"}


def test_good_values_of_each_form_start_and_apply(server):
    port, metrics_port = free_port(), free_port()
    server.write_config({"zv_app": {"port": port}})
    server.start(port=port, env={
        "ZV_REQUEST_IDS": "yes",  # was taken as off
        "ZV_METRICS_LISTEN": f"127.0.0.1:{metrics_port}",
        "ZV_TRUSTED_PROXIES": "127.0.0.1 10.0.0.0/8, ::1/128,fd00::/8",
        "ZV_HTTP_DRAIN_SECONDS": "5",
        "ZV_MEMORY_TRIM_SECONDS": "0",
        "ZV_HTTP_WORKERS": "4",
        "ZV_DIAGNOSTICS": "On",
        "ZV_HTTP_LISTEN_ADDRESS": "127.0.0.1",
        "ZV_PUBLIC_URL": f"http://127.0.0.1:{port}",
        "ZV_SHORT_VIDEO_PREFIXES": "https://v.example.com,,http://w.example.com",
        "ZV_ADMIN_EMAIL": "ops@mail.example.org",
        "ZV_SEED_MAIL_DOMAIN": "users.example.org",
        "ZV_SITE_KEYWORDS": " any text, at all ",
        "ZV_AES_KEY": "0123456789abcdef",
    })
    r = server.get("/zv/info")
    assert r.status_code == 200
    assert re.fullmatch(r"[0-9a-f]{16}", r.headers.get("X-Request-Id", "")), r.headers
    scrape = requests.get(f"http://127.0.0.1:{metrics_port}/metrics", timeout=10)
    assert scrape.status_code == 200 and "process_open_fds" in scrape.text
    assert "refused" not in server.stderr()
    # A setting that no longer means anything still starts the server, with a warning.
    assert server.wait_for_log("ZV_HTTP_WORKERS is no longer used: handlers run on the I/O loops")


def documented_settings():
    """Every ZV_ variable the settings page names."""
    names = set()
    for line in (SOURCE_DIR / "docs" / "settings.md").read_text().splitlines():
        if line.startswith("| `ZV_"):
            names.update(re.findall(r"`(ZV_\w+)`", line.split(" | ")[0]))
    return names


def test_unknown_names_are_warned_of_and_the_server_starts(server):
    documented = documented_settings()
    assert len(documented) > 40
    tools = {"ZV_TEST_ANYTHING": "1", "ZV_BINARY": "/nowhere", "ZV_SERVE_PORT": "61202",
             "ZV_CLUSTER_PORT": "8080", "ZV_BENCH_LOCKED": "1", "ZV_SOURCE_DIR": "/nowhere"}
    port = free_port()
    server.write_config({"zv_app": {"port": port}})
    # Documented settings set empty take their defaults and are known.
    server.start(port=port, env={**{name: "" for name in documented}, **tools,
                                 "ZV_HTTP_WORKRES": "8", "ZV_SOMETHING_ELSE": "1"})
    assert server.get("/zv/info").status_code == 200
    warned = re.findall(r"^warning: (ZV_\w+) is not a setting of this server and is ignored(.*)$",
                        server.stderr(), flags=re.M)
    names = {name for name, _ in warned}
    assert {"ZV_HTTP_WORKRES", "ZV_SOMETHING_ELSE"} <= names
    assert dict(warned)["ZV_HTTP_WORKRES"] == "; did you mean ZV_HTTP_WORKERS?"
    assert not names & (documented | set(tools)), names
