"""Redis at installation: clearing of the program's keys, and the users' rate limit."""

import time

import redis
import requests

from installation import RSA_PUBLIC_KEY, start_installed


def test_start_clears_only_the_program_keys(server, database, redis_port):
    r = redis.Redis(host="127.0.0.1", port=redis_port)
    program_keys = ["vo-ded-ide_61203_setting_of_site",
                    "vo-ded-ide_61202_login_failures:ip:10.0.0.1"]
    # Revocations outlive a restart: blacklist entries lapse with their own expiry.
    blacklist = "vo-ded-ide_61202_jwt_black_list:0cc175b9c0f1b6a831c399e269772661"
    # More than one SCAN page of matches: the walk must go on until the cursor is 0 again.
    program_keys += [f"vo-ded-ide_7{i}_limiter_api_:10.0.0.{i}" for i in range(25)]
    other_keys = ["refresh_token_lock", "other_app_key", "xvo-ded-ide_61202_setting_of_site"]
    for key in program_keys + other_keys:
        r.set(key, "1")
    r.set(blacklist, "1", ex=600)

    start_installed(server, database, redis_port)
    assert server.wait_for_log("清除本程序的Redis缓存完成")
    assert [k for k in program_keys if r.exists(k)] == []
    assert [k for k in other_keys if r.exists(k)] == other_keys
    assert 590 < r.ttl(blacklist) <= 600
    r.delete(*other_keys, blacklist)


def test_user_group_allows_600_requests_a_minute(server, database, redis_port):
    start_installed(server, database, redis_port)
    url = server.url + RSA_PUBLIC_KEY
    with requests.Session() as session:
        for count in range(1, 601):
            response = session.get(url, timeout=30)
            assert response.status_code == 200, (count, response.status_code)
            assert response.headers["X-RateLimit-Limit"] == "600"
            assert response.headers["X-RateLimit-Remaining"] == str(600 - count)
        first_reset = int(response.headers["X-RateLimit-Reset"])
        refused = session.get(url, timeout=30)
        now = time.time()
    assert (refused.status_code, refused.text) == (429, "Limit exceeded")
    assert refused.headers["X-RateLimit-Limit"] == "600"
    assert refused.headers["X-RateLimit-Remaining"] == "0"
    reset = int(refused.headers["X-RateLimit-Reset"])
    # The window began with the first request, less than a minute ago, and ends a minute later.
    assert now < reset + 1 <= now + 62
    assert abs(reset - first_reset) <= 1
