"""Helpers of the back-office content tests: a logged-in client of the my_bot routes and the
rows they store."""

import pytest
import requests

from installation import admin_token, envelope, execute, installed_site, query

MY_BOT = "/zv/api/admin/my_bot/"
TOKEN_ERROR = (40100, "登录授权失效")
FORMAT_ERROR = (42200, "参数格式或类型错误")

# Every content route: method, operation (the last path segment) and an integer field of its
# request record (None: the listing binds nothing).
ROUTES = [
    ("GET", "get_my_bot_default_messages", None),
    ("POST", "add_my_bot_default_message", "weight"),
    ("PUT", "update_my_bot_default_message", "id"),
    ("DELETE", "delete_my_bot_default_message", "id"),
    ("POST", "add_my_bot_default_message_button", "my_bot_default_message_id"),
    ("PUT", "update_my_bot_default_message_button", "id"),
    ("DELETE", "delete_my_bot_default_message_button", "id"),
    ("GET", "get_my_bot_commands", None),
    ("POST", "add_my_bot_command", "weight"),
    ("PUT", "update_my_bot_command", "status"),
    ("DELETE", "delete_my_bot_command", "id"),
    ("POST", "add_my_bot_command_button", "my_bot_command_id"),
    ("PUT", "update_my_bot_command_button", "weight"),
    ("DELETE", "delete_my_bot_command_button", "id"),
    ("GET", "get_my_bot_user_own_apis", None),
    ("POST", "add_my_bot_user_own_api", "price"),
    ("PUT", "update_my_bot_user_own_api", "first_query_param_length"),
    ("DELETE", "delete_my_bot_user_own_api", "id"),
    ("POST", "add_my_bot_user_own_api_button", "my_bot_user_own_api_id"),
    ("PUT", "update_my_bot_user_own_api_button", "status"),
    ("DELETE", "delete_my_bot_user_own_api_button", "id"),
    ("PUT", "update_my_bot_user_own_api_form_item", "sixth_param_type"),
    ("POST", "add_my_bot_user_own_api_form_item_option", "my_bot_user_own_api_form_item_id"),
    ("PUT", "update_my_bot_user_own_api_form_item_option", "my_bot_user_own_api_form_item_option_id"),
    ("DELETE", "delete_my_bot_user_own_api_form_item_option", "id"),
]


class Admin:
    """A logged-in administrator calling the my_bot routes."""

    def __init__(self, server, database, token):
        self.server, self.database, self.token = server, database, token
        self.session = requests.Session()  # one kept-alive connection for the many calls

    def call(self, method, op, token=True, **kw):
        headers = kw.pop("headers", {})
        if token:
            headers["Authorization"] = self.token
        return envelope(self.session.request(method, self.server.url + MY_BOT + op,
                                             headers=headers, timeout=60, **kw))

    def ok(self, method, op, msg, **kw):
        body = self.call(method, op, **kw)
        assert (body["code"], body["msg"]) == (200, msg), body
        return body["data"]

    def fails(self, method, op, **kw):
        """The (code, msg) of a refused request, whose data is always null."""
        body = self.call(method, op, **kw)
        assert body["data"] is None, body
        return body["code"], body["msg"]

    # Short forms of the operations the tests build on.
    def add_api(self, command, **fields):
        body = {"command": command, "matching_rule": "ExactMatch", "url": "http://127.0.0.1:9/x",
                "methods": "GET", **fields}
        return self.ok("POST", "add_my_bot_user_own_api", "添加成功", json=body)

    def apis(self):
        return self.ok("GET", "get_my_bot_user_own_apis", "获取自定义api完成")

    def row(self, table, row_id):
        """The stored row with this id, or None."""
        found = self.rows(f"SELECT * FROM `{table}` WHERE id = %s", (row_id,))
        return found[0] if found else None

    def rows(self, sql, args=None):
        return query(self.database, sql, args, dicts=True)

    def execute(self, sql, args=None):
        return execute(self.database, sql, args)


def subset(record, expected):
    """The values of record under the keys of expected (booleans compare with 0 and 1)."""
    return {k: record[k] for k in expected}


def by_id(items, item_id):
    (found,) = [i for i in items if i["id"] == item_id]
    return found


def admin_fixture(name):
    """A module fixture: an installed server with its own database and a logged-in client."""

    @pytest.fixture(scope="module", name=name)
    def fixture(tmp_path_factory, mysql_port, redis_port):
        with installed_site(tmp_path_factory.mktemp(name), mysql_port, redis_port) as (s, db):
            client = Admin(s, db, admin_token(s))
            yield client
            client.session.close()

    return fixture
