"""Site settings: the end users' read through the Redis cache, the administrators' read and update."""

import json

import pytest
import redis

from installation import admin_token, envelope, installed_site, query

SUPPORT_URL = "https://support.test/zv-help"
USER_READ = "/zv/api/user/setting/get_setting_of_site"
KEYS = ["id", "title", "desc", "keywords", "logo_src", "logo_src_type", "ico_src",
        "ico_src_type", "is_show_logo"]
MISS_LINE = "redis不存在站点配置缓存数据，执行查询数据库"
HIT_LINE = "redis存在站点配置缓存数据，直接返回"
PARSE_MESSAGE = "redis获取到的数据解析失败,请联系管理员：" + SUPPORT_URL


@pytest.fixture(scope="module")
def site(tmp_path_factory, mysql_port, redis_port):
    with installed_site(tmp_path_factory.mktemp("settings"), mysql_port, redis_port,
                        env={"ZV_SUPPORT_URL": SUPPORT_URL}) as (server, database):
        yield server, database, redis.Redis(host="127.0.0.1", port=redis_port)


@pytest.fixture
def cache(site):
    server, database, r = site
    key = f"vo-ded-ide_{server.port}_setting_of_site"
    r.delete(key)
    yield key
    r.delete(key)


def db_row(database):
    row = query(database, "SELECT id, title, `desc`, keywords, logo_src, logo_src_type, ico_src,"
                          " ico_src_type, is_show_logo FROM setting_of_sites ORDER BY id LIMIT 1")[0]
    out = dict(zip(KEYS, row))
    out["is_show_logo"] = bool(out["is_show_logo"])
    return out


def read(server):
    return envelope(server.get(USER_READ))


def test_a_miss_reads_the_database_and_caches_for_a_day(site, cache):
    server, database, r = site
    before = server.settled_stdout().count(MISS_LINE)
    body = read(server)
    assert body["code"] == 200 and body["msg"] == "获取站点设置成功"
    assert list(body["data"].keys()) == KEYS
    assert body["data"] == db_row(database)
    assert server.settled_stdout().count(MISS_LINE) == before + 1
    assert json.loads(r.get(cache)) == body["data"]
    assert 86390 <= r.ttl(cache) <= 86400


def test_a_cached_row_is_answered_without_the_database(site, cache):
    server, database, r = site
    cached = {**db_row(database), "title": "来自缓存的标题", "keywords": "cached"}
    r.set(cache, json.dumps(cached, ensure_ascii=False))
    hits = server.settled_stdout().count(HIT_LINE)
    body = read(server)
    assert body["code"] == 200
    assert body["data"] == cached
    assert server.settled_stdout().count(HIT_LINE) == hits + 1


@pytest.mark.parametrize("value", [
    '{"title": ""}',
    "{}",
    '{"TITLE": "", "keywords": "ignored"}',
    "null",
])
def test_a_cached_row_without_title_is_a_miss(site, cache, value):
    server, database, r = site
    r.set(cache, value)
    body = read(server)
    assert body["code"] == 200
    assert body["data"] == db_row(database)
    assert json.loads(r.get(cache)) == db_row(database)  # rewritten
    assert r.ttl(cache) > 86000


def test_keys_match_without_regard_to_case(site, cache):
    server, database, r = site
    r.set(cache, json.dumps({"Title": "大小写", "ID": 7, "Is_Show_Logo": True}))
    body = read(server)
    assert body["code"] == 200
    assert body["data"]["title"] == "大小写"
    assert body["data"]["id"] == 7
    assert body["data"]["is_show_logo"] is True


@pytest.mark.parametrize("value", ["not json", '{"title": 5}', "[1, 2]", '{"title": "x"'])
def test_an_unreadable_cache_fails_without_falling_back(site, cache, value):
    server, _, r = site
    body = read(server)  # fills the cache first, so the database is known to work
    assert body["code"] == 200
    r.set(cache, value)
    before = server.settled_stdout().count(PARSE_MESSAGE)
    body = read(server)
    assert body["code"] == 40000
    assert body["msg"] == PARSE_MESSAGE
    assert body["data"] is None
    assert r.get(cache).decode() == value  # left as it was
    assert server.settled_stdout().count(PARSE_MESSAGE) == before + 1


ADMIN_READ = "/zv/api/admin/setting/site"
ADMIN_UPDATE = "/zv/api/admin/setting/update_site_by_id"


@pytest.fixture(scope="module")
def auth(site):
    server, _, _ = site
    return {"Authorization": admin_token(server)}


def test_admin_routes_need_a_token(site):
    server, _, _ = site
    for method, path in [("GET", ADMIN_READ), ("PUT", ADMIN_UPDATE)]:
        body = envelope(server.request(method, path, json={"id": 1, "title": "t", "desc": "d"}))
        assert body["code"] == 40100


def test_admin_read_always_reads_the_database(site, cache, auth):
    server, database, r = site
    r.set(cache, json.dumps({**db_row(database), "title": "只在缓存里"}))
    body = envelope(server.get(ADMIN_READ, headers=auth))
    assert body["code"] == 200 and body["msg"] == "获取站点设置成功"
    assert list(body["data"].keys()) == KEYS
    assert body["data"] == db_row(database)
    assert json.loads(r.get(cache))["title"] == "只在缓存里"  # neither read nor written


@pytest.mark.parametrize("payload,message", [
    ({"id": 0, "title": "t", "desc": "d"}, "ID不能为空"),
    ({"title": "t", "desc": "d"}, "ID不能为空"),
    ({"id": 1, "desc": "d"}, "站点标题不能为空"),
    ({"id": 1, "title": "t", "desc": ""}, "站点简介不能为空"),
    ({"id": "1", "title": "t", "desc": "d"}, "参数格式或类型错误"),
])
def test_update_validation(site, auth, payload, message):
    server, database, _ = site
    before = db_row(database)
    body = envelope(server.request("PUT", ADMIN_UPDATE, json=payload, headers=auth))
    assert body == {"code": 42200, "data": None, "msg": message, "exec_time": body["exec_time"]}
    assert db_row(database) == before


def test_update_of_an_unknown_id(site, auth):
    server, database, _ = site
    body = envelope(server.request("PUT", ADMIN_UPDATE, headers=auth,
                                   json={"id": 999999, "title": "t", "desc": "d"}))
    assert body["code"] == 40000 and body["msg"] == "获取站点信息配置失败"


def test_update_changes_title_and_desc_and_refreshes_the_cache(site, cache, auth):
    server, database, r = site
    before = db_row(database)
    body = envelope(server.request("PUT", ADMIN_UPDATE, headers=auth,
                                   json={"id": before["id"], "title": "新的标题 <&>",
                                         "desc": "新的简介", "keywords": "ignored",
                                         "logo_src": "ignored", "is_show_logo": True}))
    assert body["code"] == 200 and body["msg"] == "更新成功"
    want = {**before, "title": "新的标题 <&>", "desc": "新的简介"}
    assert body["data"] == want
    assert db_row(database) == want
    assert json.loads(r.get(cache)) == want
    assert 86390 <= r.ttl(cache) <= 86400
    # The next user read is answered from the cache, not the database.
    query(database, "UPDATE setting_of_sites SET title = 'changed behind the back' WHERE id = %s",
          (before["id"],))
    hits = server.settled_stdout().count(HIT_LINE)
    user = read(server)
    assert user["data"]["title"] == "新的标题 <&>"
    assert server.settled_stdout().count(HIT_LINE) == hits + 1


def test_update_by_form_fields(site, cache, auth):
    server, database, _ = site
    row = db_row(database)
    body = envelope(server.request("PUT", ADMIN_UPDATE, headers=auth,
                                   data={"id": str(row["id"]), "title": "表单标题", "desc": "表单简介"}))
    assert body["code"] == 200, body
    assert db_row(database)["title"] == "表单标题"
