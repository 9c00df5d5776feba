"""The server on a three-node Galera cluster (ZV_MYSQL_FAILOVER_HOSTS): it serves through the
first node, and when that node is killed under a steady mix of reads and back-office writes it
moves to the next one: every write answered with success is on the surviving nodes, failures
come only within the failover window, each in the route's failure envelope, and readiness and
the metrics name the new node, all without a restart."""

import os
import shutil
import subprocess
import tempfile
import threading
import time
import uuid
from pathlib import Path

import pymysql
import pytest
import requests

from conftest import Server, free_port, make_deployment
from installation import SECRET_ENV, admin_token, install_config, wait_until
from metrics_scrape import scrape, value

ROOT = Path(__file__).resolve().parents[2]
GALERA_LIB = ROOT / "scripts" / "lib" / "galera.sh"
PROVIDER = Path("/usr/lib/galera/libgalera_smm.so")
COMMANDS = "/zv/api/admin/my_bot/get_my_bot_commands"
ADD_COMMAND = "/zv/api/admin/my_bot/add_my_bot_command"

pytestmark = pytest.mark.skipif(not PROVIDER.exists() or os.geteuid() != 0,
                                reason="needs galera-4 and root (the nodes run as mysql)")


def galera(folder, *calls):
    """Runs galera.sh functions on the cluster in folder, one after the other."""
    script = f"source {GALERA_LIB}; " + " && ".join(calls)
    done = subprocess.run(["bash", "-c", script], capture_output=True, text=True, cwd=folder,
                          timeout=180)
    assert done.returncode == 0, (calls, done.stderr)
    return done.stdout


def node_sql(port, statement, database=None):
    conn = pymysql.connect(host="127.0.0.1", port=port, user="root", password="",
                           database=database, autocommit=True, connect_timeout=5)
    try:
        with conn.cursor() as c:
            c.execute(statement)
            return c.fetchall()
    finally:
        conn.close()


@pytest.fixture(scope="module")
def cluster():
    """Three Synced nodes, a schema and user made on node 0 (Galera copies both)."""
    # Not under pytest's own folder: the nodes run as mysql, which must reach theirs.
    folder = Path(tempfile.mkdtemp(prefix="zv-galera-"))
    folder.chmod(0o755)
    started = time.monotonic()
    try:
        galera(folder, "galera_start .")
        ports = [int(p) for p in (folder / "ports").read_text().split()]
        print(f"\ngalera: three nodes Synced in {time.monotonic() - started:.1f} s")
        name, user, password = "zv_" + uuid.uuid4().hex[:10], "u_" + uuid.uuid4().hex[:8], \
            "pw_" + uuid.uuid4().hex[:10]
        node_sql(ports[0], f"CREATE DATABASE `{name}` CHARACTER SET utf8mb4 "
                           "COLLATE utf8mb4_unicode_ci")
        node_sql(ports[0], f"CREATE USER '{user}'@'127.0.0.1' IDENTIFIED BY '{password}'")
        node_sql(ports[0], f"GRANT ALL ON `{name}`.* TO '{user}'@'127.0.0.1'")
        yield {"folder": folder, "ports": ports,
               "database": {"host": "127.0.0.1", "port": ports[0], "database": name,
                            "username": user, "password": password}}
    finally:
        galera(folder, "galera_stop .")
        shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture(scope="module")
def server(cluster, redis_port, tmp_path_factory):
    ports = cluster["ports"]
    s = Server(make_deployment(tmp_path_factory.mktemp("galera-site") / "deploy"))
    port = free_port()
    s.metrics = f"127.0.0.1:{free_port()}"
    s.write_config(install_config(cluster["database"], redis_port, port))
    env = {**SECRET_ENV, "ZV_MYSQL_FAILOVER_HOSTS": f"127.0.0.1:{ports[1]}, 127.0.0.1:{ports[2]}",
           "ZV_METRICS_LISTEN": s.metrics}
    s.start(port=port, env=env)
    try:
        assert wait_until(lambda: s.get("/zv/readyz").status_code == 200, timeout=60)
        yield s
    finally:
        s.stop()


def node_in_use(server, ports):
    """The port of the node that readiness and the metrics both name, when it is one of ports."""
    ready = server.get("/zv/readyz")
    if ready.status_code != 200:
        return None
    metrics = scrape(server.metrics)
    for port in ports:
        node = f"127.0.0.1:{port}"
        if (ready.json().get("database") == node
                and value(metrics, f'zv_db_node_info{{node="{node}"}}') == 1):
            return port
    return None


def names_node(server, port):
    return node_in_use(server, [port]) == port


def status(port, name):
    return dict(node_sql(port, f"SHOW STATUS LIKE '{name}'")).get(name)


class Load:
    """A few threads reading the command listing and adding commands through the back office,
    each answer kept with its time."""

    def __init__(self, server, token, threads=4):
        self.server, self.token = server, token
        self.stop = threading.Event()
        self.lock = threading.Lock()
        self.answers = []  # (start, end, kind, envelope or error text)
        self.written = {}  # id -> command of every add answered with success
        self.threads = [threading.Thread(target=self.run, args=(i,)) for i in range(threads)]

    def call(self, session, kind, n):
        headers = {"Authorization": self.token}
        if kind == "read":
            return session.get(self.server.url + COMMANDS, headers=headers, timeout=30)
        return session.post(self.server.url + ADD_COMMAND, headers=headers, timeout=30,
                            json={"command": f"fo-{uuid.uuid4().hex[:12]}-{n}", "content": "c"})

    def run(self, worker):
        session = requests.Session()
        n = 0
        while not self.stop.is_set():
            n += 1
            kind = "write" if n % 2 == worker % 2 else "read"
            start = time.monotonic()
            try:
                r = self.call(session, kind, n)
                body = r.json() if r.status_code == 200 else f"HTTP {r.status_code}: {r.text}"
            except (requests.RequestException, ValueError) as e:
                body = f"{type(e).__name__}: {e}"
            end = time.monotonic()
            with self.lock:
                self.answers.append((start, end, kind, body))
                if kind == "write" and isinstance(body, dict) and body.get("code") == 200:
                    self.written[body["data"]["id"]] = body["data"]["command"]

    def __enter__(self):
        for t in self.threads:
            t.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        for t in self.threads:
            t.join()

    def since(self, moment):
        with self.lock:
            return [a for a in self.answers if a[0] >= moment]

    def ok_since(self, moment):
        return sum(1 for a in self.since(moment)
                   if isinstance(a[3], dict) and a[3].get("code") == 200)


def failed(answer):
    return not (isinstance(answer[3], dict) and answer[3].get("code") == 200)


def test_serves_through_the_first_node_and_names_it(server, cluster):
    assert names_node(server, cluster["ports"][0])
    token = admin_token(server)
    body = server.get(COMMANDS, headers={"Authorization": token}).json()
    assert body["code"] == 200, body


def test_a_node_that_is_no_longer_ready_is_left_for_the_next(server, cluster):
    """Node 0 cut off from the others (not Primary: it refuses statements with 1047) while the
    server holds pooled connections to it: each refused statement runs again on the next node,
    and no request fails."""
    ports = cluster["ports"]
    token = admin_token(server)
    with Load(server, token) as load:
        assert wait_until(lambda: load.ok_since(0) >= 20, timeout=30)
    node_sql(ports[0], "SET GLOBAL wsrep_provider_options = 'gmcast.isolate=1'")
    try:
        assert wait_until(lambda: status(ports[0], "wsrep_ready") == "OFF", timeout=30)
        assert wait_until(lambda: status(ports[1], "wsrep_cluster_size") == "2", timeout=30)
        with Load(server, token) as load:
            assert wait_until(lambda: len(load.since(0)) >= 40, timeout=30)
        refused = [a for a in load.answers if failed(a)]
        assert not refused, refused[:3]
        assert names_node(server, ports[1])
    finally:
        node_sql(ports[0], "SET GLOBAL wsrep_provider_options = 'gmcast.isolate=0'")
        galera(cluster["folder"], "galera_wait_synced . 0")


def test_killing_the_node_in_use_under_load_loses_no_acknowledged_write(server, cluster):
    ports, folder = cluster["ports"], cluster["folder"]
    token = admin_token(server)
    in_use = node_in_use(server, ports)
    assert in_use is not None
    survivors = [p for p in ports if p != in_use]
    with Load(server, token) as load:
        assert wait_until(lambda: load.ok_since(0) >= 40, timeout=30)
        killed_at = time.monotonic()
        galera(folder, f"galera_kill . {ports.index(in_use)}")
        # Serving again: a stretch of answers after the kill, every one of them a success.
        assert wait_until(lambda: node_in_use(server, survivors) is not None, timeout=30)
        recovered = time.monotonic()
        assert wait_until(lambda: load.ok_since(recovered) >= 60, timeout=30)
        ended = time.monotonic()

    answers = load.answers
    failures = [a for a in answers if failed(a)]
    window = max((a[1] for a in failures), default=killed_at) - killed_at
    by_kind = {k: sum(1 for a in failures if a[2] == k) for k in ("read", "write")}
    print(f"\nfailover: {len(answers)} requests, {len(answers) - len(failures)} answered "
          f"with success, failed: {by_kind}; window {window:.2f} s after the kill; "
          f"readiness named the new node {recovered - killed_at:.2f} s after it; "
          f"{len(load.written)} acknowledged writes; failure envelopes: "
          f"{sorted({(a[3]['code'], a[3]['msg']) for a in failures if isinstance(a[3], dict)})}")

    # Failures only after the kill, within the window, and none once the server recovered.
    for a in failures:
        assert a[1] >= killed_at, a
        assert a[1] - killed_at < 15, a
        assert a[0] < recovered, a
    # Each failure is the route's own failure envelope: HTTP 200, a code and a message.
    for a in failures:
        body = a[3]
        assert isinstance(body, dict), a
        assert isinstance(body.get("code"), int) and body["code"] != 200, a
        assert isinstance(body.get("msg"), str) and body["msg"], a
    assert load.ok_since(recovered) >= 60 and ended > recovered

    # Every write answered with success is on both surviving nodes.
    name = cluster["database"]["database"]
    assert load.written
    for port in survivors:
        rows = dict(node_sql(port, "SELECT id, command FROM my_bot_commands", name))
        missing = {i: c for i, c in load.written.items() if rows.get(i) != c}
        assert not missing, (port, missing)
