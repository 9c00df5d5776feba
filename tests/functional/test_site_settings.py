"""Site settings: the end users' read through the Redis cache."""

import json

import pytest
import redis

from installation import envelope, installed_site, query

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
    before = server.stdout().count(MISS_LINE)
    body = read(server)
    assert body["code"] == 200 and body["msg"] == "获取站点设置成功"
    assert list(body["data"].keys()) == KEYS
    assert body["data"] == db_row(database)
    assert server.stdout().count(MISS_LINE) == before + 1
    assert json.loads(r.get(cache)) == body["data"]
    assert 86390 <= r.ttl(cache) <= 86400


def test_a_cached_row_is_answered_without_the_database(site, cache):
    server, database, r = site
    cached = {**db_row(database), "title": "来自缓存的标题", "keywords": "cached"}
    r.set(cache, json.dumps(cached, ensure_ascii=False))
    hits = server.stdout().count(HIT_LINE)
    body = read(server)
    assert body["code"] == 200
    assert body["data"] == cached
    assert server.stdout().count(HIT_LINE) == hits + 1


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
    before = server.stdout().count(PARSE_MESSAGE)
    body = read(server)
    assert body["code"] == 40000
    assert body["msg"] == PARSE_MESSAGE
    assert body["data"] is None
    assert r.get(cache).decode() == value  # left as it was
    assert server.stdout().count(PARSE_MESSAGE) == before + 1
