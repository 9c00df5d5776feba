"""Functional test harness: runs the real binary in a temporary deployment folder.

MariaDB and Redis come from scripts/with-servers (ZV_TEST_MYSQL_PORT, ZV_TEST_REDIS_PORT).
"""

import contextlib
import http.client
import os
import re
import shutil
import socket
import subprocess
import threading
import time
import uuid
from pathlib import Path
from urllib.parse import urlsplit

import pytest
import requests
import yaml

import openapi_check

SOURCE_DIR = Path(os.environ.get("ZV_SOURCE_DIR", Path(__file__).resolve().parents[2]))
BINARY = Path(os.environ.get("ZV_BINARY", SOURCE_DIR / "build" / "vo-ded-ide"))

# Against a sanitizer build (scripts/sanitized-test), a report in the standard error of a server
# fails the test during which it was written, or the run when a server wrote it on its way out
# after the last test that used it.
SANITIZED = os.environ.get("ZV_SANITIZED") == "1"
SANITIZER_REPORT = re.compile(
    r"ERROR: (?:Address|Leak)Sanitizer|runtime error:|WARNING: ThreadSanitizer")
_servers = []  # every Server of the run, with how much of its stderr was checked


# Ports below the kernel's ephemeral range (32768 and up): a port handed out by bind(0) can be
# taken by any outgoing connection before the server binds it. Never the same one twice a run.
# Runs side by side take ranges of their own, so that one never picks a port another has picked
# and not bound yet: a run without ZV_SHARD (the browser tests) 20000-22999, and share i of n
# (ZV_SHARD=i/n) the i-th n-th of 23000-31999.
if "ZV_SHARD" in os.environ:
    _index, _count = (int(part) for part in os.environ["ZV_SHARD"].split("/"))
    _PORT_LOW = 23000 + (_index - 1) * (9000 // _count)
    _PORT_HIGH = _PORT_LOW + 9000 // _count
else:
    _PORT_LOW, _PORT_HIGH = 20000, 23000
_next_port = _PORT_LOW + os.getpid() % (_PORT_HIGH - _PORT_LOW)


def free_port():
    global _next_port
    for _ in range(_PORT_HIGH - _PORT_LOW):
        port = _next_port
        _next_port = _PORT_LOW + (_next_port + 1 - _PORT_LOW) % (_PORT_HIGH - _PORT_LOW)
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
        return port
    raise RuntimeError("no free port")


def wait_listening(port, proc, timeout=30.0, host="127.0.0.1"):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if proc.poll() is not None:
            return False
        try:
            with socket.create_connection((host, port), timeout=0.2):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def raw_request(port, target, method="GET", headers=(), body=None):
    """Sends the request target exactly as given (no normalisation, no Accept-Encoding)."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        own_host = any(name.lower() == "host" for name, _ in headers)
        conn.putrequest(method, target, skip_host=own_host, skip_accept_encoding=True)
        for name, value in headers:
            conn.putheader(name, value)
        conn.endheaders(body)
        res = conn.getresponse()
        return res.status, res.headers, res.read()
    finally:
        conn.close()


class Server:
    """One server process in its own deployment folder."""

    def __init__(self, root: Path):
        self.root = root
        self.proc = None
        self.port = None
        self.log_start = 0
        self.stdout_path = root / "stdout.log"
        self.stderr_path = root / "stderr.log"
        self.sanitizer_checked = 0
        _servers.append(self)

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}"

    def write_config(self, config: dict):
        path = self.root / "config" / "config.yaml"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(yaml.safe_dump(config, allow_unicode=True, sort_keys=False))
        return path

    def config_path(self):
        return self.root / "config" / "config.yaml"

    def start(self, port=None, env=None, wait=True):
        """Starts the binary; the port is the one it is expected to listen on."""
        self.port = port or 61202
        full_env = {k: v for k, v in os.environ.items() if not k.startswith("ZV_TEST")}
        full_env.setdefault("ZV_AES_KEY", "0123456789abcdef")
        full_env.setdefault("ZV_ADMIN_PASSWORD", "admin-pass-123")
        full_env.update(env or {})
        self.log_start = len(self.app_log())  # where this run's lines begin
        self.proc = subprocess.Popen(
            [str(BINARY)],
            cwd=self.root,
            env=full_env,
            stdout=open(self.stdout_path, "ab"),
            stderr=open(self.stderr_path, "ab"),
        )
        if wait and not wait_listening(self.port, self.proc):
            raise AssertionError(
                f"server did not listen on {self.port}:\n{self.stdout()}\n{self.stderr()}\n{self.app_log()}"
            )
        return self

    def wait_exit(self, timeout=30):
        return self.proc.wait(timeout=timeout)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def stdout(self):
        return self.stdout_path.read_text(errors="replace") if self.stdout_path.exists() else ""

    def settled_stdout(self, timeout=10.0):
        """Standard output once everything written before this call is out: the server writes
        it in batches, and the access-log line of a marker request comes after all of it."""
        marker = "/settle-" + uuid.uuid4().hex
        try:
            requests.get(self.url + marker, timeout=timeout)
        except requests.RequestException:
            return self.stdout()  # not serving: nothing is held back
        deadline = time.time() + timeout
        while marker not in self.stdout() and time.time() < deadline:
            time.sleep(0.02)
        return self.stdout()

    def stderr(self):
        return self.stderr_path.read_text(errors="replace") if self.stderr_path.exists() else ""

    def app_log(self):
        p = self.root / "storage" / "logs" / "app.log"
        return p.read_text(errors="replace") if p.exists() else ""

    def get(self, path, **kw):
        kw.setdefault("allow_redirects", False)
        return requests.get(self.url + path, timeout=30, **kw)

    def post(self, path, **kw):
        kw.setdefault("allow_redirects", False)
        return requests.post(self.url + path, timeout=60, **kw)

    def request(self, method, path, **kw):
        kw.setdefault("allow_redirects", False)
        return requests.request(method, self.url + path, timeout=60, **kw)

    def wait_for_log(self, text, timeout=10.0, this_run=False):
        """this_run: only a line written since the last start counts."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if text in self.app_log()[self.log_start if this_run else 0:]:
                return True
            time.sleep(0.05)
        return False


def make_deployment(root: Path) -> Path:
    """Lays out a deployment folder holding a copy of the shipped storage/ files."""
    root.mkdir(parents=True)
    shutil.copytree(SOURCE_DIR / "storage", root / "storage",
                    ignore=shutil.ignore_patterns("logs", "private"))
    return root


@pytest.fixture
def deployment(tmp_path):
    """A deployment folder holding a copy of the shipped storage/ files."""
    return make_deployment(tmp_path / "deploy")


@pytest.fixture
def server(deployment):
    """An unstarted server; stopped at the end of the test."""
    s = Server(deployment)
    yield s
    s.stop()


@pytest.fixture
def serving(server):
    """A server started unconfigured on a free port (config.yaml names only the port)."""
    port = free_port()
    server.write_config({"zv_app": {"port": port}})
    return server.start(port=port)


def new_sanitizer_reports():
    reports = []
    for s in _servers:
        text = s.stderr()
        match = SANITIZER_REPORT.search(text, s.sanitizer_checked)
        s.sanitizer_checked = len(text)
        if match:
            start = text.rfind("\n", 0, match.start()) + 1
            reports.append(f"{s.stderr_path}:\n{text[start:start + 4000]}")
    return reports


@pytest.fixture(autouse=True)
def sanitizer_reports():
    """Set up before, so torn down after, the fixtures that stop the test's servers: a leak is
    reported when a server exits."""
    yield
    if SANITIZED and (reports := new_sanitizer_reports()):
        pytest.fail("sanitizer report in server stderr:\n" + "\n".join(reports), pytrace=False)


# Every JSON answer of a described route that a test receives through requests is checked
# against docs/openapi.json: its status, the envelope and the data. A mismatch fails the test
# that received it. Streamed answers are left to the test, which reads them at its own pace.
API_DOC = openapi_check.Document(SOURCE_DIR / "docs" / "openapi.json")
_mismatches = []
_mismatches_lock = threading.Lock()
_checked = {}  # "METHOD path" -> answers checked
_send = requests.Session.send


def _checked_send(self, request, **kw):
    response = _send(self, request, **kw)
    if not kw.get("stream"):
        found = API_DOC.check_answer(request.method, request.url, response.status_code,
                                     response.headers.get("Content-Type"), response.content)
        if found is not None:
            route = f"{request.method} {urlsplit(request.url).path}"
            with _mismatches_lock:
                _checked[route] = _checked.get(route, 0) + 1
                if found:
                    _mismatches.append(f"{request.method} {request.url} -> "
                                       f"{response.status_code}: " + "; ".join(found)
                                       + f"\n  body: {response.text[:300]}")
    return response


requests.Session.send = _checked_send


@pytest.fixture(autouse=True)
def answers_match_api_doc():
    with _mismatches_lock:
        start = len(_mismatches)
    yield
    with _mismatches_lock:
        found = _mismatches[start:]
    if found:
        pytest.fail("answers that docs/openapi.json does not describe:\n" + "\n".join(found),
                    pytrace=False)


def pytest_terminal_summary(terminalreporter):
    if _checked:
        terminalreporter.write_line(
            f"docs/openapi.json: {sum(_checked.values())} JSON answers of "
            f"{len(_checked)} described routes checked")


def pytest_sessionfinish(session, exitstatus):
    if SANITIZED and (reports := new_sanitizer_reports()):
        print("\nsanitizer report in server stderr:\n" + "\n".join(reports))
        session.exitstatus = 1


def pytest_collection_modifyitems(config, items):
    """ZV_SHARD=i/n keeps the test files of one share of n (every n-th file by name, from the
    i-th), so that ctest runs the shares side by side, each with its own MariaDB and Redis."""
    shard = os.environ.get("ZV_SHARD")
    if not shard:
        return
    index, count = (int(part) for part in shard.split("/"))
    files = sorted({item.path for item in items})
    kept = {path for number, path in enumerate(files) if number % count == index - 1}
    deselected = [item for item in items if item.path not in kept]
    if deselected:
        config.hook.pytest_deselected(items=deselected)
        items[:] = [item for item in items if item.path in kept]


def pytest_configure(config):
    config.addinivalue_line(
        "markers", "builtin_port: starts the server on its built-in port 61202 (skipped when taken)")


@pytest.fixture(scope="session")
def mysql_port():
    port = os.environ.get("ZV_TEST_MYSQL_PORT")
    if not port:
        pytest.fail("ZV_TEST_MYSQL_PORT is not set: run through scripts/test or scripts/with-servers")
    return int(port)


@pytest.fixture(scope="session")
def redis_port():
    port = os.environ.get("ZV_TEST_REDIS_PORT")
    if not port:
        pytest.fail("ZV_TEST_REDIS_PORT is not set: run through scripts/test or scripts/with-servers")
    return int(port)


def mysql_root(port, database=None):
    import pymysql

    return pymysql.connect(host="127.0.0.1", port=port, user="root", password="",
                           database=database, charset="utf8mb4", autocommit=True)


@contextlib.contextmanager
def fresh_database(port):
    """A fresh, empty schema with its own user and password; dropped on exit."""
    name = "zv_" + uuid.uuid4().hex[:12]
    user = "u_" + uuid.uuid4().hex[:10]
    password = "pw_" + uuid.uuid4().hex[:12]
    conn = mysql_root(port)
    with conn.cursor() as c:
        c.execute(f"CREATE DATABASE `{name}` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci")
        for host in ("127.0.0.1", "localhost"):
            c.execute(f"CREATE USER '{user}'@'{host}' IDENTIFIED BY '{password}'")
            c.execute(f"GRANT ALL ON `{name}`.* TO '{user}'@'{host}'")
    try:
        yield {"host": "127.0.0.1", "port": port, "database": name, "username": user,
               "password": password}
    finally:
        with conn.cursor() as c:
            c.execute(f"DROP DATABASE IF EXISTS `{name}`")
            for host in ("127.0.0.1", "localhost"):
                c.execute(f"DROP USER IF EXISTS '{user}'@'{host}'")
        conn.close()


@pytest.fixture
def database(mysql_port):
    """A fresh, empty schema with its own user and password; dropped afterwards."""
    with fresh_database(mysql_port) as info:
        yield info


SECRET = "top-secret-marker-7f3a"
APP_JS = "".join(f"function handler{i}(event) {{ return event.value + {i}; }}\n" for i in range(200))
PNG = bytes.fromhex("89504e470d0a1a0a") + bytes(range(256)) * 8


@pytest.fixture
def site(server):
    """A started server whose deployment holds sample files, a folder without index.html, and
    secrets outside the served folders (some reachable through symbolic links)."""
    root = server.root
    web = root / "storage" / "web"
    (web / "frontend" / "app.js").write_text(APP_JS)
    (web / "frontend" / "logo.png").write_bytes(PNG)
    docs = web / "frontend" / "docs"
    (docs / "sub").mkdir(parents=True)
    (docs / "a.txt").write_text("alpha\n")
    (docs / "b&c.txt").write_text("beta\n")
    (web / "backend" / "admin.js").write_text("console.log('backend');\n")
    public = root / "storage" / "app" / "public" / "images"
    public.mkdir(parents=True, exist_ok=True)
    (public / "photo.png").write_bytes(PNG)
    private = root / "storage" / "app" / "private" / "rsa"
    private.mkdir(parents=True, exist_ok=True)
    (private / "private.pem").write_text(SECRET + "\n")
    (root / "secret.txt").write_text(SECRET + "\n")
    outside = root / "outside"
    outside.mkdir()
    (outside / "inner.txt").write_text(SECRET + "\n")
    (web / "frontend" / "leak.txt").symlink_to(root / "secret.txt")
    (web / "frontend" / "out").symlink_to(outside)
    (web / "frontend" / "rel.txt").symlink_to("../../../secret.txt")
    port = free_port()
    server.write_config({"zv_app": {"port": port}})
    return server.start(port=port)
