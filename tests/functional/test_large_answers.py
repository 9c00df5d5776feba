"""Large remote answers are parsed and filled on the CPU threads: the I/O loops keep answering
everyone else meanwhile, and when every CPU thread is busy and their queue is full, a large
answer's call is refused at once with 503 while small answers still go through. With little room
for answers held at once, calls wait for it instead of failing."""

import threading
import time

import pytest

from bot_site import EXECUTE, add_api, bot_site, run_api
from installation import wait_until

# {"data":{"title":"晴","list":[0,1,…]}} of about 7 MB, within the default bound of 8 MB
LARGE = ('{"data":{"title":"晴","list":[' + ",".join(str(i % 100) for i in range(2_500_000)) +
         "]}}").encode()


TEMPLATE = "{{.data.title}} {{.data.list.7}}"


@pytest.fixture(scope="module")
def site(tmp_path_factory, mysql_port, redis_port):
    env = {"ZV_CPU_THREADS": "1", "ZV_CPU_QUEUE_LENGTH": "0",
           "ZV_CPU_INLINE_ANSWER_BYTES": "1000", "ZV_HTTP_DIAGNOSTIC_ROUTES": "1"}
    with bot_site(tmp_path_factory.mktemp("large"), mysql_port, redis_port, env=env) as s:
        server, database, mock = s
        mock.set("/large", LARGE)
        mock.set("/small", {"data": {"title": "小", "list": list(range(8))}})
        apis = {name: add_api(database, f"{mock.url}/{name}", content=TEMPLATE)
                for name in ("large", "small")}
        yield server, apis


def test_other_requests_answer_at_once_while_large_answers_are_filled(site):
    server, apis = site
    results = []

    def call():
        for _ in range(6):  # well within the users' rate limit
            results.append(server.post(EXECUTE, json={"id": apis["large"]}))

    callers = [threading.Thread(target=call, daemon=True) for _ in range(3)]
    for t in callers:
        t.start()
    slowest, probes = 0.0, 0
    until = time.monotonic() + 60
    while any(t.is_alive() for t in callers) and time.monotonic() < until:
        t0 = time.monotonic()
        assert server.get("/zv/info").status_code == 200
        slowest = max(slowest, time.monotonic() - t0)
        probes += 1
    for t in callers:
        t.join(timeout=60)
    # A full parse of one such answer on a loop took over a second there.
    assert slowest < 1.0, (slowest, probes)
    # One CPU thread and no queue: a call may find it busy; the others are filled in full.
    assert {r.status_code for r in results} <= {200, 503}, {r.status_code for r in results}
    filled = [r.json() for r in results if r.status_code == 200]
    assert len(filled) >= 3, len(results)
    assert all(b["code"] == 200 and b["data"]["content"] == "晴 7" for b in filled), filled[:3]


def test_a_large_answer_finds_the_cpu_threads_full_and_gets_503(site):
    server, apis = site
    held = threading.Thread(
        target=lambda: server.get("/zv/diagnostic/sleep_on_cpu?ms=4000"), daemon=True)
    held.start()
    refused = []

    def large_refused():
        r = server.post(EXECUTE, json={"id": apis["large"]})
        if r.status_code == 503:
            refused.append(r)
        return bool(refused)

    assert wait_until(large_refused, timeout=3.5)
    assert refused[0].headers["Retry-After"] == "1"
    assert refused[0].text == "503 Service Unavailable"
    # A small answer is filled where it arrives, busy CPU threads or not.
    assert run_api(server, apis["small"])["data"]["content"] == "小 7"
    held.join(timeout=10)
    assert run_api(server, apis["large"])["data"]["content"] == "晴 7"


def test_calls_wait_for_room_for_their_answers_and_all_get_them(tmp_path_factory, mysql_port,
                                                                  redis_port):
    # Room for one answer at a time: the others wait, reading nothing, until it is dropped.
    env = {"ZV_FETCH_MAX_BYTES_IN_FLIGHT": "1"}
    with bot_site(tmp_path_factory.mktemp("tight"), mysql_port, redis_port, env=env) as s:
        server, database, mock = s
        mock.set("/large", LARGE)
        api = add_api(database, f"{mock.url}/large", content=TEMPLATE)
        results = []
        callers = [threading.Thread(target=lambda: results.append(run_api(server, api)))
                   for _ in range(5)]
        for t in callers:
            t.start()
        for t in callers:
            t.join(timeout=60)
        assert len(results) == 5
        assert all(r["code"] == 200 and r["data"]["content"] == "晴 7" for r in results), results
        assert mock.count("/large") == 5
