"""A slow remote must not take the server down: while 200 custom API calls wait on a remote
that answers after 20 s, everything else keeps answering at once."""

import threading
import time

import pytest

from bot_site import USER, add_api, bot_site, run_api
from installation import envelope, wait_until

CALLS = 200
SLEEP = 20


@pytest.fixture(scope="module")
def site(tmp_path_factory, mysql_port, redis_port):
    with bot_site(tmp_path_factory.mktemp("slow"), mysql_port, redis_port) as s:
        yield s


def test_other_routes_answer_while_calls_wait_on_a_slow_remote(site):
    server, database, mock = site
    mock.set("/sleepy", {"v": "late"}, delay=SLEEP)
    mock.set("/quick", {"v": "now"})
    sleepy = add_api(database, mock.url + "/sleepy", content="{{.v}}")
    quick = add_api(database, mock.url + "/quick", content="{{.v}}")

    results = []
    lock = threading.Lock()

    def call():
        body = run_api(server, sleepy)
        with lock:
            results.append(body)

    threads = [threading.Thread(target=call, daemon=True) for _ in range(CALLS)]
    started = time.monotonic()
    for t in threads:
        t.start()
    assert wait_until(lambda: mock.count("/sleepy") >= CALLS, timeout=SLEEP - 5), \
        mock.count("/sleepy")

    checks = [
        ("/zv/info", lambda r: envelope(r)["msg"] == "应用信息"),
        ("/", lambda r: r.status_code == 200 and b"<html" in r.content.lower()),
        (USER + "/my_bot/get_my_bot_commands", lambda r: envelope(r)["code"] == 200),
        (USER + "/my_bot/get_my_bot_user_own_apis", lambda r: len(envelope(r)["data"]) == 5),
        (USER + "/my_bot/get_bot_profile", lambda r: envelope(r)["code"] == 200),
    ]
    for path, good in checks:
        t0 = time.monotonic()
        r = server.get(path)
        assert time.monotonic() - t0 < 2, path
        assert good(r), (path, r.status_code, r.text[:200])
    t0 = time.monotonic()
    assert run_api(server, quick)["data"]["content"] == "now"
    assert time.monotonic() - t0 < 2
    assert time.monotonic() - started < SLEEP - 2  # all of this while the calls still wait

    for t in threads:
        t.join(timeout=SLEEP + 30)
    assert len(results) == CALLS
    assert all(b["code"] == 200 and b["data"]["content"] == "late" for b in results)
