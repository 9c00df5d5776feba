"""Two instances whose Redis is found through three Sentinels (a master and one replica on
loopback): they serve with config.yaml's Redis host pointing nowhere, name the master in
readiness and metrics, make logouts wait for the replica, follow a demoted master, and come
through the master's death under load with no logout undone."""

import os
import signal
import time
import types

import pytest
import redis
import requests

from admin_tokens import INFO, LOGOUT, start_of_second
from bot_site import EXECUTE, add_api
from cluster import Instance, instance_address, lay_out, shared_port, shared_storage
from conftest import free_port
from failover_tiers import Load, envelope_of, master_of, refused, sentinel, sentinel_tier
from installation import ADMIN_LOGIN, ADMIN_PASSWORD, admin_token, execute, fresh_database, \
    wait_until
from mock_remote import MockRemote, closed_port

LOGOUT_FAILED = "登出失败"


@pytest.fixture(scope="module")
def tier(tmp_path_factory):
    with sentinel_tier(tmp_path_factory.mktemp("sentinels")) as t:
        yield t


def node(address):
    return redis.Redis(port=int(address.rsplit(":", 1)[1]), socket_timeout=5)


@pytest.fixture(scope="module")
def pair(tier, tmp_path_factory, mysql_port):
    root = tmp_path_factory.mktemp("sentinel-pair")
    mock = MockRemote()
    instances = []
    try:
        with fresh_database(mysql_port) as database:
            storage = shared_storage(root / "shared" / "storage")
            hosts = [instance_address(i) for i in (3, 4)]
            port = shared_port(hosts)
            metrics = [free_port() for _ in hosts]
            env = {"ZV_REDIS_SENTINELS": tier.env["ZV_REDIS_SENTINELS"],
                   "ZV_REDIS_SENTINEL_MASTER": tier.env["ZV_REDIS_SENTINEL_MASTER"],
                   # Asked only after a failure: what follows a demoted master is the READONLY
                   # answer, not a poll that may come first.
                   "ZV_REDIS_SENTINEL_POLL_MS": "0",
                   "ZV_BACKEND_DEADLINE_MS": "2000", "ZV_POOL_WAIT_MS": "2000"}
            instances = [Instance(lay_out(root / str(i), storage), host, port,
                                  {**env, "ZV_METRICS_LISTEN": f"{host}:{m}"})
                         for i, host, m in zip((3, 4), hosts, metrics)]
            for instance, m in zip(instances, metrics):
                # config.yaml's Redis port has nothing behind it: the Sentinels are asked.
                instance.configure(database, closed_port())
                instance.metrics = f"http://{instance.host}:{m}/metrics"
            first = instances[0].start()
            assert wait_until(first.ready, 30), first.app_log()
            execute(database, "UPDATE jwts SET jwt_blacklist_grace_period = 0")
            first.stop()
            for instance in instances:
                instance.start()
                assert wait_until(instance.ready, 30), instance.app_log()
            mock.set("/chat", {"v": "pong"})
            api = add_api(database, mock.url + "/chat", content="{{.v}}")
            token = admin_token(instances[0])
            start_of_second()  # a later sign-in gives another token
            yield types.SimpleNamespace(a=instances[0], b=instances[1], instances=instances,
                                        database=database, api=api, token=token)
    finally:
        for instance in instances:
            instance.stop()
        mock.close()


def readiness(instance):
    r = instance.get("/zv/readyz")
    return r.status_code, r.json()


def sign_in(instance):
    r = instance.post(ADMIN_LOGIN, json={"account": "admin", "password": ADMIN_PASSWORD})
    body = envelope_of(r)
    return body, (body or {}).get("data") or {}


def test_serves_through_the_sentinels_and_names_the_master(tier, pair):
    master = master_of(tier)
    for instance in pair.instances:
        status, body = readiness(instance)
        assert (status, body) == (200, {"status": "ready", "redis": master})
        metrics = requests.get(instance.metrics, timeout=10).text
        assert f'zv_redis_master{{address="{master}"}} 1' in metrics, metrics
    # A chat call and a back-office read pass through Redis (limiter, blacklist).
    assert pair.a.post(EXECUTE, json={"id": pair.api}).json()["data"]["content"] == "pong"
    assert pair.b.get(INFO, headers={"Authorization": pair.token}).json()["code"] == 200


def test_a_logout_is_answered_once_the_replica_holds_it(tier, pair):
    replica = next(p for p in tier.ports if f"127.0.0.1:{p}" != master_of(tier))
    body, data = sign_in(pair.a)
    token = data["access_token"]
    out = pair.a.post(LOGOUT, headers={"Authorization": "Bearer " + token}).json()
    assert out["code"] == 200, out
    # Right after the answer: the replica has the entry, and the other instance refuses.
    keys = node(f"127.0.0.1:{replica}").keys("*_jwt_black_list:*")
    assert keys, "the logout was answered before the replica held it"
    assert refused(pair.b, token) and refused(pair.a, token)

    # A replica that does not take it in time: the logout is answered as failed.
    start_of_second()
    _, data = sign_in(pair.b)
    later = data["access_token"]
    pid = int((tier.folder / f"node-{replica}.pid").read_text())
    os.kill(pid, signal.SIGSTOP)
    try:
        started = time.monotonic()
        r = pair.b.post(LOGOUT, headers={"Authorization": "Bearer " + later})
        took = time.monotonic() - started
    finally:
        os.kill(pid, signal.SIGCONT)
    body = envelope_of(r)
    assert body and body["code"] != 200 and body["msg"] == LOGOUT_FAILED, r.text
    assert 0.4 < took < 2.0, took  # the 500 ms bound, not the backend deadline
    sentinel("sentinel_wait_link", tier.folder, replica)
    # The entry did reach the master: once the replica is back, both instances refuse the token
    # (with no grace period a second logout is refused as well, by the guard).
    assert refused(pair.a, later) and refused(pair.b, later)


def test_a_demoted_master_is_left_for_the_one_the_sentinels_name(tier, pair):
    old = master_of(tier)
    # Connections to the master are pooled now.
    for instance in pair.instances:
        assert instance.get(INFO, headers={"Authorization": pair.token}).json()["code"] == 200
    s_port = int(tier.env["SENTINEL_PORTS"].split()[0])
    redis.Redis(port=s_port).execute_command("SENTINEL", "FAILOVER", tier.env["SENTINEL_MASTER"])
    assert wait_until(lambda: master_of(tier) != old, 30)
    new = master_of(tier)
    assert wait_until(lambda: replication(old).get("role") == "slave", 30)
    assert wait_until(lambda: replication(old).get("master_link_status") == "up", 30)
    # The first write on each instance meets the demoted master's READONLY, has the master looked
    # up again and goes there: nothing fails.
    for instance in pair.instances:
        start_of_second()  # each its own token
        _, data = sign_in(instance)
        out = instance.post(LOGOUT, headers={"Authorization": "Bearer " + data["access_token"]})
        assert out.json()["code"] == 200, out.text
        assert readiness(instance) == (200, {"status": "ready", "redis": new})
    # The revocation feeds moved too: both instances listen on the new master.
    assert wait_until(lambda: feed_listeners(node(new)) == 2, 10), feed_listeners(node(new))


def replication(address):
    """INFO replication of a server; empty while it refuses (its clients are dropped when it
    changes role)."""
    try:
        return node(address).info("replication")
    except redis.ConnectionError:
        return {}


def feed_listeners(server):
    channels = server.pubsub_channels("*_jwt_revocations")
    return sum(n for _, n in server.pubsub_numsub(*channels)) if channels else 0


def test_the_masters_death_under_load_undoes_no_logout(tier, pair):
    old = master_of(tier)
    survivor = next(f"127.0.0.1:{p}" for p in tier.ports if f"127.0.0.1:{p}" != old)
    sentinel("sentinel_wait_link", tier.folder, survivor.rsplit(":", 1)[1])
    with Load(pair) as load:
        # Logouts confirmed by the replica before the kill: the ones a lost write would undo.
        assert wait_until(lambda: len(load.logged_out) >= 3, 20)
        killed_at = time.monotonic()
        assert sentinel("sentinel_kill_master", tier.folder) == old
        sentinel("sentinel_wait_failover", tier.folder, old)
        named_at = time.monotonic()
        # Serving again without a restart: every kind succeeds on both instances.
        assert wait_until(lambda: all(readiness(i) == (200, {"status": "ready", "redis": survivor})
                                      for i in pair.instances), 20)
        after = time.monotonic()
        assert wait_until(lambda: {(k, ok) for _, k, ok, _, _ in load.since(after)} >=
                          {(k, True) for k in ("sign-in", "logout", "read", "chat")}, 20)
        confirmed = len(load.logged_out)
        assert wait_until(lambda: len(load.logged_out) >= confirmed + 2, 20)
    answers = load.since(0)
    failures = [a for a in answers if not a[2]]
    last_failure = max((a[0] for a in failures), default=killed_at)
    window = last_failure - killed_at
    kinds = {}
    for _, kind, ok, _, _ in answers:
        sent, failed = kinds.get(kind, (0, 0))
        kinds[kind] = (sent + 1, failed + (not ok))
    print(f"\nRedis failover: Sentinels named {survivor} {named_at - killed_at:.2f} s after the "
          f"kill; failures from the kill until {window:.2f} s after it; "
          f"{len(answers)} requests, {len(failures)} failed; by kind (sent, failed): {kinds}; "
          f"{len(load.logged_out)} logouts answered with success")
    for kind in kinds:
        sample = next((a for a in failures if a[1] == kind), None)
        if sample:
            print(f"first failed {kind} at +{sample[0] - killed_at:.2f} s: {sample[4]}")
    # Failures only in the failover window, each the route's usual envelope.
    assert all(killed_at <= a[0] for a in failures), failures[:3]
    assert window < 10, window
    for _, kind, _, body, text in failures:
        assert body is not None and body["code"] != 200 and body["msg"], (kind, text)
    # No logout answered with success is undone: every such token stays refused on both.
    assert load.logged_out
    for token in load.logged_out:
        assert refused(pair.a, token) and refused(pair.b, token), token
    assert node(survivor).keys("*_jwt_black_list:*")
