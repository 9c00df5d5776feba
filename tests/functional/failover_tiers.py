"""The highly available data tiers on loopback and the traffic the failover tests send through
them: a three-node Galera cluster (scripts/lib/galera.sh), a Redis master with a replica and
three Sentinels (scripts/lib/sentinel.sh), and a steady mix of requests with every answer kept
with its time."""

import contextlib
import json
import shutil
import subprocess
import tempfile
import threading
import time
import types
import uuid
from pathlib import Path

import pymysql
import requests

from admin_tokens import INFO, LOGOUT, TOKEN_ERROR, unb64
from bot_site import EXECUTE
from conftest import SOURCE_DIR
from installation import ADMIN_LOGIN, ADMIN_PASSWORD

GALERA_LIB = SOURCE_DIR / "scripts" / "lib" / "galera.sh"
SENTINEL_LIBS = [SOURCE_DIR / "scripts" / "lib" / "servers.sh",
                 SOURCE_DIR / "scripts" / "lib" / "sentinel.sh"]
COMMANDS = "/zv/api/admin/my_bot/get_my_bot_commands"
ADD_COMMAND = "/zv/api/admin/my_bot/add_my_bot_command"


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


@contextlib.contextmanager
def galera_cluster():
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


def sentinel(*args):
    """Runs a function of scripts/lib/sentinel.sh; gives its standard output."""
    script = "".join(f'source "{lib}"; ' for lib in SENTINEL_LIBS) + '"$@"'
    done = subprocess.run(["bash", "-c", script, "sentinel", *map(str, args)],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, (args, done.stdout, done.stderr)
    return done.stdout.strip()


def read_env(path):
    values = {}
    for line in path.read_text().splitlines():
        name, _, value = line.partition("=")
        values[name] = value.strip('"')
    return values


@contextlib.contextmanager
def sentinel_tier(folder):
    """A master, its replica and three Sentinels with their files in folder."""
    try:
        sentinel("sentinel_start", folder)
        env = read_env(folder / "sentinel.env")
        yield types.SimpleNamespace(folder=folder, env=env,
                                    ports=[int(env["SENTINEL_MASTER_PORT"]),
                                           int(env["SENTINEL_REPLICA_PORT"])])
    finally:
        sentinel("sentinel_stop", folder)


def master_of(tier):
    return sentinel("sentinel_master", tier.folder)


def envelope_of(response):
    """The envelope of an answer, or None when it is not one: HTTP 200, or the server error's
    500 whose envelope says 500 too."""
    if response.status_code not in (200, 500):
        return None
    try:
        body = response.json()
    except ValueError:
        return None
    if not isinstance(body, dict) or not {"code", "msg", "data"} <= body.keys():
        return None
    return body if response.status_code == 200 or body["code"] == 500 else None


def issued_second(signed):
    """The second a sign-in's token was issued in: its expiry less the life it was given."""
    exp = json.loads(unb64(signed["access_token"].split(".")[1]))["exp"]
    return exp - signed["expires_in"]


def refused(instance, token):
    body = instance.get(INFO, headers={"Authorization": "Bearer " + token}).json()
    return {k: body.get(k) for k in TOKEN_ERROR} == TOKEN_ERROR


class Load:
    """Steady traffic on both instances of a pair (a, b, instances, token, api) from a few
    threads, every answer kept with its time: sign-in then logout (each token kept for a later
    check), back-office reads, chat calls and, when asked, back-office writes (each command
    answered with success kept by id)."""

    def __init__(self, pair, kinds=("read", "chat")):
        self.pair = pair
        self.stop = threading.Event()
        self.lock = threading.Lock()
        self.answers = []     # (time, kind, ok, envelope-or-None, text)
        self.logged_out = []  # tokens whose logout was answered with success
        self.written = {}     # id -> command of every add answered with success
        # The second the last token was issued in: at first, that of any signed before.
        self.last_issued = int(time.time())
        self.threads = [threading.Thread(target=self.run, args=(kind, instance), daemon=True)
                        for kind in kinds for instance in pair.instances]
        self.threads.append(threading.Thread(target=self.run, args=("logout", pair.a), daemon=True))

    def note(self, kind, response):
        body = envelope_of(response)
        ok = body is not None and body["code"] == 200
        with self.lock:
            self.answers.append((time.monotonic(), kind, ok, body, response.text[:200]))
        return body if ok else None

    def once(self, kind, instance):
        headers = {"Authorization": self.pair.token}
        if kind == "read":
            self.note(kind, instance.get(INFO, headers=headers))
        elif kind == "chat":
            self.note(kind, instance.post(EXECUTE, json={"id": self.pair.api}))
        elif kind == "write":
            command = f"fo-{uuid.uuid4().hex[:12]}"
            body = self.note(kind, instance.post(ADD_COMMAND, headers=headers,
                                                 json={"command": command, "content": "c"}))
            if body:
                with self.lock:
                    self.written[body["data"]["id"]] = body["data"]["command"]
        else:
            # Tokens signed in the same second are the same token: each sign-in waits until
            # the clock is past the second the last token names (a wait for the next second
            # alone has been seen to let two sign-ins into one), on one instance, and its
            # logout goes to the other.
            while time.time() < self.last_issued + 1:
                if self.stop.wait(min(0.05, self.last_issued + 1 - time.time())):
                    return
            signed = self.note("sign-in", instance.post(
                ADMIN_LOGIN, json={"account": "admin", "password": ADMIN_PASSWORD}))
            if not signed:
                return
            self.last_issued = issued_second(signed["data"])
            token = signed["data"]["access_token"]
            other = self.pair.b if instance is self.pair.a else self.pair.a
            if self.note(kind, other.post(LOGOUT, headers={"Authorization": "Bearer " + token})):
                with self.lock:
                    self.logged_out.append(token)

    def run(self, kind, instance):
        while not self.stop.is_set():
            try:
                self.once(kind, instance)
            except requests.RequestException as e:
                with self.lock:
                    self.answers.append((time.monotonic(), kind, False, None, repr(e)))
            self.stop.wait(0.02)

    def __enter__(self):
        for t in self.threads:
            t.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        for t in self.threads:
            t.join(30)

    def since(self, t):
        with self.lock:
            return [a for a in self.answers if a[0] >= t]

    def ok_since(self, t):
        return sum(1 for a in self.since(t) if a[2])
