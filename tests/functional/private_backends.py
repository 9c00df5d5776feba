"""MariaDB and Redis servers of a test's own, which the test may stop and start again."""

import subprocess

import pytest

from conftest import free_port, mysql_root
from installation import wait_until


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
        if not wait_until(lambda: subprocess.run(
                ["mariadb-admin", "--no-defaults", "-uroot", "-h127.0.0.1", f"-P{self.port}",
                 "ping"], capture_output=True).returncode == 0, timeout=30):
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
        if not wait_until(lambda: subprocess.run(
                ["redis-cli", "-p", str(self.port), "ping"],
                capture_output=True).stdout.strip() == b"PONG", timeout=10):
            raise AssertionError("Redis did not start")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=30)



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


@pytest.fixture
def backends(tmp_path):
    """A private MariaDB and Redis, started; stopped after the test."""
    mariadb = PrivateMariaDB(tmp_path / "mysql")
    redis = PrivateRedis(tmp_path / "redis")
    (tmp_path / "redis").mkdir()
    mariadb.start()
    redis.start()
    yield mariadb, redis
    redis.stop()
    mariadb.stop()
