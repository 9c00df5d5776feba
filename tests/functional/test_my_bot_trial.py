"""The back office's preview and live test of a custom API: the chat's own execution, behind
the token guard."""

import json
import time

import pytest

from bot_site import SEND_FAILED, add_api, bot_site, run_api
from installation import admin_token, envelope
from mock_remote import SilentRemote

ADMIN = "/zv/api/admin/my_bot"
PREVIEW = ADMIN + "/preview_my_bot_user_own_api"
TEST = ADMIN + "/test_my_bot_user_own_api"
FETCH_BOUND = 2
ANSWER = {"data": {"title": "晴", "temp": 21.5, "big": 3000000, "obj": {"b": 1, "a": [True]},
                   "pics": ["https://i.example/1.png"],
                   "list": [{"n": "一"}, {"n": "二"}]}}
TEMPLATES = dict(content="{{.data.title}} {{.data.temp}}℃ {{.data.big}} {{.data.obj}} <i>&</i>",
                 image_url="{{.data.pics.0}}", images="{{.data.pics}}", data="{{.data.list}}",
                 first_key_value="{{.data.list.Zelvar.n}}", second_key_value="#Zelvar",
                 buttons=[{"name": "菜单", "command_content": "菜单", "weight": 2},
                          {"name": "off", "status": 0}])


@pytest.fixture(scope="module")
def site(tmp_path_factory, mysql_port, redis_port):
    with bot_site(tmp_path_factory.mktemp("trial"), mysql_port, redis_port,
                  env={"ZV_FETCH_TIMEOUT_SECONDS": str(FETCH_BOUND)}) as (server, database, mock):
        yield server, database, mock, {"Authorization": admin_token(server)}


def without_dids(reply):
    reply = json.loads(json.dumps(reply))
    for item in reply.get("data") or []:
        assert len(item.pop("did")) == 10
    return reply


def post(server, path, body, headers):
    return envelope(server.post(path, json=body, headers=headers))


def test_guard_and_validation(site):
    server, database, mock, auth = site
    api = add_api(database, mock.url + "/a")
    for path in (PREVIEW, TEST):
        for headers in ({}, {"Authorization": "Bearer not-a-token"}):
            body = post(server, path, {"id": api}, headers)
            assert (body["code"], body["msg"], body["data"]) == (40100, "登录授权失效", None)
        body = post(server, path, {}, auth)
        assert (body["code"], body["msg"]) == (42200, "Id不能为空")
        body = post(server, path, {"id": "1"}, auth)
        assert (body["code"], body["msg"]) == (42200, "参数格式或类型错误")
        body = post(server, path, {"id": 987654}, auth)
        assert (body["code"], body["msg"], body["data"]) == (40000, "找不到自定义api", None)


def test_preview_equals_the_chat_reply(site):
    server, database, mock, auth = site
    text = json.dumps(ANSWER, ensure_ascii=False)
    mock.set("/weather", text)
    api = add_api(database, mock.url + "/weather", **TEMPLATES)
    chat = run_api(server, api)
    assert chat["code"] == 200
    preview = post(server, PREVIEW, {"id": api, "json_response": text}, auth)
    assert (preview["code"], preview["msg"]) == (200, "自定义api预览完成")
    assert without_dids(preview["data"]) == without_dids(chat["data"])
    assert preview["data"]["content"] == "晴 21.5℃ 3e+06 map[a:[true] b:1] <i>&</i>"

    # The stored sample answer when none is pasted; disabled and paid APIs can be previewed.
    stored = add_api(database, mock.url + "/weather", json_response=json.dumps({"v": "样例"}),
                     content="{{.v}}", status=0, require_price=1)
    body = post(server, PREVIEW, {"id": stored}, auth)
    assert body["data"]["content"] == "样例"
    assert mock.count("/weather") == 1  # the preview never calls the remote


def test_preview_failures_are_the_chat_failures(site):
    server, database, mock, auth = site
    mock.set("/thin", '{"a":1}')
    cases = [dict(content="{{.a}} {{.missing}}"), dict(video_url="{{.v}}"), dict(content="x")]
    answers = ['{"a":1}', '{"a":1}', "[1]"]
    for columns, answer in zip(cases, answers):
        mock.set("/thin", answer)
        api = add_api(database, mock.url + "/thin", **columns)
        chat = run_api(server, api)
        preview = post(server, PREVIEW, {"id": api, "json_response": answer}, auth)
        assert chat["code"] == preview["code"] == 40000
        assert preview["msg"] == chat["msg"]
        assert preview["data"] is None
    # The default sample "Zelvar" is no JSON: the parse failure text.
    api = add_api(database, mock.url + "/thin")
    body = post(server, PREVIEW, {"id": api}, auth)
    assert body["code"] == 40000 and body["msg"].startswith("解析 JSON 出错:")
    assert body["msg"].endswith("接口响应结果为：Zelvar</span>")


def test_live_call_shows_status_time_answer_and_reply(site):
    server, database, mock, auth = site
    text = json.dumps(ANSWER, ensure_ascii=False)
    mock.set("/live", text, status=201)
    token = "live-secret-77"
    api = add_api(database, mock.url + "/live?", rule="ExactMatchWithParam",
                  authorization_name="x-token", token=token,
                  form_items=[{"param_name": "city", "param_index": 1}], **TEMPLATES)
    r = server.post(TEST, json={"id": api, "first_param": "上海 浦东"}, headers=auth)
    assert token not in r.text
    body = envelope(r)
    assert (body["code"], body["msg"]) == (200, "自定义api测试完成")
    data = body["data"]
    assert list(data) == ["status", "elapsed_ms", "answer", "reply", "error"]
    assert (data["status"], data["answer"], data["error"]) == (201, text, "")
    assert isinstance(data["elapsed_ms"], int) and 0 <= data["elapsed_ms"] < 2000
    assert mock.last("/live")["target"] == "/live?city=%E4%B8%8A%E6%B5%B7+%E6%B5%A6%E4%B8%9C"
    assert ("X-Token", token) in mock.last("/live")["headers"]
    chat = run_api(server, api, first_param="上海 浦东")
    assert without_dids(data["reply"]) == without_dids(chat["data"])

    # A failed fill keeps the answer and shows the chat's failure text.
    mock.set("/live", '{"other":1}', status=500)
    data = post(server, TEST, {"id": api, "first_param": "x"}, auth)["data"]
    assert (data["status"], data["answer"], data["reply"]) == (500, '{"other":1}', None)
    assert data["error"] == run_api(server, api, first_param="x")["msg"]

    # Long answers are cut at 64 KB.
    mock.set("/live", json.dumps({**ANSWER, "pad": "x" * 100000}), status=200)
    data = post(server, TEST, {"id": api}, auth)["data"]
    assert len(data["answer"].encode()) == 65536 and data["error"] == ""


def test_live_call_is_bounded_and_reports_failures(site):
    server, database, mock, auth = site
    silent = SilentRemote()
    try:
        api = add_api(database, silent.url + "/never", content="x")
        start = time.monotonic()
        data = post(server, TEST, {"id": api}, auth)["data"]
        assert time.monotonic() - start < FETCH_BOUND + 2
        assert (data["status"], data["answer"], data["reply"], data["error"]) == (
            0, "", None, SEND_FAILED)
        assert FETCH_BOUND * 1000 - 100 <= data["elapsed_ms"] < (FETCH_BOUND + 1) * 1000
    finally:
        silent.close()
    misconfigured = add_api(database, mock.url + "/a", rule="SubstringMatching")
    data = post(server, TEST, {"id": misconfigured, "content": "x"}, auth)["data"]
    assert (data["status"], data["reply"], data["error"]) == (
        0, None, "子串匹配有且只能一个参数，请管理员前往后台配置")
