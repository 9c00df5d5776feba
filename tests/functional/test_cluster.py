"""Two instances on one host behind Debian's nginx running the deployment's own site: what one
instance does, the other sees; the proxy's clients are told apart and nobody else can name
one; readiness follows the database; a rolling restart under load loses no request."""

import http.client
import io
import json
import random
import re
import threading
import time
import types

import pytest
import requests
from PIL import Image

from cluster import (PROXY, Instance, fetch, file_states, instance_address, lay_out,
                     request_read, shared_port, shared_storage)
from installation import admin_token, envelope, execute, query, wait_until
from nginx_front import Nginx
from private_backends import PrivateMariaDB, PrivateRedis, private_database
from test_deploy_files import unit_values

INFO = "/zv/api/admin/admin/info"
LOGOUT = "/zv/api/admin/admin/logout"
UPLOAD = "/zv/api/admin/image_upload"
SITE_UPDATE = "/zv/api/admin/setting/update_site_by_id"
SITE_READ = "/zv/api/admin/setting/site"
USER_SITE = "/zv/api/user/setting/get_setting_of_site"
PROFILE = "/zv/api/user/my_bot/get_bot_profile"
DRAIN_SECONDS = 10
ENV = {
    "ZV_TRUSTED_PROXIES": PROXY,
    "ZV_HTTP_DRAIN_SECONDS": str(DRAIN_SECONDS),
    "ZV_REQUEST_IDS": "1",
    "ZV_HTTP_DIAGNOSTIC_ROUTES": "1",
    "ZV_POOL_WAIT_MS": "2000",
}


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    root = tmp_path_factory.mktemp("cluster")
    mariadb, redis = PrivateMariaDB(root / "mysql"), PrivateRedis(root / "redis")
    (root / "redis").mkdir()
    mariadb.start()
    redis.start()
    instances, nginx = [], None
    try:
        database = private_database(mariadb.port)
        storage = shared_storage(root / "shared" / "storage")
        hosts = [instance_address(i) for i in (1, 2)]
        port = shared_port(hosts)
        instances = [Instance(lay_out(root / str(10 + i), storage), host, port, ENV)
                     for i, host in zip((1, 2), hosts)]
        for instance in instances:
            instance.configure(database, redis.port)
        before = file_states([root / "shared", *(i.root for i in instances)])
        # The first installs a fresh database alone; a logout then counts at once.
        first = instances[0].start()
        assert wait_until(first.ready, 30), first.app_log()
        execute(database, "UPDATE jwts SET jwt_blacklist_grace_period = 0")
        first.stop()
        for instance in instances:
            instance.start()
            assert wait_until(instance.ready, 30), instance.app_log()
        nginx = Nginx(root / "nginx", [f"{i.host}:{port}" for i in instances]).start()
        # Signed in once for the module, before the logout test, whose tokens are later
        # (a token issued in the same second as a logged-out one would be that one).
        token = admin_token(instances[0])
        yield types.SimpleNamespace(a=instances[0], b=instances[1], instances=instances,
                                    nginx=nginx, database=database, mariadb=mariadb,
                                    storage=storage, root=root, before=before, token=token)
    finally:
        if nginx:
            nginx.stop()
        for instance in instances:
            instance.stop()
        redis.stop()
        mariadb.stop()


def via_nginx(c, path, source="127.0.0.1", **kw):
    return fetch("127.0.0.1", c.nginx.port, path, source, tls=c.nginx.ssl_context(), **kw)


def code(response):
    return envelope(response)["code"]


@pytest.mark.parametrize("issuer, other", [(0, 1), (1, 0)], ids=["a-to-b", "b-to-a"])
def test_a_token_works_on_both_until_a_logout_on_either(cluster, issuer, other):
    one, two = cluster.instances[issuer], cluster.instances[other]
    # A token carries no more than the account and its times in seconds: one issued in the
    # same second as the token the other case logged out would be that token.
    second = int(time.time())
    assert wait_until(lambda: int(time.time()) > second, 2)
    token = admin_token(one)
    auth = {"Authorization": token}
    assert code(two.get(INFO, headers=auth)) == 200
    assert code(one.get(INFO, headers=auth)) == 200
    assert code(two.post(LOGOUT, headers=auth)) == 200
    assert [code(s.get(INFO, headers=auth)) for s in (one, two)] == [40100, 40100]


def test_a_title_changed_on_one_is_served_by_the_other(cluster):
    auth = {"Authorization": cluster.token}
    site = envelope(cluster.a.get(SITE_READ, headers=auth))["data"]
    # The other instance has the old title cached in its own reads first.
    assert envelope(cluster.b.get(USER_SITE))["data"]["title"] == site["title"]
    title = "集群标题 " + str(time.time_ns())
    body = envelope(cluster.a.request("PUT", SITE_UPDATE, headers=auth,
                                      json={"id": site["id"], "title": title, "desc": "d"}))
    assert body["code"] == 200, body
    assert wait_until(lambda: envelope(cluster.b.get(USER_SITE))["data"]["title"] == title, 2.0)


def png(seed, size=(64, 48)):
    """A picture of random pixels: it compresses badly, so its size follows its pixels."""
    pixels = random.Random(seed).randbytes(size[0] * size[1] * 3)
    out = io.BytesIO()
    Image.frombytes("RGB", size, pixels).save(out, "PNG")
    return out.getvalue()


def stored_src(c, body):
    assert body["code"] == 200, body
    return query(c.database, "SELECT src FROM admin_media WHERE id = %s", (body["data"]["id"],))[0][0]


def test_a_picture_uploaded_through_one_is_served_by_the_other(cluster):
    c = cluster
    auth = {"Authorization": c.token}
    data = png(1)
    body = envelope(c.a.post(UPLOAD, headers=auth, data={"business": "cluster"},
                             files={"image": ("a.png", data, "image/png")}))
    got = c.b.get("/zv/" + stored_src(c, body))
    assert (got.status_code, got.content) == (200, data)


def test_an_upload_above_nginx_s_own_default_passes_the_site(cluster):
    """3 MB through nginx (its default bound is 1 MB): stored, and served by both."""
    c = cluster
    data = png(2, (1100, 1000))
    assert len(data) > 3 << 20
    boundary = "zvclusterboundary"
    form = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"business\"\r\n\r\n"
            f"cluster\r\n--{boundary}\r\nContent-Disposition: form-data; name=\"image\"; "
            f"filename=\"big.png\"\r\nContent-Type: image/png\r\n\r\n").encode() + data + \
        f"\r\n--{boundary}--\r\n".encode()
    status, _, raw = via_nginx(c, UPLOAD, method="POST", body=form, headers={
        "Authorization": c.token,
        "Content-Type": f"multipart/form-data; boundary={boundary}"})
    assert status == 200, raw[:300]
    src = stored_src(c, json.loads(raw))
    for instance in c.instances:
        got = instance.get("/zv/" + src)
        assert (got.status_code, got.content) == (200, data)


def limiter_state(status, headers):
    return status, int(headers["X-RateLimit-Limit"]), int(headers["X-RateLimit-Remaining"])


def test_the_limiter_counts_each_client_of_the_proxy_and_no_forged_one(cluster):
    c = cluster
    # Client 127.0.0.2 through nginx, spread by it over both instances, spends its budget.
    status, headers, _ = via_nginx(c, PROFILE, source="127.0.0.2")
    status, limit, remaining = limiter_state(status, headers)
    assert status == 200 and 0 < remaining < limit
    passed = 0
    for _ in range(remaining + 5):
        status, _, _ = via_nginx(c, PROFILE, source="127.0.0.2")
        if status == 429:
            break
        assert status == 200
        passed += 1
    assert (passed, status) == (remaining, 429)

    cases = [
        # (who, through, source, forged X-Forwarded-For, status, remaining after)
        ("another client of nginx, naming the spent one", "nginx", "127.0.0.3", "127.0.0.2",
         200, limit - 1),
        ("the same client again", "nginx", "127.0.0.3", None, 200, limit - 2),
        ("a direct peer naming the spent client", c.a, "127.0.0.5", "127.0.0.2", 200, limit - 1),
        ("the same peer naming a fresh client, on the other instance", c.b, "127.0.0.5",
         "127.0.0.77", 200, limit - 2),
        ("another direct peer naming the other client", c.a, "127.0.0.6", "127.0.0.3",
         200, limit - 1),
        # The proxy's own address is trusted: the client it names is the one counted.
        ("the proxy's address naming the spent client", c.b, PROXY, "127.0.0.2", 429, 0),
    ]
    for who, through, source, forged, expected, left in cases:
        headers = {"X-Forwarded-For": forged} if forged else {}
        if through == "nginx":
            answer = via_nginx(c, PROFILE, source=source, headers=headers)
        else:
            answer = fetch(through.host, through.port, PROFILE, source, headers=headers)
        assert limiter_state(answer[0], answer[1]) == (expected, limit, left), who


HEX32 = re.compile(r"^[0-9a-f]{32}$")


def test_request_ids_come_from_the_proxy_only(cluster):
    c = cluster
    # nginx replaces whatever the client sent with its own id, which the instance echoes.
    _, headers, _ = via_nginx(c, "/zv/healthz", headers={"X-Request-Id": "client-chosen"})
    assert HEX32.match(headers["X-Request-Id"]), headers
    # A direct peer that is not the proxy gets an id of the server's own.
    _, headers, _ = fetch(c.a.host, c.a.port, "/zv/healthz", "127.0.0.5",
                          headers={"X-Request-Id": "peer-chosen"})
    assert headers["X-Request-Id"] and headers["X-Request-Id"] != "peer-chosen"
    # The proxy's own address is trusted: its id is kept.
    _, headers, _ = fetch(c.a.host, c.a.port, "/zv/healthz", PROXY,
                          headers={"X-Request-Id": "proxy-chosen-1"})
    assert headers["X-Request-Id"] == "proxy-chosen-1"


def readiness(instance):
    r = instance.get("/zv/readyz")
    return r.status_code, r.text


def test_readiness_follows_a_stopped_and_restarted_mariadb(cluster):
    c = cluster
    assert [readiness(i)[0] for i in c.instances] == [200, 200]
    c.mariadb.stop()
    try:
        for instance in c.instances:
            assert wait_until(lambda: readiness(instance)[0] == 503, 20), readiness(instance)
            status, text = readiness(instance)
            assert json.loads(text)["failed"] == ["mariadb"], text
            # Alive all along: only readiness follows the database.
            assert instance.get("/zv/healthz").status_code == 200
    finally:
        c.mariadb.start()
    for instance in c.instances:
        assert wait_until(lambda: readiness(instance)[0] == 200, 30), readiness(instance)


class Load:
    """Threads sending GETs through nginx on keep-alive connections until stopped."""

    def __init__(self, c, token, threads=4):
        self.c = c
        self.token = token
        self.stop = threading.Event()
        self.answers = []  # (path, status or exception text)
        self.lock = threading.Lock()
        self.threads = [threading.Thread(target=self.run, args=(n,)) for n in range(threads)]

    def run(self, n):
        session = requests.Session()
        # Per request: a session's own verify loses to REQUESTS_CA_BUNDLE from the environment.
        cert = str(self.c.nginx.cert)
        paths = [(INFO, {"Authorization": self.token}), ("/zv/info", {}),
                 ("/frontend/index.html", {})]
        k = n
        while not self.stop.is_set() and len(self.answers) < 50000:
            path, headers = paths[k % len(paths)]
            k += 1
            try:
                r = session.get(self.c.nginx.url + path, headers=headers, timeout=30,
                                verify=cert)
                outcome = r.status_code
                if path == INFO and outcome == 200 and r.json()["code"] != 200:
                    outcome = f"envelope {r.json()['code']}"
            except requests.RequestException as e:
                outcome = repr(e)
            with self.lock:
                self.answers.append((path, outcome))

    def __enter__(self):
        for t in self.threads:
            t.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        for t in self.threads:
            t.join(60)

    def count(self):
        with self.lock:
            return len(self.answers)


SLOW_SOURCE = "127.0.0.40"


def slow_request(instance, ms, into):
    """A request from SLOW_SOURCE in flight for ms on the instance; its answer lands in into.
    Gives the thread and an event set once the request is sent."""
    sent = threading.Event()

    def run():
        conn = http.client.HTTPConnection(instance.host, instance.port, timeout=30,
                                          source_address=(SLOW_SOURCE, 0))
        try:
            conn.request("GET", f"/zv/diagnostic/sleep?ms={ms}")
            sent.set()
            res = conn.getresponse()
            into.append((res.status, res.read().decode()))
        except OSError as e:
            into.append(repr(e))
        finally:
            sent.set()
            conn.close()

    t = threading.Thread(target=run)
    t.start()
    return t, sent


def test_a_rolling_restart_under_load_loses_no_request(cluster):
    c = cluster
    with Load(c, c.token) as load:
        assert wait_until(lambda: load.count() > 200, 30)
        for instance in c.instances:
            before = load.count()
            slow = []
            thread, sent = slow_request(instance, 1500, slow)
            # TERM once the instance has read the whole slow request.
            assert sent.wait(5)
            assert wait_until(lambda: request_read(instance.host, instance.port, SLOW_SOURCE), 5)
            old = instance.terminate()
            assert old.wait(timeout=DRAIN_SECONDS + 5) == 0, instance.stdout()[-2000:]
            thread.join(10)
            assert slow == [(200, "slept 1500 ms")]
            offset = len(instance.stdout())
            instance.start()
            assert wait_until(instance.ready, 30), instance.app_log()
            # nginx took it out on its refused connections and tries it again only after
            # fail_timeout: the next one may stop once nginx sends this one requests again.
            assert wait_until(lambda: proxied_since(instance, offset), 30), \
                c.nginx.error_log()[-2000:]
            assert wait_until(lambda: load.count() > before + 100, 30)
    failures = [a for a in load.answers if a[1] != 200]
    assert load.count() > 600
    assert failures == [], f"{len(failures)} of {load.count()}: {failures[:10]}"


def proxied_since(instance, offset):
    """Whether the instance's access log has, past offset, a request nginx sent (the only
    sender of 32-digit request ids)."""
    return re.search(r"\| [0-9a-f]{32}$", instance.stdout()[offset:], flags=re.M) is not None


def test_the_server_writes_only_where_the_unit_lets_it(cluster):
    """Everything the instances wrote during this module (installs, uploads, restarts, logs)
    lies under the unit's ReadWritePaths, mapped onto this test's folders."""
    c = cluster
    allowed = []
    for path in unit_values("ReadWritePaths"):
        for instance in c.instances:
            allowed.append(path.replace("/srv/vo-ded-ide/%i", str(instance.root))
                           .replace("/srv/vo-ded-ide/shared/storage", str(c.storage)))
    after = file_states([c.root / "shared", *(i.root for i in c.instances)])
    harness = {str(i.root / n) for i in c.instances for n in ("stdout.log", "stderr.log")}
    written = [p for p, state in after.items()
               if c.before.get(p) != state and p not in harness]
    assert written, "nothing written: the comparison would prove nothing"
    outside = [p for p in written if not any(p.startswith(a + "/") for a in allowed)]
    assert outside == []
