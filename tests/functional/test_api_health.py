"""The custom APIs' health figures as the back office reads them: calls made through two
instances sharing one Redis add to the same figures, failures are told apart by kind, and the
recent failures keep neither the token nor the remote's answer."""

import time

import redis

from bot_site import add_api, bot_site, run_api
from conftest import Server, make_deployment, mysql_root
from installation import admin_token, clear_api_health, query, start_installed, wait_until
from mock_remote import closed_port

HEALTH = "/zv/api/admin/my_bot/get_my_bot_user_own_apis_health"
TOKEN = "tok-3c9e1f-never-shown"
ANSWER_MARK = "answer-mark-77a1"


def health(server, auth):
    body = server.get(HEALTH, headers={"Authorization": auth}).json()
    assert (body["code"], body["msg"]) == (200, "获取接口健康数据完成"), body
    return body["data"]


def await_calls(server, auth, total, timeout=15.0):
    """The report once the instances' writers have sent `total` calls (the last one read when
    they have not)."""
    last = {}

    def sent():
        last["data"] = health(server, auth)
        return sum(api["calls"] for api in last["data"]["apis"]) >= total

    wait_until(sent, timeout)
    return last["data"]


def test_figures_from_two_instances(tmp_path, mysql_port, redis_port):
    clear_api_health(redis_port)
    with bot_site(tmp_path, mysql_port, redis_port) as (a, database, mock):
        b = Server(make_deployment(tmp_path / "second"))
        try:
            start_installed(b, database, redis_port, env={"ZV_PUBLIC_URL": mock.url})
            mock.set("/good", {"v": "ok"})
            mock.set("/slow", {"v": "ok"}, delay=0.4)
            mock.set("/err", {"v": "ok", "mark": ANSWER_MARK}, status=503)
            mock.set("/html", f"<html>{ANSWER_MARK}</html>", content_type="text/html")
            mock.set("/lacks", {"other": ANSWER_MARK})
            apis = {
                "good": add_api(database, mock.url + "/good", content="{{.v}}"),
                "slow": add_api(database, mock.url + "/slow", content="{{.v}}"),
                "err": add_api(database, mock.url + "/err", content="{{.v}}"),
                "html": add_api(database, mock.url + "/html", content="{{.v}}",
                                authorization_name="Authorization", token=TOKEN),
                "lacks": add_api(database, mock.url + "/lacks", content="{{.v}}"),
                "down": add_api(database, f"http://127.0.0.1:{closed_port()}/x", content="x"),
                "idle": add_api(database, mock.url + "/good", content="{{.v}}"),
            }
            runs = [(a, "good"), (b, "good"), (a, "good"), (b, "good"), (a, "slow"), (b, "slow"),
                    (a, "err"), (b, "html"), (a, "lacks"), (b, "lacks"), (a, "down")]
            for server, name in runs:
                run_api(server, apis[name])
            assert ("Authorization", TOKEN) in mock.last("/html")["headers"]

            auth = admin_token(a)
            data = await_calls(a, auth, len(runs))
            assert data["bucket_seconds"] == 300
            assert data["to"] - data["from"] == 24 * 3600 * 1000
            assert data["from"] <= time.time() * 1000 <= data["to"]
            by_id = {api["id"]: api for api in data["apis"]}
            ids = [api["id"] for api in data["apis"]]  # the seeded APIs too, newest first
            assert ids == sorted(ids, reverse=True) and set(apis.values()) <= set(ids)

            kinds = {"unreachable": 0, "http_error": 0, "not_json": 0, "missing_field": 0}
            expected = {
                # name: (calls, failures, failures by kind, recent failures' (kind, status))
                "good": (4, 0, {}, []),
                "slow": (2, 0, {}, []),
                "err": (1, 1, {"http_error": 1}, [("http_error", 503)]),
                "html": (1, 1, {"not_json": 1}, [("not_json", 200)]),
                "lacks": (2, 2, {"missing_field": 2}, [("missing_field", 200)] * 2),
                "down": (1, 1, {"unreachable": 1}, [("unreachable", 0)]),
                "idle": (0, 0, {}, []),
            }
            for name, (calls, failures, by_kind, recent) in expected.items():
                api = by_id[apis[name]]
                assert (api["calls"], api["failures"]) == (calls, failures), name
                assert api["failures_by_kind"] == {**kinds, **by_kind}, name
                assert [(f["kind"], f["status"]) for f in api["recent_failures"]] == recent, name
                assert sum(bucket["calls"] for bucket in api["buckets"]) == calls, name
                assert all(data["from"] <= bucket["start"] < data["to"] and bucket["calls"] > 0
                           for bucket in api["buckets"]), name
                if calls == 0:
                    assert (api["p50_ms"], api["p95_ms"], api["buckets"]) == (None, None, []), name

            slow, good = by_id[apis["slow"]], by_id[apis["good"]]
            assert slow["p50_ms"] >= 380 and slow["p95_ms"] >= slow["p50_ms"]
            assert good["p50_ms"] < slow["p50_ms"]
            failure_texts = " ".join(f["text"] for api in data["apis"]
                                     for f in api["recent_failures"])
            assert "解析 JSON 出错" in failure_texts
            assert ANSWER_MARK not in failure_texts and TOKEN not in failure_texts

            # Both instances read the same figures.
            assert health(b, admin_token(b))["apis"] == data["apis"]
        finally:
            b.stop()


def copy_api(database, api_id, count):
    """Inserts count copies of an API's row in one statement batch."""
    row = query(database, "SELECT * FROM my_bot_user_own_apis WHERE id = %s", [api_id],
                dicts=True)[0]
    del row["id"]
    columns = ", ".join(f"`{name}`" for name in row)
    marks = ", ".join(["%s"] * len(row))
    conn = mysql_root(database["port"], database["database"])
    try:
        with conn.cursor() as c:
            c.executemany(f"INSERT INTO my_bot_user_own_apis ({columns}) VALUES ({marks})",
                          [list(row.values())] * count)
    finally:
        conn.close()


def command_calls(stats, name=None):
    """Commands Redis has run: of one name, or of all."""
    if name is not None:
        return stats.get(f"cmdstat_{name}", {}).get("calls", 0)
    return sum(v["calls"] for k, v in stats.items() if k.startswith("cmdstat_"))


def test_a_view_reads_only_the_buckets_that_hold_calls(tmp_path, mysql_port, redis_port):
    clear_api_health(redis_port)
    with bot_site(tmp_path, mysql_port, redis_port) as (server, database, mock):
        mock.set("/good", {"v": "ok"})
        called = [add_api(database, mock.url + "/good", content="{{.v}}") for _ in range(2)]
        copy_api(database, called[0], 400)
        for api in called + called[:1]:
            run_api(server, api)
        auth = admin_token(server)
        data = await_calls(server, auth, 3)
        assert len(data["apis"]) > 400
        assert {api["id"]: api["calls"] for api in data["apis"] if api["calls"]} == {
            called[0]: 2, called[1]: 1}

        r = redis.Redis(port=redis_port)
        before = r.info("commandstats")
        again = health(server, auth)
        after = r.info("commandstats")
        assert again["apis"] == data["apis"]
        buckets = sum(len(api["buckets"]) for api in again["apis"])
        # One hash per bucket that holds calls (not 288 per API), one failure list per API.
        assert command_calls(after, "hgetall") - command_calls(before, "hgetall") == buckets
        assert command_calls(after, "lrange") - command_calls(before, "lrange") == len(
            again["apis"])
        spent = command_calls(after) - command_calls(before)
        assert spent <= buckets + len(again["apis"]) + 20, spent
