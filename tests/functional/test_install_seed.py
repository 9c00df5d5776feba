"""The rows a fresh database receives at installation, and what later starts leave alone."""

import re

import bcrypt
import pytest

from installation import (ADMIN_PASSWORD, aes_decrypt, execute, installed_site, query, restart,
                          start_installed)

AVATAR = re.compile(r"^storage/public/base/avatar/default-\d\.jpg$")
SEEDED_USERS = [
    (1, "user", "初始化默认用户", "我是初始化默认用户"),
    (2, "system_notification", "消息通知小助理", "我是消息通知小助理"),
    (3, "system_bot_001", "机器人小助理", "系統机器人小助理"),
    (4, "chat_lobby_bot_001", "群聊大厅机器人小助理1号", "我是群聊大厅机器人小助理1号"),
    (5, "chat_lobby_bot_002", "群聊大厅机器人小助理2号", "我是群聊大厅机器人小助理2号"),
]
SUCCESS_LOGS = ["用户表不存在数据，已自动生成默认数据", "jwt表不存在数据，已自动生成默认数据",
                "站点表不存在数据，已自动生成默认数据", "管理员表不存在数据，已自动生成默认数据"]
COUNTED_TABLES = ["users", "user_profiles", "admins", "admin_profiles", "jwts",
                  "setting_of_sites", "media_storages", "my_bot_default_messages",
                  "my_bot_default_message_buttons", "my_bot_commands", "my_bot_command_buttons",
                  "my_bot_user_own_apis", "my_bot_user_own_api_buttons"]

# Owner table, child table, link column, owner label column: owner label -> button
# (name, business, command_content, button_style_type, button_is_plain), in id order.
BUTTONS = [
    ("my_bot_default_messages", "my_bot_default_message_buttons", "my_bot_default_message_id",
     "id", {1: [], 2: [("菜单", "sendCommand", "菜单", "success", 0),
                       ("程序介绍", "sendCommand", "程序介绍", "warning", 0)]}),
    ("my_bot_commands", "my_bot_command_buttons", "my_bot_command_id", "command", {
        "菜单": [("随机小姐姐", "sendCommand", "随机小姐姐", "success", 1),
                 ("随机一言", "sendCommand", "随机一言", "warning", 1),
                 ("随机图片", "sendCommand", "随机图片", "primary", 1)],
        "程序介绍": [("菜单", "sendCommand", "菜单", "success", 1),
                     ("查看详细介绍", "openUrl", "", "warning", 1)]}),
    ("my_bot_user_own_apis", "my_bot_user_own_api_buttons", "my_bot_user_own_api_id", "command", {
        "随机小姐姐": [("菜单", "sendCommand", "菜单", "success", 0),
                       ("再来一个", "sendCommand", "随机小姐姐", "primary", 0)],
        "随机一言": [("菜单", "sendCommand", "菜单", "success", 0),
                     ("再来一条", "sendCommand", "随机一言", "primary", 0)],
        "随机图片": [("菜单", "sendCommand", "菜单", "success", 0),
                     ("再来一张", "sendCommand", "随机图片", "primary", 0)]}),
]


@pytest.fixture(scope="module")
def installed(tmp_path_factory, mysql_port, redis_port):
    with installed_site(tmp_path_factory.mktemp("seed"), mysql_port, redis_port) as s:
        yield s


def counts(database):
    return {t: query(database, f"SELECT COUNT(*) FROM `{t}`")[0][0] for t in COUNTED_TABLES}


def test_users_are_stored_encrypted_with_profiles(installed):
    _, database = installed
    users = query(database, "SELECT id, username, email, role_id, register_mode, status, balance,"
                            " password FROM users ORDER BY id")
    assert [u[0] for u in users] == [1, 2, 3, 4, 5]
    for (uid, name, _, _), row in zip(SEEDED_USERS, users):
        assert row[1] != name and aes_decrypt(row[1]) == name
        assert aes_decrypt(row[2]).startswith(name + "@")
        assert row[3:7] == (99, "Init", 1, 0)
        assert row[7].startswith("$2")
    profiles = query(database, "SELECT user_id, nickname, biography, avatar_url, ip, ip_location,"
                               " src_type, age, gender, hobby FROM user_profiles ORDER BY user_id")
    assert [p[:3] for p in profiles] == [(u[0], u[2], u[3]) for u in SEEDED_USERS]
    site, _ = installed
    for p in profiles:
        assert AVATAR.match(p[3]), p[3]
        assert p[4:] == ("127.0.0.1", "本地", 1, 18, 3, "无")
        # The shipped default avatars answer at the address the profiles show.
        r = site.get("/zv/" + p[3])
        assert (r.status_code, r.headers["Content-Type"]) == (200, "image/jpeg"), p[3]


def test_administrator(installed):
    _, database = installed
    (admin,) = query(database, "SELECT id, account, role_id, phone_number, status, balance,"
                               " password, password_tip FROM admins")
    assert admin[:6] == (1, "admin", 99, "18888888888", 1, 0)
    assert bcrypt.checkpw(ADMIN_PASSWORD.encode(), admin[6].encode())
    assert admin[7] and ADMIN_PASSWORD not in admin[7]
    (profile,) = query(database, "SELECT id, admin_id, nickname, biography, avatar_url,"
                                 " ip_location, last_login_at FROM admin_profiles")
    assert profile[:4] == (1, 1, "管理员", "我是超级管理员")
    assert AVATAR.match(profile[4]) and profile[5:] == ("本地", 0)


def test_settings_rows(installed):
    _, database = installed
    (jwt,) = query(database, "SELECT id, user_secret, admin_secret, jwt_ttl,"
                             " jwt_blacklist_grace_period, refresh_grace_period FROM jwts")
    assert jwt[0] == 1 and jwt[3:] == (604800, 10, 1800)
    for secret in jwt[1:3]:
        assert re.fullmatch(r"[A-Za-z0-9]{64}", secret)
    assert jwt[1] != jwt[2]
    assert query(database, "SELECT title, `desc`, logo_src, ico_src, logo_src_type, ico_src_type,"
                           " is_show_logo FROM setting_of_sites") == (
        ("网页机器人", "也许是一个智障机器人", "", "", 1, 1, 0),)
    assert query(database, "SELECT storage_type FROM media_storages") == (("local",),)


def test_bot_content(installed):
    _, database = installed
    messages = query(database, "SELECT id, is_bot_message, nickname, status, weight, content"
                               " FROM my_bot_default_messages ORDER BY id")
    assert [m[:5] for m in messages] == [(i, 1, "默认消息机器人昵称为用户ID3的昵称", 1, 1)
                                         for i in (1, 2)]
    assert messages[0][5].startswith("当你看到此条消息时")
    assert messages[1][5].startswith("你好，我是机器人小助理")
    assert query(database, "SELECT id, command, status, weight FROM my_bot_commands ORDER BY id") \
        == ((1, "菜单", 1, 0), (2, "程序介绍", 1, 0))
    apis = query(database, "SELECT command, matching_rule, methods, status, require_price, price,"
                           " content, image_url, video_url, url FROM my_bot_user_own_apis"
                           " ORDER BY id")
    assert [a[:6] for a in apis] == [(c, "ExactMatch", "GET", 1, 0, 0)
                                     for c in ("随机小姐姐", "随机一言", "随机图片")]
    assert apis[0][8] == "{{.data}}" and apis[1][6] == "{{.text}}" and apis[2][7] == "{{.data}}"
    assert apis[0][9].endswith("/zv/api/user/my_bot/random_girl_video")
    assert apis[1][9].endswith("/api/1/api.php?format=json&type=朋友圈文案")
    assert apis[2][9].endswith("/zv/api/user/my_bot/random_image")


@pytest.mark.parametrize("owner, child, link, label, expected", BUTTONS, ids=[b[1] for b in BUTTONS])
def test_buttons(installed, owner, child, link, label, expected):
    _, database = installed
    owners = dict(query(database, f"SELECT `{label}`, id FROM `{owner}`"))
    got = {}
    for key, owner_id in owners.items():
        got[key] = [tuple(r) for r in query(
            database, f"SELECT name, business, COALESCE(command_content, ''), button_style_type,"
                      f" button_is_plain FROM `{child}` WHERE `{link}` = %s ORDER BY id",
            (owner_id,))]
    assert got == expected
    assert query(database, f"SELECT DISTINCT status, weight, button_is_round FROM `{child}`") == (
        (1, 1, 0),)


def test_later_ids_start_at_10001(server, database, redis_port):
    start_installed(server, database, redis_port)
    inserts = {
        "users": "INSERT INTO users (username) VALUES ('someone')",
        "user_profiles": "INSERT INTO user_profiles (nickname, biography, last_login_at)"
                         " VALUES ('n', 'b', 0)",
        "admins": "INSERT INTO admins (account, password) VALUES ('second', 'x')",
        "admin_profiles": "INSERT INTO admin_profiles (admin_id, nickname, biography,"
                          " last_login_at) VALUES (10001, 'n', 'b', 0)",
    }
    assert {t: execute(database, sql) for t, sql in inserts.items()} == dict.fromkeys(inserts, 10001)


def test_later_starts_insert_nothing_and_reseed_emptied_tables(server, database, redis_port):
    start_installed(server, database, redis_port)
    seeded = counts(database)
    for line in SUCCESS_LOGS:
        assert line in server.app_log()

    log_start = len(server.app_log())
    restart(server)
    assert counts(database) == seeded
    later_log = server.app_log()[log_start:]
    assert "数据库参数存在，执行自动化安装..." in later_log
    assert not [line for line in SUCCESS_LOGS if line in later_log]

    old_buttons = query(database, "SELECT id, my_bot_command_id, name FROM my_bot_command_buttons")
    execute(database, "DELETE FROM my_bot_commands")
    restart(server)
    assert query(database, "SELECT id, command FROM my_bot_commands ORDER BY id") == (
        (1, "菜单"), (2, "程序介绍"))
    buttons = query(database, "SELECT id, my_bot_command_id, name FROM my_bot_command_buttons")
    assert set(old_buttons) < set(buttons) and len(buttons) == 2 * len(old_buttons)
    assert counts(database) == seeded | {"my_bot_command_buttons": 2 * len(old_buttons)}
