"""What the end users' chat reads before anyone types: profile, greetings, commands, custom
APIs and the two demonstration feeds."""

import json

import pytest

from bot_site import USER, add_api, bot_site
from installation import envelope, execute, query

VIDEOS = "https://v.example/first.mp4 \nhttps://v.example/second.mp4"
IMAGES = "https://i.example/0.png \nhttps://i.example/1.png \n"
HIDDEN = {"url": "", "token": "", "authorization_name": "", "price": 0}
API_KEYS = ["id", "command", "matching_rule", "url", "desc", "submit_button_text",
            "starting_execution", "methods", "json_response", "require_price", "price",
            "authorization_name", "token", "require_query_param", "content", "image_url",
            "images", "video_url", "audio_url", "data", "first_key_value", "second_key_value",
            "third_key_value", "fourth_key_value", "fifth_key_value", "sixth_key_value", "status",
            "buttons", "form_items", "created_at", "updated_at", "displayCreatedAt",
            "displayUpdatedAt"]


@pytest.fixture(scope="module")
def site(tmp_path_factory, mysql_port, redis_port):
    with bot_site(tmp_path_factory.mktemp("queries"), mysql_port, redis_port,
                  env={"ZV_RANDOM_VIDEO_LINKS": VIDEOS, "ZV_RANDOM_IMAGE_LINKS": IMAGES}) as s:
        yield s


def get(server, path):
    body = envelope(server.get(USER + path))
    return body


def ok(server, path, msg):
    body = get(server, path)
    assert (body["code"], body["msg"]) == (200, msg), body
    return body["data"]


def test_bot_profile_is_user_3_formatted(site):
    server, database, _ = site
    data = ok(server, "/my_bot/get_bot_profile", "机器人信息获取成功")
    assert data["user_id"] == 3
    assert data["nickname"] == "机器人小助理"
    assert data["src_type"] == 1 and data["avatar_url"].startswith("/zv/storage/public/")
    assert data["display_gender"] == "隐藏"
    assert data["avatar_frame"]["id"] == 0 and data["avatar_frame"]["src"] == ""
    assert "ip" not in data and "deleted_at" not in data
    assert (data["displayCreatedAt"], data["displayUpdatedAt"]) == ("", "")

    execute(database, "UPDATE user_profiles SET src_type = 2, gender = 2,"
                      " avatar_url = 'https://cdn.example/a.png' WHERE user_id = 3")
    data = ok(server, "/my_bot/get_bot_profile", "机器人信息获取成功")
    assert (data["avatar_url"], data["display_gender"]) == ("https://cdn.example/a.png", "女")

    execute(database, "UPDATE user_profiles SET user_id = 33 WHERE user_id = 3")
    try:
        body = get(server, "/my_bot/get_bot_profile")
        assert (body["code"], body["msg"], body["data"]) == (40000, "不存在此id的机器人", None)
    finally:
        execute(database, "UPDATE user_profiles SET user_id = 3 WHERE user_id = 33")


def test_random_feeds_follow_the_index_rule(site):
    server, _, _ = site
    # Two pieces: always the first.
    for _ in range(5):
        assert ok(server, "/my_bot/random_girl_video", "随机小姐姐视频获取成功") == \
            "https://v.example/first.mp4"
    # Three pieces, the last empty: never the first; the empty one answers 暂无数据.
    seen = set()
    for _ in range(40):
        body = get(server, "/my_bot/random_image")
        seen.add((body["code"], body["msg"], body["data"]))
        if len(seen) == 2:
            break
    assert seen == {(200, "随机图片获取成功", "https://i.example/1.png"), (40000, "暂无数据", None)}


def test_default_messages_and_commands_filter_and_order(site):
    server, database, _ = site
    # A third greeting with the seeded weight (1) comes after them by id; a disabled one is
    # not listed; of its buttons, only the enabled are, by weight.
    third = execute(database, "INSERT INTO my_bot_default_messages (content, is_bot_message,"
                              " nickname, status, weight) VALUES ('<b>三</b>', 1, 'n', 1, 1)")
    execute(database, "INSERT INTO my_bot_default_messages (content, is_bot_message, nickname,"
                      " status, weight) VALUES ('off', 1, 'n', 2, 9)")
    for name, status, weight in [("low", 1, 1), ("off", 0, 9), ("high", 1, 5)]:
        execute(database, "INSERT INTO my_bot_default_message_buttons (my_bot_default_message_id,"
                          " name, business, button_is_plain, button_is_round, status, weight)"
                          " VALUES (%s, %s, 'sendCommand', 0, 0, %s, %s)",
                (third, name, status, weight))
    r = server.get(USER + "/my_bot/get_my_bot_default_messages")
    assert "\\u003cb\\u003e三\\u003c/b\\u003e" in r.text  # HTML-safe like every answer
    data = ok(server, "/my_bot/get_my_bot_default_messages", "获取默认消息完成")
    assert [m["id"] for m in data] == [1, 2, third]
    assert data[0]["buttons"] == []
    assert [b["name"] for b in data[1]["buttons"]] == ["菜单", "程序介绍"]
    assert [b["name"] for b in data[2]["buttons"]] == ["high", "low"]
    assert list(data[2]) == ["id", "content", "is_bot_message", "nickname", "status", "buttons",
                             "weight", "created_at", "updated_at", "displayCreatedAt",
                             "displayUpdatedAt"]

    execute(database, "UPDATE my_bot_commands SET weight = 3 WHERE id = 2")
    execute(database, "UPDATE my_bot_command_buttons SET status = 0 WHERE name = '随机一言'")
    try:
        data = ok(server, "/my_bot/get_my_bot_commands", "获取机器人指令完成")
        assert [c["command"] for c in data] == ["程序介绍", "菜单"]
        assert [b["name"] for b in data[1]["buttons"]] == ["随机小姐姐", "随机图片"]
        assert "deleted_at" not in data[0]
    finally:
        execute(database, "UPDATE my_bot_commands SET weight = 0 WHERE id = 2")
        execute(database, "UPDATE my_bot_command_buttons SET status = 1 WHERE name = '随机一言'")


def test_api_listings_free_and_paid_hide_secrets(site):
    server, database, mock = site
    assert ok(server, "/my_bot/get_my_bot_user_own_apis_price", "获取自定义api完成（鉴权）") == []

    free = add_api(database, mock.url + "/free", rule="ExactMatchWithParam",
                   authorization_name="X-Key", token="listing-secret-token", price=0,
                   buttons=[{"name": "on", "weight": 1}, {"name": "off", "status": 0}],
                   form_items=[{"param_name": "q", "param_index": 1, "status": 0,
                                "options": [{"label": "a", "value": "1", "weight": 1},
                                            {"label": "b", "value": "2", "weight": 7,
                                             "status": 0}]},
                               {"param_name": "w", "param_index": 2}])
    paid = add_api(database, mock.url + "/paid", require_price=1, price=300,
                   token="paid-secret", authorization_name="Authorization")
    add_api(database, mock.url + "/off", status=0)

    r = server.get(USER + "/my_bot/get_my_bot_user_own_apis")
    assert "listing-secret-token" not in r.text and mock.url not in r.text
    data = ok(server, "/my_bot/get_my_bot_user_own_apis", "获取自定义api完成")
    assert [a["command"] for a in data] == ["随机小姐姐", "随机一言", "随机图片", "测试"]
    assert all(list(a) == API_KEYS for a in data)
    assert all({k: a[k] for k in HIDDEN} == HIDDEN for a in data)
    mine = data[3]
    assert mine["id"] == free and mine["matching_rule"] == "ExactMatchWithParam"
    assert [b["name"] for b in mine["buttons"]] == ["on"]
    # Form items and options are listed whatever their status; options by weight.
    assert [f["param_name"] for f in mine["form_items"]] == ["q", "w"]
    assert [o["label"] for o in mine["form_items"][0]["options"]] == ["b", "a"]
    assert mine["form_items"][1]["options"] == []
    assert data[0]["form_items"] == [] and len(data[0]["buttons"]) == 2

    r = server.get(USER + "/my_bot/get_my_bot_user_own_apis_price")
    assert "paid-secret" not in r.text
    data = ok(server, "/my_bot/get_my_bot_user_own_apis_price", "获取自定义api完成（鉴权）")
    assert [(a["id"], a["require_price"]) for a in data] == [(paid, True)]
    assert {k: data[0][k] for k in HIDDEN} == HIDDEN
    assert (data[0]["buttons"], data[0]["form_items"]) == ([], [])


def test_listings_fail_with_their_own_text_when_the_table_is_gone(site):
    server, database, _ = site
    cases = [("my_bot_default_message_buttons", "/my_bot/get_my_bot_default_messages",
              "获取默认消息失败"),
             ("my_bot_commands", "/my_bot/get_my_bot_commands", "获取菜单指令失败"),
             ("my_bot_user_own_api_form_item_options", "/my_bot/get_my_bot_user_own_apis",
              "未找到api记录")]
    for table, path, msg in cases:
        execute(database, f"RENAME TABLE `{table}` TO `{table}_away`")
        try:
            body = get(server, path)
            assert (body["code"], body["msg"], body["data"]) == (40000, msg, None), path
            assert "away" not in json.dumps(body, ensure_ascii=False)
        finally:
            execute(database, f"RENAME TABLE `{table}_away` TO `{table}`")
    assert query(database, "SELECT COUNT(*) FROM my_bot_commands")[0][0] == 2
