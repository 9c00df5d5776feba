"""What users ask, as two instances sharing one Redis record it: only with ZV_INSIGHTS=1,
texts masked and cut, counts and last seen added up across instances, commands and APIs by
use, messages per day, every key expiring, and days beyond the kept ones out of view."""

import datetime
import time

import pytest

from bot_site import add_api, bot_site
from conftest import Server, make_deployment
from installation import (admin_token, clear_insights, envelope, execute, restart,
                          start_installed)

USER = "/zv/api/user/insights"
STATE = USER + "/get_insights_state"
RECORD = USER + "/record_message"
REPORT = "/zv/api/admin/insights/get_insights"
ON = {"ZV_INSIGHTS": "1"}
KEPT_DAYS = 30
DAY = 86400
LONG = "我想问" * 100  # 300 characters


def insight_keys(r):
    return sorted(k.decode() for k in r.scan_iter("*_insights:*"))


def everything_stored(r):
    """Every member, field and value of every insights key, as one text."""
    parts = []
    for key in insight_keys(r):
        kind = r.type(key).decode()
        if kind == "hash":
            for field, value in r.hgetall(key).items():
                parts += [field.decode(), value.decode()]
        elif kind == "zset":
            parts += [m.decode() for m in r.zrange(key, 0, -1)]
        parts.append(key)
    return "\n".join(parts)


def add_command(database, command):
    return execute(database, "INSERT INTO my_bot_commands (command, content, remark, status, "
                             "video_url, weight) VALUES (%s, 'x', '', 1, '', 0)", [command])


def record(server, body):
    return envelope(server.post(RECORD, json=body))


def report(server, auth):
    body = envelope(server.get(REPORT, headers={"Authorization": auth}))
    assert (body["code"], body["msg"]) == (200, "获取用户提问数据完成"), body
    return body["data"]


def today():
    return datetime.date.today().isoformat()


# What is sent as unmatched, and what the back office shows of it.
MASK_AND_CUT = [
    ("怎么退货", "怎么退货"),
    ("  怎么\n退货  ", "怎么 退货"),
    ("请回复到 zhang.san@example.com 谢谢", "请回复到 [邮箱] 谢谢"),
    ("我的手机 138 0013 8000，座机 (010) 6552-9988", "我的手机 [电话]，座机 [电话]"),
    ("+86 13800138000 找客服", "[电话] 找客服"),
    ("2024-05-01 营业吗", "2024-05-01 营业吗"),
    (LONG, LONG[:199] + "…"),
    ("a" * 195 + " x@y.io", "a" * 195 + " [邮箱]"),
]


def test_two_instances_count_masked_cut_texts_that_expire(tmp_path, mysql_port, redis_port):
    r = clear_insights(redis_port)
    with bot_site(tmp_path, mysql_port, redis_port, env=ON) as (a, database, mock):
        b = Server(make_deployment(tmp_path / "second"))
        try:
            start_installed(b, database, redis_port, env={"ZV_PUBLIC_URL": mock.url, **ON})
            for server in (a, b):
                assert envelope(server.get(STATE))["data"] == {"enabled": True}

            commands = {add_command(database, name): name for name in ("帮助", "价格")}
            menu, other = list(commands)
            api = add_api(database, mock.url + "/x", command="查快递")
            started = time.time() * 1000
            sent = [(a, {"outcome": "command", "id": menu}), (b, {"outcome": "command", "id": menu}),
                    (a, {"outcome": "command", "id": menu}), (b, {"outcome": "command", "id": other}),
                    (b, {"outcome": "api", "id": api}), (a, {"outcome": "api", "id": 987654})]
            # Each unmatched text twice, once through each instance.
            for text, _ in MASK_AND_CUT:
                sent += [(a, {"outcome": "nothing", "text": text}),
                         (b, {"outcome": "nothing", "text": text})]
            sent.append((b, {"outcome": "nothing", "text": "怎么退货"}))
            for server, body in sent:
                answer = record(server, body)
                assert (answer["code"], answer["data"]) == (200, {"recorded": True}), (body, answer)
            finished = time.time() * 1000

            data = report(a, admin_token(a))
            assert report(b, admin_token(b)) == data  # one set of figures
            # Another instance starting clears its program's keys, but not these.
            restart(b, env={"ZV_PUBLIC_URL": mock.url, **ON})
            assert report(b, admin_token(b)) == data
            assert (data["enabled"], data["kept_days"], data["text_characters"]) == (True, 30, 200)

            kept = {t["text"]: t for t in data["unanswered"]}
            expected = {}
            for text, shown in MASK_AND_CUT:
                expected[shown] = expected.get(shown, 0) + 2
            expected["怎么退货"] += 1
            assert {t: e["count"] for t, e in kept.items()} == expected
            for entry in data["unanswered"]:
                assert len(entry["text"]) <= 200
                assert started - 1000 <= entry["last_seen"] <= finished + 1000, entry
            counts = [(t["count"], t["last_seen"]) for t in data["unanswered"]]
            assert counts == sorted(counts, reverse=True), "by count, then last seen"

            assert [(u["id"], u["count"], u["exists"], u["command"]) for u in data["commands"]] == [
                (menu, 3, True, commands[menu]), (other, 1, True, commands[other])]
            # An id that names nothing (any more) is counted, and said to be gone.
            assert [(u["id"], u["count"], u["exists"], u["command"]) for u in data["apis"]] == [
                (api, 1, True, "查快递"), (987654, 1, False, "")]

            days = data["days"]
            assert len(days) == KEPT_DAYS and days[-1]["day"] == today()
            assert [d["day"] for d in days] == sorted(d["day"] for d in days)
            unanswered = 2 * len(MASK_AND_CUT) + 1
            assert days[-1] == {"day": today(), "messages": 6 + unanswered, "commands": 4,
                                "apis": 2, "unanswered": unanswered}
            assert all(d["messages"] == 0 for d in days[:-1])

            # Kept without the sender, the raw addresses or numbers; every key lapses between
            # 30 and 31 days from now (30 days after its day ends).
            stored = everything_stored(r)
            for secret in ("127.0.0.1", "zhang.san", "example.com", "13800138000", "0013",
                           "6552", "x@y.io"):
                assert secret not in stored, secret
            keys = insight_keys(r)
            assert len(keys) == 5, keys  # totals, unanswered, last seen, commands, APIs
            for key in keys:
                ttl = r.ttl(key)
                assert KEPT_DAYS * DAY - 60 <= ttl <= (KEPT_DAYS + 1) * DAY + 3600, (key, ttl)
        finally:
            b.stop()


def test_days_beyond_the_kept_ones_are_out_of_view(tmp_path, mysql_port, redis_port):
    r = clear_insights(redis_port)
    with bot_site(tmp_path, mysql_port, redis_port, env=ON) as (server, database, mock):
        assert record(server, {"outcome": "nothing", "text": "今天的问题"})["data"]["recorded"]
        prefix = insight_keys(r)[0].split(":")[0]
        for back, text in [(KEPT_DAYS - 1, "最早一天"), (KEPT_DAYS, "已过期的一天")]:
            day = (datetime.date.today() - datetime.timedelta(days=back)).isoformat()
            r.hset(f"{prefix}:{day}:totals", mapping={"messages": 1, "nothing": 1})
            r.zadd(f"{prefix}:{day}:unanswered", {text: 1})
            r.zadd(f"{prefix}:{day}:last_seen", {text: 1})
        data = report(server, admin_token(server))
        assert {t["text"] for t in data["unanswered"]} == {"今天的问题", "最早一天"}
        oldest = (datetime.date.today() - datetime.timedelta(days=KEPT_DAYS - 1)).isoformat()
        assert data["days"][0] == {"day": oldest, "messages": 1, "commands": 0, "apis": 0,
                                   "unanswered": 1}


def test_a_day_lists_a_bounded_number_of_texts(tmp_path, mysql_port, redis_port):
    r = clear_insights(redis_port)
    with bot_site(tmp_path, mysql_port, redis_port, env=ON) as (server, database, mock):
        assert record(server, {"outcome": "nothing", "text": "第一个"})["data"]["recorded"]
        unanswered = next(k for k in insight_keys(r) if k.endswith(":unanswered"))
        r.zadd(unanswered, {f"填充 {i}": 1 for i in range(998)})  # 999 listed now
        for text in ["第一千个", "放不下了", "第一个"]:
            assert record(server, {"outcome": "nothing", "text": text})["data"]["recorded"]
        data = report(server, admin_token(server))
        kept = {t["text"]: t["count"] for t in data["unanswered"] if not t["text"].startswith("填充")}
        assert kept == {"第一个": 2, "第一千个": 1}, "a text already listed is still counted"
        assert r.zcard(unanswered) == 1000
        assert data["days"][-1]["unanswered"] == 4, "every message counts in the day's totals"


REFUSED = [
    ({}, 42200, "结果不能为空"),
    ({"outcome": "maybe", "text": "x"}, 40000, "结果只能是 command、api 或 nothing"),
    ({"outcome": "command"}, 40000, "指令或接口的ID不能为空"),
    ({"outcome": "api", "id": -3}, 40000, "指令或接口的ID不能为空"),
    ({"outcome": "nothing", "text": " \n\t "}, 40000, "消息内容不能为空"),
]


@pytest.mark.parametrize("on", [True, False], ids=["on", "off"])
def test_refusals_and_the_setting_off_record_nothing(tmp_path, mysql_port, redis_port, on):
    r = clear_insights(redis_port)
    with bot_site(tmp_path, mysql_port, redis_port, env=ON if on else {}) as (server, _, _m):
        assert envelope(server.get(STATE))["data"] == {"enabled": on}
        for body, code, msg in REFUSED:
            answer = record(server, body)
            if on or code == 42200:  # the record is checked first, the setting then
                assert (answer["code"], answer["msg"]) == (code, msg), body
            else:
                assert (answer["code"], answer["data"]) == (200, {"recorded": False}), body
        assert insight_keys(r) == []  # a refused message is not counted
        if not on:
            for body in [{"outcome": "nothing", "text": "联系 a@b.cc"},
                         {"outcome": "command", "id": 1}]:
                answer = record(server, body)
                assert (answer["code"], answer["data"]) == (200, {"recorded": False})
            assert insight_keys(r) == []
            data = report(server, admin_token(server))
            assert (data["enabled"], data["unanswered"], data["commands"]) == (False, [], [])
            assert sum(d["messages"] for d in data["days"]) == 0
        # Behind the users' group's limiter, as every route of the chat.
        first, second = (server.post(RECORD, json={"outcome": "command", "id": 1}) for _ in "ab")
        assert first.headers["X-RateLimit-Limit"] == second.headers["X-RateLimit-Limit"] == "600"
        assert int(second.headers["X-RateLimit-Remaining"]) == \
            int(first.headers["X-RateLimit-Remaining"]) - 1
        # The figures are the administrators' only.
        refused = envelope(server.get(REPORT))
        assert refused["code"] == 40100, refused
