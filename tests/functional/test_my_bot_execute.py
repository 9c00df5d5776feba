"""A custom API run for the chat against a local mock remote: the address each matching rule
builds, the call's headers, the reply filled from the answer, and every failure."""

import time

import pytest

from bot_site import SEND_FAILED, UA, add_api, bot_site, run_api
from mock_remote import SilentRemote, closed_port

FETCH_BOUND = 2  # seconds (ZV_FETCH_TIMEOUT_SECONDS of this module's server)
MISSING = "<span style='color:red;'>返回格式中未包含这些字段："


@pytest.fixture(scope="module")
def site(tmp_path_factory, mysql_port, redis_port):
    with bot_site(tmp_path_factory.mktemp("execute"), mysql_port, redis_port,
                  env={"ZV_FETCH_TIMEOUT_SECONDS": str(FETCH_BOUND)}) as s:
        yield s


def ok(body):
    assert (body["code"], body["msg"]) == (200, "获取自定义api的数据完成"), body
    return body["data"]


def fail(body, msg, code=40000):
    assert (body["code"], body["msg"], body["data"]) == (code, msg, None), body


def test_addresses_by_matching_rule(site):
    server, database, mock = site
    mock.set("/r", {"v": 1})
    slots = [{"param_name": "q", "param_index": 1}, {"param_name": "w", "param_index": 2},
             {"param_name": "off", "param_index": 3, "status": 0},
             {"param_name": "", "param_index": 4}, {"param_name": "far", "param_index": 9}]
    cases = [
        # (rule, address, slots, fields, expected target)
        ("ExactMatchWithParam", "/r?", slots[:1], {"first_param": "a b"}, "/r?q=a+b"),
        ("ExactMatchWithParam", "/r???", slots, {"first_param": "中文", "second_param": "x&y=z",
                                                  "third_param": "t", "fourth_param": "f"},
         "/r?q=%E4%B8%AD%E6%96%87&w=x%26y%3Dz"),
        ("ExactMatchWithParam", "/r?k=v", list(reversed(slots[:2])), {"first_param": "1"},
         "/r?k=v&q=1&w="),
        ("ExactMatch", "/r?fixed=1", slots[:1], {"first_param": "ignored"}, "/r?fixed=1"),
        ("SubstringMatching", "/r", slots[:2],
         {"content": "7.43 复制打开抖音，看看 https://v.douyin.com/iRabc12/ 作品"},
         "/r?q=https%3A%2F%2Fv.douyin.com%2FiRabc12%2F"),
        ("SubstringMatching", "/r?a=1", slots[:1],
         {"content": "链接 http://x.example/p 与 https://h5.pipix.com/s/k9/复制"},
         "/r?a=1&q=http%3A%2F%2Fx.example%2Fp"),
        ("SubstringMatching", "/r", slots[:1], {"content": "今天 天气 http://x.example/"},
         "/r?q=%E4%BB%8A%E5%A4%A9+%E5%A4%A9%E6%B0%94+http%3A%2F%2Fx.example%2F"),
    ]
    for rule, address, items, fields, target in cases:
        api = add_api(database, mock.url + address, rule=rule, form_items=items, content="{{.v}}")
        assert ok(run_api(server, api, **fields))["content"] == "1", (rule, address)
        assert mock.last("/r")["target"] == target, (rule, address, fields)

    for items in ([], [{"param_name": "", "param_index": 1}, {"param_name": "q", "param_index": 2}]):
        api = add_api(database, mock.url + "/r", rule="SubstringMatching", form_items=items)
        fail(run_api(server, api, content="x"), "子串匹配有且只能一个参数，请管理员前往后台配置")


def test_header_name_user_agent_and_no_secret_in_output(site):
    server, database, mock = site
    mock.set("/h", {"ok": True})
    token = "tok-9f8e7d-secret"
    api = add_api(database, mock.url + "/h", authorization_name="x-api-key", token=token,
                  content="{{.ok}}")
    assert ok(run_api(server, api))["content"] == "true"
    headers = mock.last("/h")["headers"]
    assert ("X-Api-Key", token) in headers
    assert ("User-Agent", UA) in headers

    bare = add_api(database, mock.url + "/h", authorization_name="x-api-key", token="")
    ok(run_api(server, bare))
    assert not [h for h in mock.last("/h")["headers"] if h[0].lower() == "x-api-key"]

    assert token not in server.settled_stdout() and token not in server.app_log()
    assert "本地接口替换之后为: " + mock.url + "/h" in server.settled_stdout()


def test_reply_from_a_real_answer(site):
    server, database, mock = site
    mock.set("/full", {"data": {
        "temp": 21.5, "big": 20210101, "small": 0.00001, "ok": False,
        "obj": {"z": None, "a": [1, "two"]},
        "cover": "https://img.example/c.png", "video": "https://v.example/1.mp4",
        "audio": "https://a.example/1.mp3",
        "pics": ["https://img.example/1.png", 7, {"k": "v"}],
        "list": [{"t": "一", "n": 1}, {"t": "二", "n": 1000000}, {"t": "三"}]}})
    api = add_api(
        database, mock.url + "/full",
        content="温度{{.data.temp}}℃ {{.data.big}} {{.data.small}} {{.data.ok}} {{.data.obj}}"
                " {{?.data.gone}} <b>&</b>",
        image_url="{{.data.cover}}", video_url="{{.data.video}}", audio_url="{{.data.audio}}",
        images="{{.data.pics}}", data="{{.data.list}}",
        first_key_value="{{.data.list.Zelvar.t}}", fourth_key_value="No.Zelvar={{.data.list.Zelvar.n}}",
        buttons=[{"name": "low", "weight": 1, "url": "https://u", "business": "openUrl",
                  "button_style_type": "primary", "button_is_plain": 1, "fill_content": "fc",
                  "fill_tip": "ft", "command_content": "cc"},
                 {"name": "off", "weight": 9, "status": 2},
                 {"name": "high", "weight": 5, "button_is_round": 1}])
    r = server.post("/zv/api/user/my_bot/get_my_bot_user_own_api_response", json={"id": api})
    assert "\\u003cb\\u003e\\u0026\\u003c/b\\u003e" in r.text
    data = ok(r.json())
    assert list(data) == ["content", "images", "video_url", "audio_url", "data", "buttons",
                          "expand"]
    assert data["content"] == ("温度21.5℃ 2.0210101e+07 1e-05 false map[a:[1 two] z:<nil>]"
                               " [{{.data.gone}}字段不存在] <b>&</b>")
    assert data["images"] == [{"src_type": 2, "url": u} for u in
                              ["https://img.example/c.png", "https://img.example/1.png", "7",
                               "map[k:v]"]]
    assert (data["video_url"], data["audio_url"], data["expand"]) == (
        "https://v.example/1.mp4", "https://a.example/1.mp3", "")
    assert [d["first_key_value"] for d in data["data"]] == ["一", "二", "三"]
    assert [d["fourth_key_value"] for d in data["data"]] == [
        "No.0=1", "No.1=1e+06", "No.2=[{{.data.list.2.n}}字段不存在]"]
    assert all(d["second_key_value"] == "" for d in data["data"])
    dids = [d["did"] for d in data["data"]]
    assert len(set(dids)) == 3 and all(len(d) == 10 and d.isalnum() for d in dids)
    assert list(data["data"][0]) == ["did", "first_key_value", "second_key_value",
                                     "third_key_value", "fourth_key_value", "fifth_key_value",
                                     "sixth_key_value"]
    assert data["buttons"] == [
        {"name": "high", "url": "", "business": "sendCommand", "button_style_type": "",
         "button_is_plain": False, "button_is_round": True, "fill_content": "", "fill_tip": "",
         "command_content": "", "path": ""},
        {"name": "low", "url": "https://u", "business": "openUrl",
         "button_style_type": "primary", "button_is_plain": True, "button_is_round": False,
         "fill_content": "fc", "fill_tip": "ft", "command_content": "cc", "path": ""}]


def test_empty_lists_are_null(site):
    server, database, mock = site
    mock.set("/plain", "null")
    api = add_api(database, mock.url + "/plain", content="固定", images="{{.none}}",
                  data="{{.none}}", buttons=[{"name": "off", "status": 0}])
    assert ok(run_api(server, api)) == {"content": "固定", "images": None, "video_url": "",
                                        "audio_url": "", "data": None, "buttons": None,
                                        "expand": ""}


def test_required_placeholders_fail_with_html(site):
    server, database, mock = site
    body = '{"a":1}'
    mock.set("/a", body)
    responded = "<span style='color:red;'>接口响应为：" + body + "</span>"
    cases = [
        ({"content": "a={{.a}} {{.x}} {{.y}} {{?.y}}"},
         MISSING + "[x]</span><br><br>" + "a=1 [{{.x}}字段不存在] [{{.y}}字段不存在] [{{.y}}字段不存在]"
         "<br><br>" + responded),
        ({"content": "{{.a}}", "image_url": "{{.img}}"}, MISSING + "[img]</span><br><br>" + responded),
        ({"video_url": "{{.v}}{{.w}}"}, MISSING + "[v], [w]</span><br><br>" + responded),
        ({"audio_url": "{{.v}}"}, MISSING + "[v]</span><br><br>" + responded),
    ]
    for columns, text in cases:
        api = add_api(database, mock.url + "/a", **columns)
        fail(run_api(server, api), text)
    optional = add_api(database, mock.url + "/a", image_url="{{?.img}}")
    assert ok(run_api(server, optional))["images"] == [
        {"src_type": 2, "url": "[{{.img}}字段不存在]"}]


def test_answers_that_are_no_object(site):
    server, database, mock = site
    mock.set("/list", "[1,2]")
    mock.set("/html", "<html>boom</html>", status=500, content_type="text/html")
    mock.set("/json500", {"err": "down"}, status=500)
    for path, body in [("/list", "[1,2]"), ("/html", "<html>boom</html>")]:
        api = add_api(database, mock.url + path, content="x")
        got = run_api(server, api)
        assert got["code"] == 40000 and got["data"] is None
        assert got["msg"].startswith("解析 JSON 出错:")
        assert got["msg"].endswith("<br><br><span style='color:red;'>接口响应结果为：" + body + "</span>")
    api = add_api(database, mock.url + "/json500", content="{{.err}}")
    assert ok(run_api(server, api))["content"] == "down"


def test_lookup_and_validation_failures(site):
    server, database, mock = site
    paid = add_api(database, mock.url + "/a", require_price=1)
    off = add_api(database, mock.url + "/a", status=2)
    for api_id in (paid, off, 99999):
        fail(run_api(server, api_id), "找不到自定义api")
    fail(run_api(server, 0), "Id不能为空", 42200)
    r = server.post("/zv/api/user/my_bot/get_my_bot_user_own_api_response", json={})
    fail(r.json(), "Id不能为空", 42200)
    r = server.post("/zv/api/user/my_bot/get_my_bot_user_own_api_response", data="id=1",
                    headers={"Content-Type": "application/x-www-form-urlencoded"})
    fail(r.json(), "参数格式或类型错误", 42200)
    r = server.post("/zv/api/user/my_bot/get_my_bot_user_own_api_response",
                    json={"id": "1"})
    fail(r.json(), "参数格式或类型错误", 42200)


def test_failing_remotes_are_bounded(site):
    server, database, mock = site
    silent = SilentRemote()
    try:
        mock.set("/slow", {"late": True}, delay=FETCH_BOUND + 3)
        for url in (silent.url + "/never", mock.url + "/slow",
                    f"http://127.0.0.1:{closed_port()}/x"):
            api = add_api(database, url, content="x")
            start = time.monotonic()
            fail(run_api(server, api), SEND_FAILED)
            assert time.monotonic() - start < FETCH_BOUND + 2, url
    finally:
        silent.close()
    api = add_api(database, "not a url", content="x")
    fail(run_api(server, api), "请求api接口失败：创建请求失败，请尝试重新请求或联系管理员处理")


def test_seeded_apis_end_to_end(site):
    server, _, mock = site
    mock.set("/zv/api/user/my_bot/random_girl_video",
             {"code": 200, "data": "https://v.example/9.mp4", "msg": "ok", "exec_time": 0})
    mock.set("/zv/api/user/my_bot/random_image",
             {"code": 200, "data": "https://i.example/9.png", "msg": "ok", "exec_time": 0})
    mock.set("/api/1/api.php", {"text": "今天也要加油"})
    video = ok(run_api(server, 1))
    assert video["content"] == ("视频直链（不需要显示可以在后台配置，这里做演示用）："
                                "<span style='color:blue'>https://v.example/9.mp4</span>")
    assert video["video_url"] == "https://v.example/9.mp4"
    assert [b["name"] for b in video["buttons"]] == ["菜单", "再来一个"]
    quote = ok(run_api(server, 2))
    assert quote["content"] == "今天也要加油"
    assert mock.last("/api/1/api.php")["target"] == (
        "/api/1/api.php?format=json&type=%E6%9C%8B%E5%8F%8B%E5%9C%88%E6%96%87%E6%A1%88")
    image = ok(run_api(server, 3))
    assert image["images"] == [{"src_type": 2, "url": "https://i.example/9.png"}]
    assert image["content"] == "" and image["data"] is None
