"""Helpers of the administrator token tests: tokens made by hand, the guard's routes, keys."""

import base64
import hashlib
import hmac
import http.client
import json
import time

from installation import ADMIN_LOGIN, envelope, query

INFO = "/zv/api/admin/admin/info"
LOGOUT = "/zv/api/admin/admin/logout"
REFRESH_LOCK = "refresh_token_lock"
TOKEN_ERROR = {"code": 40100, "data": None, "msg": "登录授权失效"}
HASHES = {"HS256": hashlib.sha256, "HS384": hashlib.sha384, "HS512": hashlib.sha512}


def b64(raw):
    return base64.urlsafe_b64encode(raw).rstrip(b"=").decode()


def unb64(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def compact(value):
    return json.dumps(value, separators=(",", ":")).encode()


def craft(secret, claims, alg="HS256", digest=None, signature=None):
    """A token with the given header algorithm; signed with HMAC under secret unless a
    signature is given (digest: the HMAC hash when alg names another algorithm)."""
    signing = b64(compact({"alg": alg, "typ": "JWT"})) + "." + b64(compact(claims))
    if signature is None:
        mac = hmac.new(secret.encode(), signing.encode(), digest or HASHES[alg]).digest()
        signature = b64(mac)
    return signing + "." + signature


def claims(jti="1", left=3600, **extra):
    """The claims of an issued token with `left` seconds of life."""
    now = int(time.time())
    return {"exp": now + left, "jti": jti, "iss": "app", "nbf": now - 1000, **extra}


def token_settings(database):
    secret, ttl, grace, refresh = query(
        database, "SELECT admin_secret, jwt_ttl, jwt_blacklist_grace_period,"
                  " refresh_grace_period FROM jwts ORDER BY id LIMIT 1")[0]
    return {"secret": secret, "ttl": ttl, "grace": grace, "refresh": refresh}


def blacklist_key(server, token):
    return f"vo-ded-ide_{server.port}_jwt_black_list:" + hashlib.md5(token.encode()).hexdigest()


def info(server, authorization=None, **kw):
    headers = {"Authorization": authorization} if authorization is not None else {}
    return server.get(INFO, headers=headers, **kw)


def code_of(response):
    return envelope(response)["code"]


def start_of_second():
    """Waits for the start of the next second and gives it (Unix seconds)."""
    time.sleep(1.02 - time.time() % 1)
    return int(time.time())


def login_from(server, address, account, password):
    """A login sent from a given loopback source address: (HTTP status, body bytes)."""
    conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=30,
                                      source_address=(address, 0))
    try:
        conn.request("POST", ADMIN_LOGIN, body=compact({"account": account, "password": password}),
                     headers={"Content-Type": "application/json"})
        res = conn.getresponse()
        return res.status, res.read()
    finally:
        conn.close()


def login_code(server, address, account, password):
    status, body = login_from(server, address, account, password)
    if status != 200:
        return status
    return json.loads(body)["code"]


def jwt_loads(server):
    return server.app_log().count("初始化jwt")
