"""Redis and MariaDB restarted under a serving process: requests in the outage end in bounded
time, every route works again afterwards without a restart of ours, and no connection of ours
is left half-closed."""

import os
import signal
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import requests

from conftest import Server, make_deployment
from installation import admin_token, envelope, start_installed, wait_until
from private_backends import backends, private_database  # noqa: F401 (a fixture)

USER_ROUTES = [
    "/zv/api/user/my_bot/get_bot_profile",
    "/zv/api/user/my_bot/get_my_bot_commands",
    "/zv/api/user/my_bot/get_my_bot_user_own_apis",
    "/zv/api/user/setting/get_setting_of_site",
    "/zv/api/user/encrypt_and_decrypt/get_rsa_public_key",
]


def half_closed_sockets(pid, ports):
    """Sockets of the process in CLOSE_WAIT towards one of the ports."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    found = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        for line in open(table).read().splitlines()[1:]:
            fields = line.split()
            remote_port = int(fields[2].rsplit(":", 1)[1], 16)
            if fields[3] == "08" and fields[9] in inodes and remote_port in ports:
                found.append(line)
    return found


def timed_get(server, path):
    begin = time.monotonic()
    r = server.get(path)
    return r, time.monotonic() - begin


def all_routes_work(server, token):
    for path in USER_ROUTES:
        body = envelope(server.get(path))
        assert body["code"] == 200, (path, body)
    info = envelope(server.get("/zv/api/admin/admin/info", headers={"Authorization": token}))
    assert info["code"] == 200, info
    assert admin_token(server)  # a login: reads the account, writes a token


def test_restarts_of_redis_and_mariadb_while_serving(tmp_path, backends):
    mariadb, redis = backends
    database = private_database(mariadb.port)
    server = Server(make_deployment(tmp_path / "deploy"))
    start_installed(server, database, redis.port, env={"ZV_POOL_WAIT_MS": "2000"})
    try:
        token = admin_token(server)
        all_routes_work(server, token)

        # Load during the restarts (on a route without a rate limit): every request ends,
        # whatever its answer.
        stop = threading.Event()
        slowest = [0.0]

        def load():
            while not stop.is_set():
                begin = time.monotonic()
                try:
                    requests.get(server.url + "/zv/api/admin/admin/info", timeout=60,
                                 headers={"Authorization": token})
                except requests.RequestException:
                    pass
                slowest[0] = max(slowest[0], time.monotonic() - begin)
                time.sleep(0.02)

        threads = [threading.Thread(target=load) for _ in range(4)]
        for t in threads:
            t.start()
        redis.stop()
        time.sleep(1)
        redis.start()
        mariadb.stop()
        time.sleep(1)
        mariadb.start()
        stop.set()
        for t in threads:
            t.join()
        assert slowest[0] < 30

        all_routes_work(server, token)
        deadline = time.time() + 20
        while half_closed_sockets(server.proc.pid, {mariadb.port, redis.port}):
            assert time.time() < deadline, "connections left half-closed"
            time.sleep(0.5)
    finally:
        server.stop()


def test_frozen_backends_fail_requests_within_the_deadline(tmp_path, backends):
    mariadb, redis = backends
    database = private_database(mariadb.port)
    server = Server(make_deployment(tmp_path / "deploy"))
    deadline_ms = 300
    # Two workers: a burst larger than that waits for workers held by the frozen backend.
    start_installed(server, database, redis.port,
                    env={"ZV_BACKEND_DEADLINE_MS": str(deadline_ms),
                         "ZV_POOL_WAIT_MS": str(deadline_ms), "ZV_HTTP_WORKERS": "2"})
    try:
        token = admin_token(server)
        all_routes_work(server, token)
        # A route that reads MariaDB (behind the limiter's Redis); then Redis itself.
        for backend, name, path in (
                (mariadb, "mariadb", "/zv/api/user/my_bot/get_my_bot_commands"),
                (redis, "redis", "/zv/api/user/setting/get_setting_of_site")):
            os.kill(backend.proc.pid, signal.SIGSTOP)
            try:
                # One alone, then 40 at once: the time spent waiting for a worker counts
                # against each request's deadline, so none takes the burst's whole length
                # (40 requests of a deadline or more each, two at a time).
                for burst in (1, 40):
                    with ThreadPoolExecutor(burst) as pool:
                        for r, took in pool.map(lambda _: timed_get(server, path), range(burst)):
                            failed = r.status_code != 200 or r.json()["code"] != 200
                            assert failed, (path, r.status_code, r.text)
                            # A deadline plus a one-second handshake bound at most.
                            assert took < 2.5, (path, burst, took)
                # Readiness names the frozen backend once the result it keeps for a second
                # has aged, each answer within its own bound.
                def names_frozen():
                    r, took = timed_get(server, "/zv/readyz")
                    assert took < 2.5, took
                    return r.status_code == 503 and r.json()["failed"] == [name]
                assert wait_until(names_frozen, timeout=5), name
            finally:
                os.kill(backend.proc.pid, signal.SIGCONT)
            assert wait_until(lambda: works(server, token), timeout=20), path
            # Readiness recovers too (its result is kept a second), before the next freeze.
            assert wait_until(lambda: server.get("/zv/readyz").status_code == 200,
                              timeout=20), path

        # The same failure again, four times within seconds of its first report (above): the
        # repeats are counted, not written (at most one entry carries their count).
        before = server.app_log().count("panic recovered")
        assert before >= 1
        os.kill(redis.proc.pid, signal.SIGSTOP)
        try:
            for _ in range(4):
                r = server.get("/zv/api/user/my_bot/get_bot_profile")
                assert r.status_code != 200 or r.json()["code"] != 200, r.text
        finally:
            os.kill(redis.proc.pid, signal.SIGCONT)
        assert server.app_log().count("panic recovered") - before <= 1
    finally:
        server.stop()


def works(server, token):
    try:
        all_routes_work(server, token)
        return True
    except AssertionError:
        return False
