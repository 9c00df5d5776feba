"""Administrator tokens: the login answer, the guard's checks, logout, the sliding refresh with
its one system-wide lock, and the throttle of failed logins."""

import hashlib
import hmac
import json
import re
import time
from concurrent.futures import ThreadPoolExecutor

import bcrypt
import pytest
import redis

from admin_tokens import (INFO, LOGOUT, REFRESH_LOCK, TOKEN_ERROR, blacklist_key, claims, code_of,
                          craft, info, jwt_loads, login_code, login_from, start_of_second,
                          token_settings, unb64)
from installation import (ADMIN_LOGIN, ADMIN_PASSWORD, admin_token, envelope, execute,
                          installed_site, query, restart, wait_until)

GRACE = 2  # blacklist grace period and refresh-lock life of this module's deployment


@pytest.fixture(scope="module")
def site(tmp_path_factory, mysql_port, redis_port):
    with installed_site(tmp_path_factory.mktemp("tokens"), mysql_port, redis_port) as (
            server, database):
        assert wait_until(lambda: jwt_loads(server) == 1)
        execute(database, "UPDATE jwts SET jwt_blacklist_grace_period = %s", (GRACE,))
        second = execute(database, "INSERT INTO admins (role_id, account, password, password_tip,"
                                   " balance, email, phone_number, status) VALUES"
                                   " (1, 'second', %s, '', 0, '', '', 1)",
                         (bcrypt.hashpw(b"second-pass", bcrypt.gensalt(4)).decode(),))
        execute(database, "INSERT INTO admin_profiles (admin_id, nickname, biography, src_type,"
                          " last_login_at) VALUES (%s, 'second', 'bio', 1, 0)", (second,))
        restart(server)
        assert wait_until(lambda: jwt_loads(server) == 2)
        yield server, database, redis.Redis(port=redis_port), {**token_settings(database),
                                                               "second": second}


@pytest.fixture(autouse=True)
def quiet_redis(site):
    """No refresh lock and no failure counts left over from an earlier test."""
    server, _, r, _ = site
    r.delete(REFRESH_LOCK)
    for key in r.scan_iter(f"vo-ded-ide_{server.port}_login_failures:*"):
        r.delete(key)


def test_login_answers_a_signed_token(site):
    server, _, _, settings = site
    before = int(time.time())
    r = server.post(ADMIN_LOGIN, json={"account": "admin", "password": ADMIN_PASSWORD})
    after = int(time.time())
    body = envelope(r)
    assert (body["code"], body["msg"]) == (200, "登录成功")
    data = body["data"]
    assert list(data) == ["access_token", "expires_in", "token_type", "author"]
    assert data["expires_in"] == settings["ttl"] == 604800
    assert (data["token_type"], data["author"]) == ("bearer", "zelvar")

    header, payload, signature = data["access_token"].split(".")
    assert unb64(header) == b'{"alg":"HS256","typ":"JWT"}'
    raw = unb64(payload)
    pairs = json.loads(raw, object_pairs_hook=list)
    assert [k for k, _ in pairs] == ["exp", "jti", "iss", "nbf"]
    c = dict(pairs)
    assert raw == json.dumps(c, separators=(",", ":")).encode()
    assert (c["jti"], c["iss"]) == ("1", "app")
    assert before + settings["ttl"] <= c["exp"] <= after + settings["ttl"]
    assert c["nbf"] - (c["exp"] - settings["ttl"] - 1000) in (0, 1)
    mac = hmac.new(settings["secret"].encode(), f"{header}.{payload}".encode(), hashlib.sha256)
    assert hmac.compare_digest(unb64(signature), mac.digest())
    assert "=" not in data["access_token"]
    assert code_of(info(server, "Bearer " + data["access_token"])) == 200


@pytest.mark.parametrize("request_kw,code,msg", [
    ({"json": {"account": "nobody", "password": "x"}}, 40000, "账户不存在"),
    ({"data": b""}, 42200, "参数格式或类型错误"),
    ({"json": {}}, 42200, "账户不能为空"),
    ({"json": {"account": "", "password": ""}}, 42200, "账户不能为空"),
    ({"json": {"account": "admin"}}, 42200, "密码不能为空"),
    ({"json": {"account": 7, "password": "x"}}, 42200, "参数格式或类型错误"),
    # Always read as JSON, whatever the content type says.
    ({"data": "account=admin&password=x",
      "headers": {"Content-Type": "application/x-www-form-urlencoded"}}, 42200, "参数格式或类型错误"),
    ({"data": json.dumps({"account": "nobody", "password": "x"}),
      "headers": {"Content-Type": "text/plain"}}, 40000, "账户不存在"),
])
def test_login_refusals(site, request_kw, code, msg):
    server = site[0]
    body = envelope(server.post(ADMIN_LOGIN, **request_kw))
    assert (body["code"], body["msg"], body["data"]) == (code, msg, None)


def test_wrong_password_shows_the_hint(site):
    server, database, _, _ = site
    (tip,) = query(database, "SELECT password_tip FROM admins WHERE id = 1")[0]
    assert tip
    wrong = {"account": "admin", "password": "not-it"}
    assert envelope(server.post(ADMIN_LOGIN, json=wrong))["msg"] == "密码错误，密码提示：" + tip
    execute(database, "UPDATE admins SET password_tip = '' WHERE id = 1")
    try:
        assert envelope(server.post(ADMIN_LOGIN, json=wrong))["msg"] == "密码错误"
    finally:
        execute(database, "UPDATE admins SET password_tip = %s WHERE id = 1", (tip,))


def test_of_two_accounts_with_one_name_the_lower_id_is_used(site):
    server, database, _, _ = site
    ids = []
    for password, tip in (("first-pass", "first"), ("later-pass", "later")):
        hashed = bcrypt.hashpw(password.encode(), bcrypt.gensalt(4)).decode()
        ids.append(execute(database, "INSERT INTO admins (role_id, account, password, password_tip,"
                                     " balance, email, phone_number, status)"
                                     " VALUES (1, 'twin', %s, %s, 0, '', '', 1)", (hashed, tip)))
    try:
        later = envelope(server.post(ADMIN_LOGIN, json={"account": "twin", "password": "later-pass"}))
        assert later["msg"] == "密码错误，密码提示：first"
        first = envelope(server.post(ADMIN_LOGIN, json={"account": "twin", "password": "first-pass"}))
        token = first["data"]["access_token"]
        assert json.loads(unb64(token.split(".")[1]))["jti"] == str(ids[0])
    finally:
        execute(database, "DELETE FROM admins WHERE account = 'twin'")


def test_every_refusal_of_the_guard(site):
    server, _, _, settings = site
    secret = settings["secret"]
    now = int(time.time())
    good = claims()
    refused = {
        "no header": None,
        "empty header": "",
        "six bytes": "Bearer",
        "scheme only": "Bearer ",
        "not a token": "Bearer abc.def.ghi",
        "another secret": "Bearer " + craft("another-secret", good),
        "alg none": "Bearer " + craft(secret, good, alg="none", signature=""),
        "alg none with a MAC": "Bearer " + craft(secret, good, alg="none", digest=hashlib.sha256),
        "RS256 header": "Bearer " + craft(secret, good, alg="RS256", digest=hashlib.sha256),
        "wrong issuer": "Bearer " + craft(secret, {**good, "iss": "user"}),
        "expired by one second": "Bearer " + craft(secret, {**good, "exp": now - 1}),
        "nbf in the future": "Bearer " + craft(secret, {**good, "nbf": now + 60}),
        "iat in the future": "Bearer " + craft(secret, {**good, "iat": now + 60}),
        "token without scheme room": craft(secret, good),
    }
    for name, value in refused.items():
        body = envelope(info(server, value))
        assert {k: body[k] for k in TOKEN_ERROR} == TOKEN_ERROR, name
    accepted = {
        "HS256": "Bearer " + craft(secret, good),
        "HS384": "Bearer " + craft(secret, good, alg="HS384"),
        "HS512": "Bearer " + craft(secret, good, alg="HS512"),
        "any seven bytes": "xxxxxxx" + craft(secret, good),
        "no nbf": "Bearer " + craft(secret, {"exp": now + 7200, "jti": "1", "iss": "app"}),
    }
    for name, value in accepted.items():
        assert code_of(info(server, value)) == 200, name


def test_token_in_the_query_and_the_header_winning(site):
    server, _, _, settings = site
    good = craft(settings["secret"], claims(left=7200))
    bad = craft("another-secret", claims(left=7200))
    assert code_of(info(server, params={"Authorization": "Bearer " + good})) == 200
    assert code_of(info(server, params={"Authorization": "       " + good})) == 200
    assert code_of(info(server, params={"Authorization": "Bearer"})) == 40100
    assert code_of(info(server, "Bearer " + bad, params={"Authorization": "Bearer " + good})) == 40100
    assert code_of(info(server, "Bearer " + good, params={"Authorization": "Bearer " + bad})) == 200
    # The token in the address never reaches a log.
    assert wait_until(lambda: INFO in server.settled_stdout(), timeout=5)
    time.sleep(0.3)
    for text in (server.settled_stdout(), server.stderr(), server.app_log()):
        assert good not in text and bad not in text


def test_logout_keeps_the_token_for_the_grace_period(site):
    server, _, r, settings = site
    token = craft(settings["secret"], claims(left=5000))
    body = envelope(server.post(LOGOUT, headers={"Authorization": "Bearer " + token}))
    assert (body["code"], body["msg"], body["data"]) == (200, "注销登录成功", None)
    key = blacklist_key(server, token)
    assert abs(int(r.get(key)) - time.time()) <= 2
    assert 4990 <= r.ttl(key) <= 5000
    assert code_of(info(server, "Bearer " + token)) == 200
    time.sleep(GRACE + 0.1)
    assert envelope(info(server, "Bearer " + token))["code"] == 40100
    # A second logout leaves the first entry as it is.
    before = r.get(key)
    server.post(LOGOUT, headers={"Authorization": "Bearer " + token})
    assert r.get(key) == before


def test_blacklist_entries_that_are_no_time_do_not_block(site):
    server, _, r, settings = site
    token = craft(settings["secret"], claims(left=6000))
    key = blacklist_key(server, token)
    for value in ("soon", "12abc", ""):
        r.set(key, value)
        assert code_of(info(server, "Bearer " + token)) == 200, value
    r.set(key, str(int(time.time()) - GRACE))
    assert code_of(info(server, "Bearer " + token)) == 40100


def test_refresh_below_the_threshold_and_not_at_it(site):
    server, _, r, settings = site
    secret, refresh = settings["secret"], settings["refresh"]
    assert refresh == 1800
    now = start_of_second()
    at = craft(secret, {"exp": now + refresh, "jti": "1", "iss": "app", "nbf": now - 1000})
    res = info(server, "Bearer " + at)
    assert code_of(res) == 200
    assert "new-token" not in res.headers and "new-expires-in" not in res.headers
    assert r.get(REFRESH_LOCK) is None

    below = craft(secret, {"exp": now + refresh - 1, "jti": "1", "iss": "app", "nbf": now - 1000})
    res = info(server, "Bearer " + below)
    assert code_of(res) == 200
    assert res.headers["new-expires-in"] == str(settings["ttl"])
    successor = res.headers["new-token"]
    c = json.loads(unb64(successor.split(".")[1]))
    assert (c["jti"], c["iss"]) == ("1", "app")
    assert c["exp"] >= now + settings["ttl"]
    assert r.get(blacklist_key(server, below)) is not None
    assert re.fullmatch(rb"[A-Z]{16}", r.get(REFRESH_LOCK))
    assert 0 < r.ttl(REFRESH_LOCK) <= GRACE
    assert code_of(info(server, "Bearer " + successor)) == 200
    # The presented token is refused once the grace period is over.
    time.sleep(GRACE + 0.1)
    assert code_of(info(server, "Bearer " + below)) == 40100


def test_one_refresh_per_lock_life_in_the_whole_system(site):
    server, _, r, settings = site
    first = craft(settings["secret"], claims(jti="1", left=60))
    other = craft(settings["secret"], claims(jti=str(settings["second"]), left=60))
    assert "new-token" in info(server, "Bearer " + first).headers
    res = info(server, "Bearer " + other)
    assert code_of(res) == 200 and "new-token" not in res.headers
    time.sleep(GRACE + 0.1)
    res = info(server, "Bearer " + other)
    assert "new-token" in res.headers
    assert json.loads(unb64(res.headers["new-token"].split(".")[1]))["jti"] == str(settings["second"])


def test_a_failed_lookup_releases_the_lock(site):
    server, _, r, settings = site
    ghost = craft(settings["secret"], claims(jti="999", left=60))
    res = info(server, "Bearer " + ghost)
    assert envelope(res)["msg"] == "管理员数据不存在"
    assert "new-token" not in res.headers
    assert r.get(REFRESH_LOCK) is None
    assert server.wait_for_log("管理员数据不存在")
    assert "new-token" in info(server, "Bearer " + craft(settings["secret"], claims(left=60))).headers


def test_failed_logins_are_throttled_per_address(site):
    server, _, r, _ = site
    guesser, other = "127.0.0.2", "127.0.0.1"
    for i in range(20):
        assert login_code(server, guesser, f"ghost{i}", "guess") == 40000
    assert login_from(server, guesser, "admin", ADMIN_PASSWORD) == (429, b"Limit exceeded")
    assert login_code(server, other, "admin", ADMIN_PASSWORD) == 200
    # The other address's success does not reset the guesser's count.
    assert login_code(server, guesser, "admin", ADMIN_PASSWORD) == 429
    # When the window has passed, the address may log in again.
    for key in r.scan_iter(f"vo-ded-ide_{server.port}_login_failures:*"):
        r.pexpire(key, 1)
    assert wait_until(lambda: login_code(server, guesser, "admin", ADMIN_PASSWORD) == 200)


def test_failed_logins_are_throttled_per_account_from_one_address(site):
    server = site[0]
    guesser = "127.0.0.3"
    for i in range(10):
        assert login_code(server, guesser, "admin", "guess") == 40000
    for account in ("admin", "ADMIN", "admin "):
        assert login_code(server, guesser, account, ADMIN_PASSWORD) == 429, account
    # Another account from that address, and the account from any other address, sign in.
    assert login_code(server, guesser, "second", "second-pass") == 200
    assert login_code(server, "127.0.0.4", "admin", ADMIN_PASSWORD) == 200


def test_failures_elsewhere_never_stop_a_correct_sign_in(site):
    server = site[0]
    guessers = [f"127.1.{n // 200}.{n % 200 + 1}" for n in range(200)]

    def guess(address):
        return [login_code(server, address, "admin", f"guess{i}") for i in range(11)]

    with ThreadPoolExecutor(8) as pool:
        for codes in pool.map(guess, guessers):
            assert codes == [40000] * 10 + [429]
    # Two thousand wrong passwords for the account, and a fresh address signs in at once.
    assert login_code(server, "127.2.0.1", "admin", ADMIN_PASSWORD) == 200


def test_only_a_wrong_password_counts_as_a_failure(site):
    server, database, _, _ = site
    address = "127.0.0.40"
    execute(database, "RENAME TABLE admins TO admins_away")
    try:
        for _ in range(15):
            status, body = login_from(server, address, "admin", ADMIN_PASSWORD)
            assert (status, json.loads(body)["msg"]) == (200, "查询管理员账户失败，请联系开发者")
    finally:
        execute(database, "RENAME TABLE admins_away TO admins")
    assert login_code(server, address, "admin", ADMIN_PASSWORD) == 200


def test_a_success_keeps_only_the_failures_of_other_accounts(site):
    server = site[0]
    address = "127.0.0.30"
    for _ in range(9):
        assert login_code(server, address, "admin", "guess") == 40000
    assert login_code(server, address, "admin", ADMIN_PASSWORD) == 200
    # The account starts afresh from this address; the address keeps its nine failures.
    for _ in range(10):
        assert login_code(server, address, "admin", "guess") == 40000
    assert login_code(server, address, "second", "second-pass") == 200
    assert login_code(server, address, "second", "guess") == 40000
    # Twenty failures from the address: now every account is refused there.
    assert login_code(server, address, "second", "second-pass") == 429


def test_a_logged_out_token_stays_refused_after_a_restart(site):
    server, _, _, settings = site
    token = craft(settings["secret"], claims(left=5000))
    assert envelope(server.post(LOGOUT, headers={"Authorization": "Bearer " + token}))["code"] == 200
    other = craft(settings["secret"], claims(left=5001))  # another token of the same account
    restart(server)
    # Once the token settings are loaded again, the kept token works and the revoked one not.
    assert wait_until(lambda: code_of(info(server, "Bearer " + other)) == 200)
    assert wait_until(lambda: code_of(info(server, "Bearer " + token)) == 40100)
