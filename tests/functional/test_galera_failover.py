"""The server on a three-node Galera cluster (ZV_MYSQL_FAILOVER_HOSTS): it serves through the
first node and leaves a node that is no longer ready. Then two instances, with Redis found through
three Sentinels as well, under a steady mix of reads, back-office writes, sign-ins, logouts and
chat calls: the database node they use is killed, then the Redis master. Every write answered
with success is on the surviving nodes, no logout is undone, failures come only within each
failover window, each in the route's failure envelope, and readiness and the metrics name the
new node and master, all without a restart."""

import os
import threading
import time
import types
import uuid
from pathlib import Path

import pytest
import requests

from admin_tokens import start_of_second
from bot_site import add_api
from cluster import Instance, instance_address, lay_out, shared_port, shared_storage
from conftest import Server, free_port, make_deployment
from failover_tiers import ADD_COMMAND, COMMANDS, Load as PairLoad, galera, galera_cluster, \
    master_of, node_sql, refused, sentinel, sentinel_tier
from installation import SECRET_ENV, admin_token, execute, install_config, wait_until
from metrics_scrape import scrape, value
from mock_remote import MockRemote, closed_port

PROVIDER = Path("/usr/lib/galera/libgalera_smm.so")

pytestmark = pytest.mark.skipif(not PROVIDER.exists() or os.geteuid() != 0,
                                reason="needs galera-4 and root (the nodes run as mysql)")


@pytest.fixture(scope="module")
def cluster():
    with galera_cluster() as c:
        yield c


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




DEADLINE = 2.0  # seconds: the instances' backend deadline, a bound on every request's wait


@pytest.fixture(scope="module")
def tier(tmp_path_factory):
    with sentinel_tier(tmp_path_factory.mktemp("sentinels")) as t:
        yield t


@pytest.fixture(scope="module")
def pair(cluster, tier, tmp_path_factory):
    """Two instances on the Galera nodes and the Sentinels' master (config.yaml's Redis port has
    nothing behind it), a custom API for the chat calls, and a token for the back office."""
    ports = cluster["ports"]
    root = tmp_path_factory.mktemp("joint-pair")
    mock = MockRemote()
    instances = []
    try:
        storage = shared_storage(root / "shared" / "storage")
        hosts = [instance_address(i) for i in (5, 6)]
        port = shared_port(hosts)
        env = {"ZV_MYSQL_FAILOVER_HOSTS": f"127.0.0.1:{ports[1]},127.0.0.1:{ports[2]}",
               "ZV_REDIS_SENTINELS": tier.env["ZV_REDIS_SENTINELS"],
               "ZV_REDIS_SENTINEL_MASTER": tier.env["ZV_REDIS_SENTINEL_MASTER"],
               "ZV_BACKEND_DEADLINE_MS": str(int(DEADLINE * 1000)), "ZV_POOL_WAIT_MS": "2000"}
        instances = [Instance(lay_out(root / str(i), storage), host, port,
                              {**env, "ZV_METRICS_LISTEN": f"{host}:{free_port()}"})
                     for i, host in zip((5, 6), hosts)]
        for instance in instances:
            instance.configure(cluster["database"], closed_port())
            instance.metrics = instance.env["ZV_METRICS_LISTEN"]
        # The first alone: it migrates and seeds a database it finds empty. With no grace
        # period (read at start), a token is refused right after its logout.
        first = instances[0].start()
        assert wait_until(first.ready, 60), first.app_log()
        execute(cluster["database"], "UPDATE jwts SET jwt_blacklist_grace_period = 0")
        first.stop()
        for instance in instances:
            instance.start()
            assert wait_until(instance.ready, 60), instance.app_log()
        mock.set("/chat", {"v": "pong"})
        api = add_api(cluster["database"], mock.url + "/chat", content="{{.v}}")
        token = admin_token(instances[0])
        start_of_second()  # a later sign-in gives another token
        yield types.SimpleNamespace(a=instances[0], b=instances[1], instances=instances,
                                    token=token, api=api)
    finally:
        for instance in instances:
            instance.stop()
        mock.close()


def readiness(instance):
    r = instance.get("/zv/readyz")
    return r.status_code, r.json()


def test_killing_the_node_in_use_then_the_redis_master_under_load_loses_nothing_acknowledged(
        cluster, tier, pair):
    ports, folder = cluster["ports"], cluster["folder"]
    kinds = ("read", "chat", "write", "sign-in", "logout")
    in_use = {node_in_use(i, ports) for i in pair.instances}
    assert len(in_use) == 1 and None not in in_use, in_use
    in_use = in_use.pop()
    survivors = [p for p in ports if p != in_use]
    old_master = master_of(tier)
    replica = next(f"127.0.0.1:{p}" for p in tier.ports if f"127.0.0.1:{p}" != old_master)
    sentinel("sentinel_wait_link", tier.folder, replica.rsplit(":", 1)[1])

    def serving_every_kind(since):
        return {(k, ok) for _, k, ok, _, _ in load.since(since)} >= {(k, True) for k in kinds}

    with PairLoad(pair, kinds=("read", "chat", "write")) as load:
        # Logouts confirmed before the kills: the ones a lost write would undo.
        assert wait_until(lambda: len(load.logged_out) >= 2 and load.ok_since(0) >= 40, 30)

        db_killed = time.monotonic()
        galera(folder, f"galera_kill . {ports.index(in_use)}")
        # Both instances name a surviving node, and every kind succeeds again after that.
        assert wait_until(lambda: all(node_in_use(i, survivors) for i in pair.instances), 30)
        db_named = time.monotonic()
        assert wait_until(lambda: serving_every_kind(db_named), 30)
        db_served = time.monotonic()

        redis_killed = time.monotonic()
        assert sentinel("sentinel_kill_master", tier.folder) == old_master
        sentinel("sentinel_wait_failover", tier.folder, old_master)
        assert wait_until(lambda: all(readiness(i)[1].get("redis") == replica
                                      for i in pair.instances), 20)
        redis_named = time.monotonic()
        assert wait_until(lambda: serving_every_kind(redis_named), 30)
        redis_served = time.monotonic()
        confirmed = len(load.logged_out)
        assert wait_until(lambda: len(load.logged_out) >= confirmed + 2
                          and load.ok_since(redis_named) >= 60, 30)
        ended = time.monotonic()

    answers = load.since(0)
    failures = [a for a in answers if not a[2]]
    db_failures = [a for a in failures if db_killed <= a[0] < redis_killed]
    redis_failures = [a for a in failures if a[0] >= redis_killed]
    db_window = max((a[0] for a in db_failures), default=db_killed) - db_killed
    redis_window = max((a[0] for a in redis_failures), default=redis_killed) - redis_killed
    sent = {k: sum(1 for a in answers if a[1] == k) for k in kinds}
    failed = {k: sum(1 for a in failures if a[1] == k) for k in kinds}
    written = len(load.written)
    print(f"\njoint failover: {len(answers)} requests over {ended - answers[0][0]:.1f} s, "
          f"{len(answers) - len(failures)} answered with success, {len(failures)} failed; "
          f"sent by kind {sent}; failed by kind {failed}")
    print(f"database window (kill to last failure) {db_window:.2f} s, {len(db_failures)} "
          f"failures, readiness named the new node {db_named - db_killed:.2f} s and every kind "
          f"succeeded {db_served - db_killed:.2f} s after the kill; "
          f"Redis window {redis_window:.2f} s, {len(redis_failures)} failures, readiness named "
          f"the new master {redis_named - redis_killed:.2f} s and every kind succeeded "
          f"{redis_served - redis_killed:.2f} s after the kill")
    for a in failures[:1] + redis_failures[:1]:
        print(f"a failure at +{a[0] - db_killed:.2f} s ({a[1]}): {a[4]}")

    # Failures only within the two windows: none before the first kill, and none once every kind
    # succeeded again after each (but for a request already under way then, which ends within
    # the backend deadline). Each is the route's usual envelope: HTTP 200 (or the server error's
    # 500), a code and a message.
    assert not [a for a in failures if a[0] < db_killed], failures[:3]
    assert db_window < 15 and redis_window < 10, (db_window, redis_window)
    assert not [a for a in db_failures if a[0] > db_served + DEADLINE], db_failures[-3:]
    assert not [a for a in redis_failures if a[0] > redis_served + DEADLINE], redis_failures[-3:]
    for _, kind, _, body, text in failures:
        assert body is not None and body["code"] != 200 and body["msg"], (kind, text)
    assert load.ok_since(redis_named) >= 60

    # Every write answered with success is on both surviving database nodes.
    assert written
    name = cluster["database"]["database"]
    for port in survivors:
        rows = dict(node_sql(port, "SELECT id, command FROM my_bot_commands", name))
        missing = {i: c for i, c in load.written.items() if rows.get(i) != c}
        assert not missing, (port, missing)
    # No logout answered with success is undone: each token stays refused on both instances.
    assert load.logged_out
    for token in load.logged_out:
        assert refused(pair.a, token) and refused(pair.b, token), token
    # Both instances serve on, naming the new node and master, without a restart.
    for instance in pair.instances:
        status, body = readiness(instance)
        assert status == 200 and body.get("redis") == replica, body
        assert node_in_use(instance, survivors) is not None, body
        assert instance.proc.poll() is None
    print(f"writes checked on {len(survivors)} nodes: {written}; logouts checked: "
          f"{len(load.logged_out)}")
