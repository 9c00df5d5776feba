"""The wizard's steps belong to the deployment's operator: until it is installed they are taken
from a client on the server's own host (the address the trusted proxies give), or from anywhere
with the setup token the server keeps in a file only the operator reads. Once installed, the
steps answer everyone as before."""

import http.client
import json
import socket
import stat

import pytest

from installation import envelope, start_installed, wait_until
from test_install_wizard import (PROGRESS, SET_MYSQL, SET_REDIS, answer, mysql_body, progress,
                                 start_wizard)

TOKEN_FILE = "storage/app/private/setup-token"
NEED_TOKEN = (40100, "从其他主机安装需要安装令牌，请填写服务器上 storage/app/private/setup-token "
                     "文件中的令牌")
PROXY_ENV = {"ZV_TRUSTED_PROXIES": "127.0.0.1/32"}
STRANGER = "203.0.113.7"


def host_address():
    """An address of this host that is not loopback, if it has one."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        try:
            s.connect(("192.0.2.1", 9))  # no packet is sent: only the route is looked up
            address = s.getsockname()[0]
        except OSError:
            return None
    return None if address.startswith("127.") else address


def post(server, path, body, host="127.0.0.1", source=None, headers=None):
    """A step sent from a chosen address: (envelope code, message)."""
    conn = http.client.HTTPConnection(host, server.port, timeout=60,
                                      source_address=(source, 0) if source else None)
    try:
        conn.request("POST", path, body=json.dumps(body),
                     headers={"Content-Type": "application/json", **(headers or {})})
        res = conn.getresponse()
        assert res.status == 200, res.status
        data = json.loads(res.read())
        return data["code"], data["msg"]
    finally:
        conn.close()


def through_proxy(client, token=None):
    """Headers of a request forwarded for `client` by the trusted proxy on 127.0.0.1."""
    headers = {"X-Forwarded-For": client}
    if token is not None:
        headers["X-Setup-Token"] = token
    return headers


def token_of(server):
    return (server.root / TOKEN_FILE).read_text().strip()


@pytest.fixture
def wizard(server):
    return start_wizard(server, env=PROXY_ENV)


def test_a_stranger_needs_the_token_and_the_operator_does_not(wizard, database):
    path = wizard.root / TOKEN_FILE
    assert stat.S_IMODE(path.stat().st_mode) == 0o600
    token = token_of(wizard)
    assert len(token) >= 32
    console = wizard.settled_stdout()
    assert TOKEN_FILE in console
    for text in (console, wizard.stderr(), wizard.app_log()):
        assert token not in text

    # Each refusal leaves the deployment as it was, though the step names a working database.
    refused = [
        ("no token", {}),
        ("empty token", {"X-Setup-Token": ""}),
        ("wrong token", {"X-Setup-Token": "0" * len(token)}),
        ("token with a byte more", {"X-Setup-Token": token + "0"}),
        ("token of another case", {"X-Setup-Token": token.upper()}),
    ]
    for name, extra in refused:
        headers = {**through_proxy(STRANGER), **extra}
        assert post(wizard, SET_MYSQL, mysql_body(database), headers=headers) == NEED_TOKEN, name
        assert post(wizard, SET_REDIS, {"host": "127.0.0.1", "port": 1},
                    headers=headers) == NEED_TOKEN, name
    own = host_address()
    if own:  # a peer that really is another address, no proxy in between
        assert post(wizard, SET_MYSQL, mysql_body(database), host=own, source=own) == NEED_TOKEN
    assert progress(wizard)[2] == {"database_connect_success": False,
                                   "redis_connect_success": False}

    # A local proxy left out of the trusted list forwards strangers from this host's address:
    # what it forwards is not taken as the client, and the stranger still needs the token.
    assert post(wizard, SET_REDIS, {"host": "127.0.0.1", "port": 1}, source="127.0.0.2",
                headers=through_proxy(STRANGER)) == NEED_TOKEN
    # This one reaches the step itself (which refuses Redis before MySQL): a client on this host.
    first_mysql = (40000, "请先初始化数据库")
    assert post(wizard, SET_REDIS, {"host": "127.0.0.1", "port": 1}) == first_mysql
    # The progress poll changes nothing a client chooses: it answers strangers too.
    assert envelope(wizard.get(PROGRESS, headers=through_proxy(STRANGER)))["code"] == 200


def test_the_token_installs_from_anywhere_and_is_gone_once_installed(wizard, database, redis_port):
    token = token_of(wizard)
    assert post(wizard, SET_MYSQL, mysql_body(database),
                headers=through_proxy(STRANGER, token)) == (200, "MySql数据库配置成功")
    redis_step = {"host": "127.0.0.1", "port": redis_port, "password": ""}
    assert post(wizard, SET_REDIS, redis_step, headers=through_proxy(STRANGER)) == NEED_TOKEN
    assert post(wizard, SET_REDIS, redis_step,
                headers=through_proxy(STRANGER, token)) == (200, "redis配置成功")
    assert wait_until(lambda: progress(wizard)[0] == 205)
    assert not (wizard.root / TOKEN_FILE).exists()
    # Installed: the steps answer everyone as they did before the guard, token or not.
    again = (40000, "已连接成功，请勿重复连接")
    for headers in (through_proxy(STRANGER), through_proxy(STRANGER, token), {}):
        assert post(wizard, SET_MYSQL, mysql_body(database), headers=headers) == again
        assert post(wizard, SET_REDIS, redis_step, headers=headers) == again


def test_each_unconfigured_start_has_a_new_token_and_an_installed_one_none(server, database,
                                                                          redis_port):
    start_wizard(server, env=PROXY_ENV)
    old = token_of(server)
    server.stop()
    start_wizard(server, env=PROXY_ENV)
    new = token_of(server)
    assert new != old
    assert post(server, SET_REDIS, {"host": "127.0.0.1", "port": 1},
                headers=through_proxy(STRANGER, old)) == NEED_TOKEN
    assert post(server, SET_REDIS, {"host": "127.0.0.1", "port": 1},
                headers=through_proxy(STRANGER, new)) == (40000, "请先初始化数据库")
    server.stop()
    # A start that installs itself leaves no token behind, not even the file of an earlier run.
    before = len(server.stdout())
    start_installed(server, database, redis_port, env=PROXY_ENV)
    assert wait_until(lambda: envelope(server.get(PROGRESS))["code"] == 205)
    assert not (server.root / TOKEN_FILE).exists()
    assert TOKEN_FILE not in server.settled_stdout()[before:]
