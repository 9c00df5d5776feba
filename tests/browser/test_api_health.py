"""The API health page after a scripted mix of good, failing, slow and non-JSON remotes: the
counts, failure kinds, durations and last failures it shows are those of the calls made."""

import socket

from content import add_api
from installation import ADMIN_PASSWORD, admin_token, clear_api_health, wait_until

EXECUTE = "/zv/api/user/my_bot/get_my_bot_user_own_api_response"
HEALTH = "/zv/api/admin/my_bot/get_my_bot_user_own_apis_health"
SLOW = 1.2  # seconds the slow remote takes to answer
JSON = "application/json"
ROUGHLY = 0.9  # durations are read from histograms, a few per cent below the true figure


def closed_port():
    """A loopback port with nothing listening on it."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def call(server, api_id):
    r = server.post(EXECUTE, json={"id": api_id})
    assert r.status_code == 200, (r.status_code, r.text)
    return r.json()


def recorded(server, ids, total, timeout=15.0):
    """Waits until the server reports `total` calls of the APIs `ids` (calls are written in
    batches, off the call's path)."""
    auth = admin_token(server)
    last = {}

    def written():
        body = server.get(HEALTH, headers={"Authorization": auth}).json()
        last["calls"] = sum(a["calls"] for a in body["data"]["apis"] if a["id"] in ids)
        return last["calls"] >= total

    wait_until(written, timeout)
    return last["calls"]


# A part of each kind's failure text, as the page must show it (the page takes the chat's markup
# out of the text).
TEXTS = {"not_json": "解析 JSON 出错", "missing_field": "返回格式中未包含这些字段：[v]",
         "http_error": "HTTP 500", "unreachable": "请求api接口失败"}


def test_api_health(redis_port, installed, database, mock_remote, scenario):
    clear_api_health(redis_port)
    mock = mock_remote
    # Each API, the remote's answers in turn and the failure each is (None: a success).
    plans = [
        ("稳定接口", "/good", [((200, JSON, '{"v": "好"}'), None)] * 4),
        ("缓慢接口", "/slow", [((200, JSON, '{"v": "慢"}'), None)] * 2),
        ("时好时坏", "/mixed", [
            ((200, JSON, '{"v": "好"}'), None),
            ((200, "text/html", "<b>粗体</b><img src=x>不是 JSON"), "not_json"),
            ((200, JSON, '{"w": 1}'), "missing_field"),
            ((500, "text/html", "<h1>坏了</h1>"), "http_error"),
            ((200, JSON, '{"v": "又好了"}'), None),
            ((200, JSON, "[1, 2]"), "not_json"),
        ]),
        ("连不上", None, [(None, "unreachable")] * 3),
        ("没人用", "/good", []),
    ]
    mock.delays["/slow"] = SLOW
    expected = []
    for command, path, answers in plans:
        url = f"{mock.url}{path}" if path else f"http://127.0.0.1:{closed_port()}/x"
        api_id = add_api(database, command=command, url=url, content="{{.v}}")
        kinds, recent = {}, []
        for answer, kind in answers:
            if answer:
                mock.raw[path] = answer
            body = call(installed, api_id)
            assert (body["code"] == 200) == (kind is None), (command, answer, body)
            if kind:
                kinds[kind] = kinds.get(kind, 0) + 1
                recent.insert(0, {"kind": kind, "text": TEXTS[kind]})
        expected.append({"id": api_id, "command": command, "calls": len(answers),
                         "failures": sum(kinds.values()), "kinds": kinds, "recent": recent,
                         **({"slowMs": int(SLOW * 1000 * ROUGHLY)} if path == "/slow" else {})})

    total = sum(api["calls"] for api in expected)
    assert recorded(installed, {api["id"] for api in expected}, total) == total
    scenario("health", url=installed.url, password=ADMIN_PASSWORD, apis=expected)
