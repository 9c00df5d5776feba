"""An installed server whose custom APIs call a local mock remote, and helpers to add content."""

import contextlib

from conftest import Server, make_deployment
from installation import execute, fresh_database, start_installed
from mock_remote import MockRemote

USER = "/zv/api/user"
EXECUTE = USER + "/my_bot/get_my_bot_user_own_api_response"
UA = ("Mozilla/5.0 (iPhone; CPU iPhone OS 16_6 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
      "Gecko) Version/16.6 Mobile/15E148 Safari/604.1 Edg/120.0.0.0")
SEND_FAILED = "请求api接口失败：请求远程链接失败，请尝试重新请求或联系管理员处理"


@contextlib.contextmanager
def bot_site(parent, mysql_port, redis_port, env=None):
    """(server, database, mock): seeded APIs and the demonstration feeds point at the mock."""
    mock = MockRemote()
    try:
        with fresh_database(mysql_port) as database:
            server = Server(make_deployment(parent / "deploy"))
            try:
                start_installed(server, database, redis_port, env={
                    "ZV_PUBLIC_URL": mock.url, "ZV_QUOTE_SERVICE_URL": mock.url, **(env or {})})
                yield server, database, mock
            finally:
                server.stop()
    finally:
        mock.close()


def add_api(database, url, rule="ExactMatch", buttons=(), form_items=(), **columns):
    """Inserts a custom API with its buttons and form items; gives its id.

    buttons: dicts of button columns; form_items: dicts of slot columns, each may carry
    "options" (dicts of option columns)."""
    row = {"command": "测试", "matching_rule": rule, "url": url, "desc": "d",
           "submit_button_text": "提交", "methods": "GET", "json_response": "Zelvar",
           "require_price": 0, "price": 0, "status": 1, **columns}
    api_id = execute(database, _insert("my_bot_user_own_apis", row), list(row.values()))
    for b in buttons:
        b = {"name": "b", "business": "sendCommand", "button_is_plain": 0,
             "button_is_round": 0, "status": 1, "weight": 0, **b, "my_bot_user_own_api_id": api_id}
        execute(database, _insert("my_bot_user_own_api_buttons", b), list(b.values()))
    for item in form_items:
        item = dict(item)
        options = item.pop("options", ())
        item = {"type": 1, "status": 1, "weight": 0, **item, "my_bot_user_own_api_id": api_id}
        item_id = execute(database, _insert("my_bot_user_own_api_form_items", item),
                          list(item.values()))
        for o in options:
            o = {"weight": 0, "status": 1, **o, "my_bot_user_own_api_form_item_id": item_id}
            execute(database, _insert("my_bot_user_own_api_form_item_options", o),
                    list(o.values()))
    return api_id


def _insert(table, row):
    cols = ",".join(f"`{c}`" for c in row)
    marks = ",".join(["%s"] * len(row))
    return f"INSERT INTO `{table}` ({cols}) VALUES ({marks})"


def run_api(server, api_id, **fields):
    """POSTs an execution and gives the envelope."""
    r = server.post(EXECUTE, json={"id": api_id, **fields})
    assert r.status_code == 200, (r.status_code, r.text)
    return r.json()
