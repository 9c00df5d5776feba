"""The administrators' own account routes behind the token guard: info, profile, account data,
password and the change of any administrator."""

import json
import re
import time

import bcrypt
import pytest

from admin_tokens import INFO, jwt_loads
from installation import (ADMIN_LOGIN, ADMIN_PASSWORD, admin_token, envelope, execute,
                          installed_site, mysql_root, query, wait_until)

PROFILE = "/zv/api/admin/admin/update_profile"
ACCOUNT = "/zv/api/admin/admin/update_account"
PASSWORD = "/zv/api/admin/admin/update_password"
BY_ID = "/zv/api/admin/admin/update_admin_by_id"

PERMS = ["sys:menu:delete", "sys:dept:edit", "sys:dict_type:add", "sys:dict:edit",
         "sys:dict:delete", "sys:dict_type:edit", "sys:menu:add", "sys:user:add", "sys:role:edit",
         "sys:dept:delete", "sys:user:edit", "sys:user:delete", "sys:user:password:reset",
         "sys:dept:add", "sys:role:delete", "sys:dict_type:delete", "sys:menu:edit",
         "sys:dict:add", "sys:role:add", "sys:user:query", "sys:user:export"]
ADMIN_KEYS = ["id", "role_id", "account", "password", "password_tip", "balance", "email",
              "phone_number", "created_at", "updated_at", "displayCreatedAt", "displayUpdatedAt",
              "status", "profile"]
EMPTY_PROFILE = {"id": 0, "admin_id": 0, "avatar_url": "", "nickname": "", "biography": "",
                 "src_type": 0, "created_at": 0, "updated_at": 0, "displayCreatedAt": "",
                 "displayUpdatedAt": "", "expand": "", "ip_location": "", "last_login_at": 0}
MEDIA_TABLE = """CREATE TABLE IF NOT EXISTS admin_media (
    id BIGINT AUTO_INCREMENT PRIMARY KEY, admin_id BIGINT NOT NULL,
    file_name VARCHAR(191) NOT NULL, disk_type VARCHAR(20) NOT NULL, src_type TINYINT NOT NULL,
    src VARCHAR(191) NOT NULL, src_size BIGINT NOT NULL, has_thumb BIGINT NOT NULL,
    src_thumb VARCHAR(191) NOT NULL, src_thumb_size BIGINT NOT NULL, created_at BIGINT,
    updated_at BIGINT, status BIGINT NOT NULL DEFAULT 0)"""


@pytest.fixture(scope="module")
def site(tmp_path_factory, mysql_port, redis_port):
    with installed_site(tmp_path_factory.mktemp("account"), mysql_port, redis_port) as (
            server, database):
        assert wait_until(lambda: jwt_loads(server) == 1)
        execute(database, MEDIA_TABLE)
        second = execute(database, "INSERT INTO admins (role_id, account, password, password_tip,"
                                   " balance, email, phone_number, status) VALUES"
                                   " (1, 'second', 'x', '', 0, '', '', 1)")
        execute(database, "INSERT INTO admin_profiles (admin_id, nickname, biography, src_type,"
                          " last_login_at) VALUES (%s, 'second', 'bio', 1, 0)", (second,))
        yield server, database, admin_token(server), second


@pytest.fixture
def restore(site):
    """Puts the account tables back as they were before the test."""
    database = site[1]
    saved = {t: query(database, f"SELECT * FROM {t}") for t in ("admins", "admin_profiles")}
    yield
    conn = mysql_root(database["port"], database["database"])
    try:
        with conn.cursor() as c:
            for table, rows in saved.items():
                c.execute(f"DELETE FROM {table}")
                if rows:
                    marks = ",".join(["%s"] * len(rows[0]))
                    c.executemany(f"INSERT INTO {table} VALUES ({marks})", rows)
    finally:
        conn.close()


def call(site, method, path, **kw):
    """An answer of a guarded route; no answer may carry a password hash."""
    server, _, auth, _ = site
    kw.setdefault("headers", {})["Authorization"] = auth
    r = server.request(method, path, **kw)
    body = envelope(r)
    assert "$2a$" not in r.text and "$2b$" not in r.text
    return body


def admin_row(database, admin_id, columns):
    return query(database, f"SELECT {columns} FROM admins WHERE id = %s", (admin_id,))[0]


def profile_row(database, admin_id, columns):
    return query(database, f"SELECT {columns} FROM admin_profiles WHERE admin_id = %s",
                 (admin_id,))[0]


@pytest.mark.parametrize("src_type,stored,shown", [
    (1, "storage/public/base/avatar/a.png", "/zv/storage/public/base/avatar/a.png"),
    (2, "https://cdn.example/a.png", "https://cdn.example/a.png"),
    (1, "", ""),
])
def test_info(site, restore, src_type, stored, shown):
    database = site[1]
    execute(database, "UPDATE admin_profiles SET avatar_url = %s, src_type = %s WHERE admin_id = 1",
            (stored, src_type))
    body = call(site, "GET", INFO)
    assert (body["code"], body["msg"]) == (200, "管理员信息获取成功")
    data = body["data"]
    assert list(data) == ["roles", "perms", "info"]
    assert data["roles"] == ["ROOT"] and data["perms"] == PERMS
    info = data["info"]
    assert list(info) == ADMIN_KEYS
    assert (info["id"], info["account"], info["password"]) == (1, "admin", "")
    assert re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", info["displayCreatedAt"])
    profile = info["profile"]
    assert list(profile) == list(EMPTY_PROFILE)
    assert (profile["admin_id"], profile["avatar_url"]) == (1, shown)
    assert profile["displayCreatedAt"] == "" and "ip" not in profile


def test_info_moves_the_last_login_time_and_a_login_does_not(site, restore):
    server, database = site[0], site[1]
    execute(database, "UPDATE admin_profiles SET last_login_at = 5 WHERE admin_id = 1")
    admin_token(server)
    time.sleep(0.5)
    assert profile_row(database, 1, "last_login_at") == (5,)
    before = int(time.time() * 1000)
    call(site, "GET", INFO)
    assert wait_until(lambda: profile_row(database, 1, "last_login_at")[0] >= before)


def test_update_profile(site, restore):
    database = site[1]
    (avatar,) = profile_row(database, 1, "avatar_url")
    body = call(site, "PUT", PROFILE, json={"media_id": 0, "nickname": "新昵称", "biography": "新简介"})
    assert (body["code"], body["msg"]) == (200, "个人信息更新成功")
    assert list(body["data"]) == list(EMPTY_PROFILE)
    assert (body["data"]["nickname"], body["data"]["avatar_url"]) == ("新昵称", avatar)
    assert profile_row(database, 1, "nickname, biography, avatar_url") == ("新昵称", "新简介", avatar)

    body = call(site, "PUT", PROFILE, json={"media_id": 424242, "nickname": "x", "biography": "y"})
    assert (body["code"], body["msg"]) == (40000, "媒体id不存在")
    assert profile_row(database, 1, "nickname") == ("新昵称",)

    thumb = execute(database, "INSERT INTO admin_media (admin_id, file_name, disk_type, src_type,"
                              " src, src_size, has_thumb, src_thumb, src_thumb_size, status)"
                              " VALUES (1, '', 'local', 1, 'storage/public/p.png', 9, 1,"
                              " 'storage/public/p-thumb.png', 4, 0)")
    outside = execute(database, "INSERT INTO admin_media (admin_id, file_name, disk_type, src_type,"
                                " src, src_size, has_thumb, src_thumb, src_thumb_size, status)"
                                " VALUES (1, '', 'local', 2, 'https://cdn.example/q.png', 9, 0,"
                                " '', 0, 0)")
    body = call(site, "PUT", PROFILE, json={"media_id": thumb, "nickname": "n", "biography": "b"})
    assert (body["data"]["avatar_url"], body["data"]["src_type"]) == ("storage/public/p-thumb.png", 1)
    assert query(database, "SELECT status FROM admin_media WHERE id = %s", (thumb,)) == ((1,),)
    # Read as JSON whatever the content type says.
    body = call(site, "PUT", PROFILE, headers={"Content-Type": "text/plain"},
                data=json.dumps({"media_id": outside, "nickname": "n", "biography": "b"}))
    assert (body["data"]["avatar_url"], body["data"]["src_type"]) == ("https://cdn.example/q.png", 2)
    assert profile_row(database, 1, "avatar_url, src_type") == ("https://cdn.example/q.png", 2)


@pytest.mark.parametrize("path,payload,msg", [
    (PROFILE, {}, "昵称不能为空"),
    (PROFILE, {"nickname": "n"}, "个人简介不能为空"),
    (ACCOUNT, {}, "账户不能为空"),
    (ACCOUNT, {"account": "a"}, "邮箱不能为空"),
    (ACCOUNT, {"account": "a", "email": "e"}, "手机号不能为空"),
    (PASSWORD, {}, "旧密码不能为空"),
    (PASSWORD, {"old_password": "o"}, "新密码不能为空"),
    (PASSWORD, {"old_password": "o", "new_password": "n"}, "确认新密码不能为空"),
    (BY_ID, {"role_id": 1, "nickname": "n", "biography": "b"}, "ID不能为空"),
    (BY_ID, {"id": 1, "role_id": 0, "nickname": "n", "biography": "b"}, "角色ID不能为空"),
    (BY_ID, {"id": 1, "role_id": 1, "biography": "b"}, "昵称不能为空"),
    (BY_ID, {"id": 1, "role_id": 1, "nickname": "n"}, "个人简介不能为空"),
    (PROFILE, {"media_id": "1", "nickname": "n", "biography": "b"}, "参数格式或类型错误"),
])
def test_update_validation(site, path, payload, msg):
    body = call(site, "PUT", path, json=payload)
    assert (body["code"], body["msg"], body["data"]) == (42200, msg, None)


def test_update_account(site, restore):
    server, database = site[0], site[1]
    payload = {"account": "root2", "email": "r@example.com", "phone_number": "13900000000",
               "balance": 77}
    body = call(site, "PUT", ACCOUNT, json=payload)
    assert (body["code"], body["msg"]) == (200, "账户信息更新成功")
    data = body["data"]
    assert list(data) == ADMIN_KEYS
    assert (data["account"], data["balance"], data["password"]) == ("root2", 77, "")
    assert data["profile"] == EMPTY_PROFILE and data["displayCreatedAt"] == ""
    assert admin_row(database, 1, "account, email, phone_number, balance") == (
        "root2", "r@example.com", "13900000000", 77)
    login = envelope(server.post(ADMIN_LOGIN, json={"account": "root2", "password": ADMIN_PASSWORD}))
    assert login["code"] == 200
    # A balance missing from the request writes 0.
    del payload["balance"]
    call(site, "PUT", ACCOUNT, json=payload)
    assert admin_row(database, 1, "balance") == (0,)


def test_update_password(site, restore):
    server, database = site[0], site[1]
    (stored,) = admin_row(database, 1, "password")
    mismatch = {"old_password": "wrong", "new_password": "a-1", "confirm_new_password": "a-2"}
    assert call(site, "PUT", PASSWORD, json=mismatch)["msg"] == "两次新密码输入不一致"
    wrong_old = {"old_password": "wrong", "new_password": "a-1", "confirm_new_password": "a-1"}
    assert call(site, "PUT", PASSWORD, json=wrong_old)["msg"] == "旧密码不正确"
    too_long = "p" * 73
    body = call(site, "PUT", PASSWORD, json={"old_password": ADMIN_PASSWORD,
                                             "new_password": too_long,
                                             "confirm_new_password": too_long})
    assert (body["code"], body["msg"]) == (40000, "密码修改失败")
    assert admin_row(database, 1, "password") == (stored,)

    body = call(site, "PUT", PASSWORD, json={"old_password": ADMIN_PASSWORD,
                                             "new_password": "New-Pass-7",
                                             "confirm_new_password": "New-Pass-7"})
    assert (body["code"], body["msg"]) == (200, "密码修改成功")
    assert body["data"]["password"] == "" and body["data"]["id"] == 1
    (changed,) = admin_row(database, 1, "password")
    assert changed.startswith("$2a$04$") and bcrypt.checkpw(b"New-Pass-7", changed.encode())
    assert envelope(server.post(ADMIN_LOGIN, json={"account": "admin",
                                                   "password": "New-Pass-7"}))["code"] == 200
    old = envelope(server.post(ADMIN_LOGIN, json={"account": "admin", "password": ADMIN_PASSWORD}))
    assert old["msg"].startswith("密码错误")
    # The token in use stays valid.
    assert call(site, "GET", INFO)["code"] == 200


def test_update_admin_by_id(site, restore):
    database, second = site[1], site[3]
    before = int(time.time() * 1000)
    body = call(site, "PUT", BY_ID, json={"id": second, "role_id": 5, "balance": 9, "email": "e@x",
                                          "phone_number": "1", "nickname": "nn", "biography": "bb",
                                          "status": 2})
    assert (body["code"], body["msg"]) == (200, "更新成功")
    data = body["data"]
    assert list(data) == ADMIN_KEYS and data["profile"] == EMPTY_PROFILE
    assert (data["id"], data["role_id"], data["status"], data["password"]) == (second, 5, 2, "")
    assert admin_row(database, second, "role_id, balance, email, phone_number, status, account") == (
        5, 9, "e@x", "1", 2, "second")
    nick, bio, last = profile_row(database, second, "nickname, biography, last_login_at")
    assert (nick, bio) == ("nn", "bb") and last >= before

    # Form fields unless the body is JSON; optional fields missing write zero or empty.
    body = call(site, "PUT", BY_ID, data={"id": second, "role_id": 3, "nickname": "f",
                                          "biography": "g"})
    assert body["code"] == 200
    assert admin_row(database, second, "role_id, balance, email, phone_number, status") == (
        3, 0, "", "", 0)
    body = call(site, "PUT", BY_ID, headers={"Content-Type": "text/plain"},
                data=json.dumps({"id": second, "role_id": 3, "nickname": "f", "biography": "g"}))
    assert (body["code"], body["msg"]) == (42200, "ID不能为空")

    body = call(site, "PUT", BY_ID, json={"id": 424242, "role_id": 1, "nickname": "n",
                                          "biography": "b"})
    assert (body["code"], body["msg"]) == (40000, "此管理员不存在")
    # Without a profile the account change stays saved.
    lonely = execute(database, "INSERT INTO admins (role_id, account, password, status)"
                               " VALUES (1, 'lonely', 'x', 1)")
    body = call(site, "PUT", BY_ID, json={"id": lonely, "role_id": 8, "nickname": "n",
                                          "biography": "b", "status": 1})
    assert (body["code"], body["msg"]) == (40000, "此管理员不存在")
    assert admin_row(database, lonely, "role_id") == (8,)
