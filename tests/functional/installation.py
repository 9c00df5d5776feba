"""Helpers for the tests that install a deployment and look at what it stored."""

import base64
import contextlib
import time

import pymysql
from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

from conftest import Server, free_port, fresh_database, make_deployment, mysql_root

# Distinctive values, so that a search of the logs for them cannot hit by chance.
AES_KEY = "Qm7vX2kL9pR4tW8z"
ADMIN_PASSWORD = "Adm1n-Initial-93xq"
SECRET_ENV = {"ZV_AES_KEY": AES_KEY, "ZV_ADMIN_PASSWORD": ADMIN_PASSWORD}

NOT_FOUND = "接口地址或资源文件不存在(404)"
RSA_PUBLIC_KEY = "/zv/api/user/encrypt_and_decrypt/get_rsa_public_key"
RSA_ENCRYPT = "/zv/api/user/encrypt_and_decrypt/encrypt_by_rsa_temp_test"
RSA_DECRYPT = "/zv/api/user/encrypt_and_decrypt/decrypt_by_rsa_temp_test"


def install_config(database, redis_port, port):
    """A complete config.yaml: the process installs itself at start."""
    return {
        "zv_app": {"port": port},
        "database": {"driver": "mysql", "host": database["host"], "port": database["port"],
                     "database": database["database"], "username": database["username"],
                     "password": database["password"], "charset": "utf8mb4"},
        "redis": {"host": "127.0.0.1", "port": redis_port, "password": ""},
    }


def start_installed(server, database, redis_port, env=None):
    """Writes a complete config.yaml on a free port and starts the server."""
    port = free_port()
    server.write_config(install_config(database, redis_port, port))
    return server.start(port=port, env={**SECRET_ENV, **(env or {})})


def restart(server, env=None):
    server.stop()
    return server.start(port=server.port, env={**SECRET_ENV, **(env or {})})


@contextlib.contextmanager
def installed_site(parent, mysql_port, redis_port, env=None):
    """An installed server with its own database, for a whole module of read-only tests."""
    with fresh_database(mysql_port) as database:
        server = Server(make_deployment(parent / "deploy"))
        try:
            start_installed(server, database, redis_port, env)
            yield server, database
        finally:
            server.stop()


def envelope(response):
    """The JSON envelope of an answer, which always comes with HTTP 200."""
    assert response.status_code == 200, (response.status_code, response.text)
    return response.json()


def wait_until(predicate, timeout=10.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def query(database, statement, args=None, dicts=False):
    """The rows a statement gives: tuples, or dicts by column name."""
    conn = mysql_root(database["port"], database["database"])
    try:
        with conn.cursor(pymysql.cursors.DictCursor if dicts else None) as c:
            c.execute(statement, args)
            return c.fetchall()
    finally:
        conn.close()


def execute(database, statement, args=None):
    """Runs one statement and gives the id it inserted."""
    conn = mysql_root(database["port"], database["database"])
    try:
        with conn.cursor() as c:
            c.execute(statement, args)
            return c.lastrowid
    finally:
        conn.close()


def aes_decrypt(text, key=AES_KEY):
    """AES-128-CBC with key = IV, PKCS#7, URL-safe Base64: how account fields are stored."""
    raw = base64.urlsafe_b64decode(text)
    decryptor = Cipher(algorithms.AES(key.encode()), modes.CBC(key.encode())).decryptor()
    padded = decryptor.update(raw) + decryptor.finalize()
    unpadder = padding.PKCS7(128).unpadder()
    return (unpadder.update(padded) + unpadder.finalize()).decode()


ADMIN_LOGIN = "/zv/api/admin/admin/login_by_account"


def admin_token(server, password=ADMIN_PASSWORD):
    """Logs in as the seeded administrator "admin"; gives the Authorization header value."""
    assert server.wait_for_log("初始化jwt", this_run=True), "token settings not loaded"
    body = envelope(server.post(ADMIN_LOGIN, json={"account": "admin", "password": password}))
    assert body["code"] == 200, body
    return "Bearer " + body["data"]["access_token"]


def clear_api_health(redis_port):
    """Forgets the custom APIs' health figures: every instance of every earlier test shares them
    (they outlive restarts), and API ids repeat across test databases."""
    import redis
    r = redis.Redis(port=redis_port)
    stale = list(r.scan_iter("*_api_health:*"))
    if stale:
        r.delete(*stale)


def clear_insights(redis_port):
    """Forgets what users asked: every instance of every test adds to the same figures (keyed by
    the program's name); gives the Redis connection."""
    import redis
    r = redis.Redis(port=redis_port)
    stale = list(r.scan_iter("*_insights:*"))
    if stale:
        r.delete(*stale)
    return r
