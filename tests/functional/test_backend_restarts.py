"""Redis and MariaDB restarted under a serving process: requests in the outage end in bounded
time, every route works again afterwards without a restart of ours, and no connection of ours
is left half-closed."""

import os
import signal
import subprocess
import threading
import time

import pytest
import requests

from conftest import Server, free_port, make_deployment, mysql_root
from installation import SECRET_ENV, admin_token, envelope, install_config, wait_until

USER_ROUTES = [
    "/zv/api/user/my_bot/get_bot_profile",
    "/zv/api/user/my_bot/get_my_bot_commands",
    "/zv/api/user/my_bot/get_my_bot_user_own_apis",
    "/zv/api/user/setting/get_setting_of_site",
    "/zv/api/user/encrypt_and_decrypt/get_rsa_public_key",
]


class PrivateMariaDB:
    def __init__(self, root):
        self.dir = root
        self.port = free_port()
        self.proc = None
        root.mkdir(parents=True, exist_ok=True)
        subprocess.run(["mariadb-install-db", "--no-defaults", "--user=root",
                        f"--datadir={root}/data", "--auth-root-authentication-method=normal",
                        "--skip-test-db"], check=True, capture_output=True)

    def start(self):
        d = self.dir
        self.proc = subprocess.Popen(
            ["/usr/sbin/mariadbd", "--no-defaults", "--user=root", f"--datadir={d}/data",
             f"--port={self.port}", "--bind-address=127.0.0.1", f"--socket={d}/mysqld.sock",
             f"--pid-file={d}/mysqld.pid", f"--log-error={d}/err.log", "--skip-log-bin",
             "--skip-name-resolve", "--character-set-server=utf8mb4",
             "--collation-server=utf8mb4_unicode_ci"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(150):
            if subprocess.run(["mariadb-admin", "--no-defaults", "-uroot", "-h127.0.0.1",
                               f"-P{self.port}", "ping"], capture_output=True).returncode == 0:
                return
            time.sleep(0.2)
        raise AssertionError("MariaDB did not start")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            subprocess.run(["mariadb-admin", "--no-defaults", "-uroot", "-h127.0.0.1",
                            f"-P{self.port}", "shutdown"], capture_output=True)
            self.proc.wait(timeout=60)


class PrivateRedis:
    def __init__(self, root):
        self.dir = root
        self.port = free_port()
        self.proc = None

    def start(self):
        self.proc = subprocess.Popen(
            ["redis-server", "--port", str(self.port), "--bind", "127.0.0.1", "--save", "",
             "--appendonly", "no", "--dir", str(self.dir)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if subprocess.run(["redis-cli", "-p", str(self.port), "ping"],
                              capture_output=True).stdout.strip() == b"PONG":
                return
            time.sleep(0.1)
        raise AssertionError("Redis did not start")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=30)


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


def all_routes_work(server, token):
    for path in USER_ROUTES:
        body = envelope(server.get(path))
        assert body["code"] == 200, (path, body)
    info = envelope(server.get("/zv/api/admin/admin/info", headers={"Authorization": token}))
    assert info["code"] == 200, info
    assert admin_token(server)  # a login: reads the account, writes a token


@pytest.fixture
def backends(tmp_path):
    mariadb = PrivateMariaDB(tmp_path / "mysql")
    redis = PrivateRedis(tmp_path / "redis")
    (tmp_path / "redis").mkdir()
    mariadb.start()
    redis.start()
    yield mariadb, redis
    redis.stop()
    mariadb.stop()


def private_database(port):
    """A schema and its user on a private server (gone with the server)."""
    conn = mysql_root(port)
    with conn.cursor() as c:
        c.execute("CREATE DATABASE zv CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci")
        for host in ("127.0.0.1", "localhost"):
            c.execute(f"CREATE USER 'zv'@'{host}' IDENTIFIED BY 'zv-password'")
            c.execute(f"GRANT ALL ON zv.* TO 'zv'@'{host}'")
    conn.close()
    return {"host": "127.0.0.1", "port": port, "database": "zv", "username": "zv",
            "password": "zv-password"}


def test_restarts_of_redis_and_mariadb_while_serving(tmp_path, backends):
    mariadb, redis = backends
    database = private_database(mariadb.port)
    server = Server(make_deployment(tmp_path / "deploy"))
    port = free_port()
    server.write_config(install_config(database, redis.port, port))
    server.start(port=port, env={**SECRET_ENV, "ZV_POOL_WAIT_MS": "2000"})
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
    port = free_port()
    server.write_config(install_config(database, redis.port, port))
    deadline_ms = 300
    server.start(port=port, env={**SECRET_ENV, "ZV_BACKEND_DEADLINE_MS": str(deadline_ms),
                                 "ZV_POOL_WAIT_MS": str(deadline_ms)})
    try:
        token = admin_token(server)
        all_routes_work(server, token)
        # A route that reads MariaDB (behind the limiter's Redis); then Redis itself.
        for backend, path in ((mariadb, "/zv/api/user/my_bot/get_my_bot_commands"),
                              (redis, "/zv/api/user/setting/get_setting_of_site")):
            os.kill(backend.proc.pid, signal.SIGSTOP)
            try:
                begin = time.monotonic()
                r = server.get(path)
                took = time.monotonic() - begin
                failed = r.status_code != 200 or r.json()["code"] != 200
                assert failed, (path, r.status_code, r.text)
                # A handful of deadlines at most (the old per-read bound alone was 3 s).
                assert took < 2.5, (path, took)
            finally:
                os.kill(backend.proc.pid, signal.SIGCONT)
            assert wait_until(lambda: works(server, token), timeout=20), path
    finally:
        server.stop()


def works(server, token):
    try:
        all_routes_work(server, token)
        return True
    except AssertionError:
        return False
