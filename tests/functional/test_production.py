"""How one instance stands in a real deployment: the address it listens on, the client address
behind trusted proxies, liveness and readiness, request IDs, and a drain on termination that
lets the requests in progress finish."""

import http.client
import re
import socket
import subprocess
import threading
import time
import uuid

import redis
import requests

from bot_site import EXECUTE, add_api, bot_site
from conftest import Server, free_port, make_deployment, mysql_root, wait_listening
from installation import ADMIN_LOGIN, installed_site, restart, wait_until
from metrics_scrape import scrape, value

PROXY_ENV = {"ZV_TRUSTED_PROXIES": "127.0.0.1, 10.0.0.0/8", "ZV_REQUEST_IDS": "1",
             "ZV_HTTP_DIAGNOSTIC_ROUTES": "1"}
GENERATED_ID = re.compile(r"^[0-9a-f]{16}$")


def refused(host, port):
    try:
        with socket.create_connection((host, port), timeout=1):
            return False
    except OSError:
        return True


def test_liveness_and_readiness_follow_the_installation(serving, tmp_path, mysql_port,
                                                        redis_port):
    alive = serving.get("/zv/healthz")
    assert (alive.status_code, alive.json()) == (200, {"status": "ok"})
    assert alive.headers["Cache-Control"] == "no-store"
    ready = serving.get("/zv/readyz")
    assert (ready.status_code, ready.json()) == (503, {"status": "not ready",
                                                      "failed": ["not installed"]})
    with installed_site(tmp_path / "installed", mysql_port, redis_port) as (server, _):
        ready = server.get("/zv/readyz")
        assert (ready.status_code, ready.json()) == (200, {"status": "ready"})


def backend_pings(mysql_port, redis_port):
    """PINGs Redis has served, and MariaDB's administrative commands (its pings among them)."""
    redis_pings = redis.Redis(port=redis_port).info("commandstats").get("cmdstat_ping", {})
    conn = mysql_root(mysql_port)
    try:
        with conn.cursor() as c:
            c.execute("SHOW GLOBAL STATUS LIKE 'Com_admin_commands'")
            mariadb_pings = int(c.fetchone()[1])
    finally:
        conn.close()
    return redis_pings.get("calls", 0), mariadb_pings


def test_concurrent_readiness_probes_share_one_ping_a_second(tmp_path, mysql_port, redis_port):
    with installed_site(tmp_path, mysql_port, redis_port) as (server, _):
        before = backend_pings(mysql_port, redis_port)
        started = time.monotonic()
        probes = [socket.create_connection(("127.0.0.1", server.port), timeout=30)
                  for _ in range(500)]
        try:
            for probe in probes:
                probe.sendall(b"GET /zv/readyz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            answers = []
            for probe in probes:
                answer = b""
                while chunk := probe.recv(65536):
                    answer += chunk
                answers.append(answer)
        finally:
            for probe in probes:
                probe.close()
        elapsed = time.monotonic() - started
        after = backend_pings(mysql_port, redis_port)
        assert all(a.startswith(b"HTTP/1.1 200 ") and a.endswith(b'{"status":"ready"}')
                   for a in answers), {a[:200] for a in answers}
        # A result serves for a second after its ping began: one ping a second at most, and one
        # more for the second the burst began in.
        bound = int(elapsed) + 2
        assert 1 <= after[0] - before[0] <= bound, (before, after, elapsed)
        assert after[1] - before[1] <= bound, (before, after, elapsed)


def test_instances_share_a_port_on_different_addresses(tmp_path):
    port = free_port()
    servers = []
    try:
        for i, address in enumerate(["127.0.0.2", "127.0.0.3"]):
            s = Server(make_deployment(tmp_path / f"d{i}"))
            s.write_config({"zv_app": {"port": port}})
            s.start(port=port, env={"ZV_HTTP_LISTEN_ADDRESS": address}, wait=False)
            servers.append(s)
        for address in ["127.0.0.2", "127.0.0.3"]:
            assert wait_until(lambda: not refused(address, port)), address
            r = requests.get(f"http://{address}:{port}/zv/healthz", timeout=5)
            assert r.status_code == 200
        assert refused("127.0.0.1", port)
    finally:
        for s in servers:
            s.stop()


def test_client_address_and_request_ids_behind_a_trusted_proxy(tmp_path, mysql_port, redis_port):
    with installed_site(tmp_path, mysql_port, redis_port, env=PROXY_ENV) as (server, _):
        # The right-most hop the proxies did not add is the client, for the log and the throttle.
        forwarded = {"X-Forwarded-For": "198.51.100.1, 203.0.113.9, 10.1.2.3"}
        assert server.get("/zv/info", headers=forwarded).status_code == 200
        server.post(ADMIN_LOGIN, json={"account": "admin", "password": "wrong"},
                    headers={"X-Forwarded-For": "203.0.113.77"})
        keys = redis.Redis(port=redis_port).keys(
            f"vo-ded-ide_{server.port}_login_failures:ip:*")
        assert [k.decode().rsplit(":", 1)[1] for k in keys] == ["203.0.113.77"]

        cases = [  # (sent X-Request-Id, kept)
            ("trace-42.a_b", True), ("two words", False), ("x" * 65, False), (None, False)]
        for sent, kept in cases:
            headers = {"X-Request-Id": sent} if sent else {}
            got = server.get("/zv/info", headers=headers).headers["X-Request-Id"]
            assert got == sent if kept else GENERATED_ID.match(got), (sent, got)

        marker = "entry-" + uuid.uuid4().hex
        r = server.get("/zv/diagnostic/log", params={"text": marker},
                       headers={"X-Request-Id": "log-id-1"})
        assert (r.status_code, r.headers["X-Request-Id"]) == (200, "log-id-1")
        assert server.wait_for_log(marker)
        entry = next(line for line in server.app_log().splitlines() if marker in line)
        assert '"request_id":"log-id-1"' in entry
        out = server.settled_stdout()
        assert re.search(r"\| +203\.0\.113\.9 \| GET +\"/zv/info\"", out), out
        assert re.search(r"\"/zv/diagnostic/log\" \| log-id-1\n", out), out


def test_without_settings_the_peer_is_the_client_and_no_id_is_given(serving):
    r = serving.get("/zv/info", headers={"X-Forwarded-For": "203.0.113.9",
                                         "X-Request-Id": "abc"})
    assert r.status_code == 200 and "X-Request-Id" not in r.headers
    out = serving.settled_stdout()
    assert "203.0.113.9" not in out
    assert re.search(r"\| +127\.0\.0\.1 \| GET +\"/zv/info\"\n", out), out


def test_drain_lets_requests_in_progress_finish(server):
    port = free_port()
    server.write_config({"zv_app": {"port": port}})
    server.start(port=port, env={"ZV_HTTP_DRAIN_SECONDS": "20", "ZV_HTTP_DIAGNOSTIC_ROUTES": "1"})
    # Connections the server has taken: one idle, two with a slow request under way.
    idle = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    busy = {path: http.client.HTTPConnection("127.0.0.1", port, timeout=10)
            for path in ("/zv/diagnostic/sleep?ms=1500", "/zv/diagnostic/sleep_calling_out?ms=1500")}
    for conn in [idle, *busy.values()]:
        conn.request("GET", "/zv/healthz")
        assert conn.getresponse().read() == b'{"status":"ok"}'
    # The requests are sent before the signal; their answers are read while it drains.
    answers = {}

    def answer(path, conn):
        r = conn.getresponse()
        answers[path] = (r.status, r.read().decode(), r.getheader("Connection"))

    for path, conn in busy.items():
        conn.request("GET", path)
    threads = [threading.Thread(target=answer, args=item) for item in busy.items()]
    for t in threads:
        t.start()
    server.proc.terminate()
    assert wait_until(lambda: refused("127.0.0.1", port), timeout=5)
    idle.sock.settimeout(5)
    assert idle.sock.recv(1) == b""  # the idle connection is closed at once
    for t in threads:
        t.join(timeout=10)
    assert answers == {
        "/zv/diagnostic/sleep?ms=1500": (200, "slept 1500 ms", "close"),
        "/zv/diagnostic/sleep_calling_out?ms=1500": (200, "slept 1500 ms", "close"),
    }
    assert server.wait_exit(timeout=10) == 0
    assert "程序停止运行,执行内存清理等处理" in server.app_log()


CLEAN_UP = "程序停止运行,执行内存清理等处理"


def call_in_background(server, api_id, results):
    """Runs the custom API on a thread of its own; its envelope, or the failure, lands in
    results."""
    def run():
        try:
            results.append(requests.post(server.url + EXECUTE, json={"id": api_id},
                                         timeout=60).json())
        except (requests.RequestException, ValueError) as e:
            results.append(e)

    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    return thread


def test_drain_with_outgoing_calls_in_flight_ends_in_order_every_time(tmp_path, mysql_port,
                                                                       redis_port):
    """Twenty calls wait on a remote that answers after 3 s when TERM comes, and their kept-alive
    connections stay pooled after the answers: every run answers all twenty and exits 0."""
    env = {"ZV_HTTP_DRAIN_SECONDS": "10"}
    with bot_site(tmp_path, mysql_port, redis_port, env=env) as (server, database, mock):
        mock.set("/slow", {"v": "late"}, delay=3)
        api = add_api(database, mock.url + "/slow", content="{{.v}}")
        for run in range(4):
            if run:
                restart(server, env)
            seen = mock.count("/slow")
            results = []
            threads = [call_in_background(server, api, results) for _ in range(20)]
            assert wait_until(lambda: mock.count("/slow") >= seen + 20), mock.count("/slow")
            server.proc.terminate()
            for t in threads:
                t.join(timeout=30)
            assert server.wait_exit(timeout=30) == 0, (run, server.stderr()[-4000:])
            assert [r["data"]["content"] if isinstance(r, dict) else r for r in results] == \
                ["late"] * 20, run
            assert server.app_log().count(CLEAN_UP) == run + 1


def test_drain_bound_cuts_what_is_left_and_the_process_still_ends_in_order(tmp_path, mysql_port,
                                                                            redis_port):
    """At the drain's bound, calls still waiting on a remote, a wait on the loop, an upload
    halfway through its body and a client trickling its header are all cut: the process exits 0
    with its clean-up, and no streamed body is left behind. (The sanitizer suite runs this too:
    nothing may be leaked or touched after it was freed.)"""
    env = {"ZV_HTTP_DRAIN_SECONDS": "2", "ZV_HTTP_DIAGNOSTIC_ROUTES": "1"}
    with bot_site(tmp_path, mysql_port, redis_port, env=env) as (server, database, mock):
        mock.set("/stuck", {"v": "never"}, delay=30)
        api = add_api(database, mock.url + "/stuck", content="{{.v}}")
        results = []
        callers = [call_in_background(server, api, results) for _ in range(5)]
        threading.Thread(target=raw_get, daemon=True,
                         args=(server.port, "/zv/diagnostic/sleep_calling_out?ms=60000")).start()
        upload = socket.create_connection(("127.0.0.1", server.port), timeout=10)
        upload.sendall(b"POST /zv/diagnostic/upload HTTP/1.1\r\nHost: x\r\n"
                       b"Content-Type: application/octet-stream\r\nContent-Length: 8000000\r\n\r\n"
                       + b"u" * 200_000)
        slow = socket.create_connection(("127.0.0.1", server.port), timeout=10)
        slow.sendall(b"GET /zv/info HTTP/1.1\r\nHo")
        temporary = server.root / "storage" / "tmp"
        assert wait_until(lambda: mock.count("/stuck") >= 5 and temporary.exists()
                          and any(temporary.iterdir()))
        server.proc.terminate()
        assert server.wait_exit(timeout=30) == 0, server.stderr()[-4000:]
        assert CLEAN_UP in server.app_log()
        assert list(temporary.iterdir()) == []
        for t in callers:
            t.join(timeout=10)
        assert len(results) == 5 and not any(isinstance(r, dict) for r in results), results
        upload.close()
        slow.close()


def raw_get(port, target):
    try:
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        conn.request("GET", target)
        return conn.getresponse().read()
    except OSError:
        return None


def test_metrics_on_their_own_listener(tmp_path, mysql_port, redis_port):
    metrics = f"127.0.0.1:{free_port()}"
    env = {"ZV_METRICS_LISTEN": metrics}
    with installed_site(tmp_path, mysql_port, redis_port, env=env) as (server, _):
        info = 'zv_http_requests_total{route="/zv/info",method="GET",status="2xx"}'
        before = scrape(metrics)
        for _ in range(3):
            assert server.get("/zv/info").status_code == 200
        assert server.get("/no-such-page").status_code == 404
        huge = requests.get(server.url + "/zv/info", headers={"X-Big": "x" * 40000}, timeout=10)
        assert huge.status_code == 431
        after = scrape(metrics)
        assert value(after, info) - value(before, info) == 3
        assert value(after, 'zv_http_requests_total{route="unmatched",method="GET",status="4xx"}') >= 1
        assert value(after, 'zv_http_refused_total{reason="431"}') == value(
            before, 'zv_http_refused_total{reason="431"}') + 1
        assert value(after, 'zv_http_request_duration_seconds_count{route="/zv/info",method="GET"}') >= 3
        for sample in ['zv_pool_connections_idle{pool="mariadb"}',
                       'zv_pool_connections_idle{pool="redis"}', "process_resident_memory_bytes",
                       "process_open_fds", "process_threads", "process_start_time_seconds"]:
            assert value(after, sample) > 0, sample
        for family in ["zv_http_requests_in_flight", "zv_outgoing_calls_in_flight",
                       "zv_outgoing_call_duration_seconds", "zv_http_rate_limited_total",
                       "zv_signin_throttled_total", "zv_thumbnail_duration_seconds",
                       "zv_pool_wait_timeouts_total"]:
            assert f"# TYPE {family} " in after, family
        checked = subprocess.run(["promtool", "check", "metrics"], input=after, text=True,
                                 capture_output=True)
        assert checked.returncode == 0, checked.stdout + checked.stderr
        # The public port does not serve them.
        assert server.get("/metrics").status_code == 404


def test_a_trickling_client_holds_no_scrape_and_meets_the_header_deadline(server):
    """One client sends its request a byte every 1.5 s: two scrapes made meanwhile answer at
    once, and the trickler is cut at the main listener's header deadline."""
    port, metrics_port = free_port(), free_port()
    server.write_config({"zv_app": {"port": port}})
    server.start(port=port, env={"ZV_METRICS_LISTEN": f"127.0.0.1:{metrics_port}",
                                 "ZV_HTTP_HEADER_TIMEOUT_SECONDS": "6"})
    assert wait_listening(metrics_port, server.proc)
    trickler = socket.create_connection(("127.0.0.1", metrics_port), timeout=20)
    sent = []
    stop = threading.Event()

    def trickle():
        for byte in b"GET /metrics HTTP/1.1\r\nX-Slow: " + b"a" * 100:
            try:
                trickler.send(bytes([byte]))
            except OSError:
                return
            sent.append(byte)
            if stop.wait(1.5):
                return

    threading.Thread(target=trickle, daemon=True).start()
    try:
        assert wait_until(lambda: len(sent) >= 2)
        answers = []
        address = f"127.0.0.1:{metrics_port}"
        scrapes = [threading.Thread(target=lambda: answers.append(scrape(address)))
                   for _ in range(2)]
        started = time.monotonic()
        for t in scrapes:
            t.start()
        for t in scrapes:
            t.join(timeout=10)
        assert len(answers) == 2 and all("# TYPE" in a for a in answers)
        assert time.monotonic() - started < 3  # not after the trickler, which takes minutes
        # Still sending, yet closed by the server at its deadline.
        try:
            assert trickler.recv(1024) == b""
        except ConnectionResetError:
            pass  # a byte came in as it closed
        assert len(sent) < 20
    finally:
        stop.set()
        trickler.close()
