"""The back office's content routes: one add/update/list/delete round per kind of row, the guard
and binding answers of all routes, and the rules of default messages and commands."""

import itertools
import json
from dataclasses import dataclass
from typing import Callable

import pytest

from admin_content import (FORMAT_ERROR, ROUTES, TOKEN_ERROR, admin_fixture, by_id, subset)

admin = admin_fixture("admin")

_names = itertools.count(1)


def unique(prefix):
    return f"{prefix}-{next(_names)}"


BUTTON = {"name": "菜单", "business": "sendCommand", "command_content": "菜单",
          "fill_content": "填充", "fill_tip": "提示", "url": "https://example.com/a",
          "button_style_type": "success", "button_is_plain": True, "button_is_round": False,
          "weight": 4}
BUTTON_EDIT = {"name": "再来", "business": "openUrl", "command_content": "",
               "fill_content": "", "fill_tip": "", "url": "https://example.org/b",
               "button_style_type": "warning", "button_is_plain": False,
               "button_is_round": True, "weight": 9, "status": 2}


def new_message(admin):
    return admin.ok("POST", "add_my_bot_default_message", "添加成功",
                    json={"content": "owner"})["id"]


def new_command(admin):
    return admin.ok("POST", "add_my_bot_command", "添加成功",
                    json={"command": unique("owner"), "content": "c"})["id"]


def new_api(admin):
    return admin.add_api(unique("owner"))["id"]


def new_slot(admin):
    api = new_api(admin)
    (slot,) = admin.rows("SELECT id FROM my_bot_user_own_api_form_items"
                         " WHERE my_bot_user_own_api_id = %s AND param_index = 1", (api,))
    return api, slot["id"]


def top(listing, row, owner):
    return by_id(listing, row["id"])


def button_of(listing, row, owner):
    return by_id(by_id(listing, owner)["buttons"], row["id"])


def option_of(listing, row, owner):
    api, slot = owner
    return by_id(by_id(by_id(listing, api)["form_items"], slot)["options"], row["id"])


@dataclass
class Kind:
    name: str
    table: str
    ops: tuple  # add, update, delete, list
    list_msg: str
    add_body: Callable
    add_expect: dict
    update_body: Callable
    update_expect: dict
    locate: Callable = top
    owner: Callable = lambda admin: None
    msgs: tuple = ("添加成功", "更新成功", "删除成功")
    delete_by_query: bool = True
    children: tuple = ()  # keys that are null in add, update and delete answers
    timestamps: bool = False


def button_kind(name, table, owner_key, owner, ops, list_op, list_msg, locate=button_of, **kw):
    return Kind(
        name=name, table=table, ops=(*ops, list_op), list_msg=list_msg, owner=owner,
        add_body=lambda o: {owner_key: o, **BUTTON},
        add_expect={**BUTTON, "status": 1},
        update_body=lambda i, o: {"id": i, owner_key: o, **BUTTON_EDIT},
        update_expect=BUTTON_EDIT, locate=locate, **kw)


KINDS = [
    Kind(name="default_message", table="my_bot_default_messages",
         ops=("add_my_bot_default_message", "update_my_bot_default_message",
              "delete_my_bot_default_message", "get_my_bot_default_messages"),
         list_msg="获取默认消息完成",
         add_body=lambda o: {"content": "<p>你好</p>"},
         add_expect={"content": "<p>你好</p>", "status": 1, "is_bot_message": True,
                     "nickname": "机器人", "weight": 0},
         update_body=lambda i, o: {"id": i, "content": "改过", "weight": 5, "status": 3},
         update_expect={"content": "改过", "weight": 5, "status": 3, "nickname": "机器人",
                        "is_bot_message": True},
         children=("buttons",), timestamps=True),
    button_kind("default_message_button", "my_bot_default_message_buttons",
                "my_bot_default_message_id", new_message,
                ("add_my_bot_default_message_button", "update_my_bot_default_message_button",
                 "delete_my_bot_default_message_button"),
                "get_my_bot_default_messages", "获取默认消息完成", delete_by_query=False),
    Kind(name="command", table="my_bot_commands",
         ops=("add_my_bot_command", "update_my_bot_command", "delete_my_bot_command",
              "get_my_bot_commands"),
         list_msg="获取机器人指令完成",
         add_body=lambda o: {"command": "round-command", "content": "回复", "weight": 2},
         add_expect={"command": "round-command", "content": "回复", "weight": 2, "status": 1,
                     "remark": "", "video_url": ""},
         update_body=lambda i, o: {"id": i, "command": "round-command-2", "content": "新回复",
                                   "weight": 1, "status": 1},
         update_expect={"command": "round-command-2", "content": "新回复", "weight": 1,
                        "status": 1},
         children=("buttons",)),
    button_kind("command_button", "my_bot_command_buttons", "my_bot_command_id", new_command,
                ("add_my_bot_command_button", "update_my_bot_command_button",
                 "delete_my_bot_command_button"),
                "get_my_bot_commands", "获取机器人指令完成"),
    Kind(name="user_own_api", table="my_bot_user_own_apis",
         ops=("add_my_bot_user_own_api", "update_my_bot_user_own_api",
              "delete_my_bot_user_own_api", "get_my_bot_user_own_apis"),
         list_msg="获取自定义api完成",
         add_body=lambda o: {"command": "round-api", "matching_rule": "ExactMatchWithParam",
                             "url": "https://example.com/api", "methods": "GET"},
         add_expect={"command": "round-api", "matching_rule": "ExactMatchWithParam",
                     "desc": "管理员没有填写此接口的描述信息哦", "submit_button_text": "提交",
                     "json_response": "Zelvar", "methods": "GET", "status": 1,
                     "require_price": False, "price": 0, "require_query_param": False},
         update_body=lambda i, o: {"id": i, "command": "round-api-2", "matching_rule": "ExactMatch",
                                   "url": "https://example.com/v2", "methods": "POST",
                                   "desc": "说明", "submit_button_text": "", "status": 1,
                                   "token": "t0k", "authorization_name": "X-Key"},
         update_expect={"command": "round-api-2", "matching_rule": "ExactMatch",
                        "url": "https://example.com/v2", "methods": "POST", "desc": "说明",
                        "submit_button_text": "", "json_response": "", "status": 1,
                        "token": "t0k", "authorization_name": "X-Key"},
         children=("buttons", "form_items"), timestamps=True, delete_by_query=False),
    button_kind("user_own_api_button", "my_bot_user_own_api_buttons", "my_bot_user_own_api_id",
                new_api,
                ("add_my_bot_user_own_api_button", "update_my_bot_user_own_api_button",
                 "delete_my_bot_user_own_api_button"),
                "get_my_bot_user_own_apis", "获取自定义api完成", timestamps=True),
    Kind(name="form_item_option", table="my_bot_user_own_api_form_item_options",
         ops=("add_my_bot_user_own_api_form_item_option",
              "update_my_bot_user_own_api_form_item_option",
              "delete_my_bot_user_own_api_form_item_option", "get_my_bot_user_own_apis"),
         list_msg="获取自定义api完成", owner=new_slot, locate=option_of,
         msgs=("预选项添加成功", "预选项更新成功", "预选项删除成功"),
         add_body=lambda o: {"my_bot_user_own_api_form_item_id": o[1], "label": "round-label",
                             "value": "v1"},
         add_expect={"label": "round-label", "value": "v1", "weight": 0, "status": 1},
         update_body=lambda i, o: {"my_bot_user_own_api_form_item_option_id": i,
                                   "label": "round-label-2", "value": "v2", "weight": 6},
         update_expect={"label": "round-label-2", "value": "v2", "weight": 6, "status": 0},
         timestamps=True),
]


def without(record, keys):
    return {k: v for k, v in record.items() if k not in keys}


@pytest.mark.parametrize("kind", KINDS, ids=[k.name for k in KINDS])
def test_round(admin, kind):
    add_op, update_op, delete_op, list_op = kind.ops
    owner = kind.owner(admin)

    added = admin.ok("POST", add_op, kind.msgs[0], json=kind.add_body(owner))
    assert subset(added, kind.add_expect) == kind.add_expect
    assert subset(admin.row(kind.table, added["id"]), kind.add_expect) == kind.add_expect
    for key in kind.children:
        assert added[key] is None
    if kind.timestamps:
        assert added["created_at"] > 0 and added["updated_at"] >= added["created_at"]
        assert added["displayCreatedAt"] == added["displayUpdatedAt"] == ""

    listed = kind.locate(admin.ok("GET", list_op, kind.list_msg), added, owner)
    assert without(listed, kind.children) == without(added, kind.children)

    updated = admin.ok("PUT", update_op, kind.msgs[1], json=kind.update_body(added["id"], owner))
    assert subset(updated, kind.update_expect) == kind.update_expect
    stored = admin.row(kind.table, added["id"])
    assert subset(stored, kind.update_expect) == kind.update_expect
    if kind.timestamps:
        assert stored["created_at"] == added["created_at"] == updated["created_at"]
        assert stored["updated_at"] == updated["updated_at"]

    gone = {"params": {"id": added["id"]}} if kind.delete_by_query else {"json": {"id": added["id"]}}
    deleted = admin.ok("DELETE", delete_op, kind.msgs[2], **gone)
    assert deleted == updated  # the row as it was read before it was removed
    assert admin.row(kind.table, added["id"]) is None


@pytest.mark.parametrize("method, op, number", ROUTES, ids=[r[1] for r in ROUTES])
def test_every_route_is_guarded_and_refuses_unbindable_bodies(admin, method, op, number):
    for headers in ({}, {"Authorization": "Bearer x.y.z"}, {"Authorization": admin.token[7:]}):
        assert admin.fails(method, op, token=False, headers=headers, json={"id": 1}) == TOKEN_ERROR

    bad_bodies = ["", "{", "[1]", '"text"', '{"%s": "7"}', '{"%s": 1.5}',
                  '{"%s": [1]}', '{"%s": {"id": 1}}', '{"%s": true}']
    for body in bad_bodies:
        body = body.replace("%s", number or "id")
        answer = admin.call(method, op, data=body.encode(),
                            headers={"Content-Type": "application/json; charset=utf-8"})
        if number is None:  # a listing binds nothing
            assert answer["code"] == 200, (body, answer)
        else:
            assert (answer["code"], answer["msg"], answer["data"]) == (*FORMAT_ERROR, None), body
    if number is not None:
        assert admin.fails(method, op, params={number: "seven"}) == FORMAT_ERROR
        assert admin.fails(method, op, params={number: "9223372036854775808"}) == FORMAT_ERROR


def test_text_is_stored_and_answered_byte_for_byte(admin):
    text = 'q"uo\'te \\back\\slash\\ 😀🚀 <b class="x">&amp;</b> \t 换行\n</script>'
    added = admin.ok("POST", "add_my_bot_command", "添加成功",
                     json={"command": "bytes " + text[:20], "content": text})
    assert added["content"] == text
    assert admin.row("my_bot_commands", added["id"])["content"] == text
    listing = admin.server.request(
        "GET", "/zv/api/admin/my_bot/get_my_bot_commands",
        headers={"Authorization": admin.token})
    assert by_id(listing.json()["data"], added["id"])["content"] == text
    # The envelope writes <, > and & as escapes, never as themselves.
    raw = listing.content.decode()
    assert "\\u003cb class=\\\"x\\\"\\u003e\\u0026amp;\\u003c/b\\u003e" in raw
    assert "<" not in raw and ">" not in raw and "&" not in raw
    assert json.loads(raw)["code"] == 200


# Validation messages: each record's own message, where add and update records differ too.
VALIDATION = [
    ("POST", "add_my_bot_default_message", {"weight": 1}, "消息内容不能为空"),
    ("PUT", "update_my_bot_default_message", {"content": "x"}, "ID不能为空"),
    ("PUT", "update_my_bot_default_message", {"id": 1}, "消息内容不能为空"),
    ("POST", "add_my_bot_default_message_button", {"name": "n"}, "所属消息ID不能为空"),
    ("POST", "add_my_bot_default_message_button",
     {"my_bot_default_message_id": 1, "name": "n", "button_style_type": "s"}, "按钮业务类型不能为空"),
    ("PUT", "update_my_bot_default_message_button",
     {"id": 1, "my_bot_default_message_id": 1, "name": "n", "button_style_type": "s"},
     "业务类型不能为空"),
    ("PUT", "update_my_bot_default_message_button", {"my_bot_default_message_id": 1}, "ID不能为空"),
    ("POST", "add_my_bot_default_message_button",
     {"my_bot_default_message_id": 1, "business": "b", "button_style_type": "s"}, "按钮名称不能为空"),
    ("POST", "add_my_bot_default_message_button",
     {"my_bot_default_message_id": 1, "name": "n", "business": "b"}, "按钮风格不能为空"),
    ("POST", "add_my_bot_command", {"content": "c"}, "指令不能为空"),
    ("POST", "add_my_bot_command", {"command": "c"}, "回复内容不能为空"),
    ("PUT", "update_my_bot_command", {"command": "c", "content": "c"}, "ID不能为空"),
    ("POST", "add_my_bot_command_button", {"name": "n"}, "所属指令id不能为空"),
    ("POST", "add_my_bot_command_button",
     {"my_bot_command_id": 1, "name": "n", "button_style_type": "s"}, "按钮业务类型不能为空"),
    ("PUT", "update_my_bot_command_button", {"my_bot_command_id": 1}, "指令id不能为空"),
    ("PUT", "update_my_bot_command_button",
     {"id": 1, "my_bot_command_id": 1, "name": "n", "button_style_type": "s"}, "按钮业务类型不能为空"),
    ("PUT", "update_my_bot_command_button", {"id": 1, "name": "n"}, "所属指令id不能为空"),
    ("DELETE", "delete_my_bot_default_message", {}, "ID不能为空"),
    ("DELETE", "delete_my_bot_default_message_button", {"id": 0}, "ID不能为空"),
    ("DELETE", "delete_my_bot_command", {"id": 0}, "ID不能为空"),
    ("DELETE", "delete_my_bot_command_button", {}, "id不能为空"),
    ("POST", "add_my_bot_user_own_api", {"url": "u", "methods": "GET"}, "触发指令不能为空"),
    ("POST", "add_my_bot_user_own_api", {"command": "c", "url": "u", "methods": "GET"},
     "匹配规则不能为空"),
    ("POST", "add_my_bot_user_own_api", {"command": "c", "matching_rule": "m", "methods": "GET"},
     "接口地址不能为空"),
    ("PUT", "update_my_bot_user_own_api", {"id": 1, "command": "c", "matching_rule": "m",
                                           "url": "u"}, "请求方式不能为空"),
    ("PUT", "update_my_bot_user_own_api", {"command": "c"}, "ID不能为空"),
    ("DELETE", "delete_my_bot_user_own_api", {}, "ID不能为空"),
    ("POST", "add_my_bot_user_own_api_button", {"name": "n"}, "所属接口id不能为空"),
    ("POST", "add_my_bot_user_own_api_button",
     {"my_bot_user_own_api_id": 1, "name": "n", "button_style_type": "s"}, "按钮业务类型不能为空"),
    ("PUT", "update_my_bot_user_own_api_button", {"id": 1, "name": "n"}, "所属接口ID不能为空"),
    ("PUT", "update_my_bot_user_own_api_button",
     {"id": 1, "my_bot_user_own_api_id": 1, "name": "n", "button_style_type": "s"},
     "业务类型不能为空"),
    ("PUT", "update_my_bot_user_own_api_button", {"my_bot_user_own_api_id": 1}, "ID不能为空"),
    ("DELETE", "delete_my_bot_user_own_api_button", {}, "ID不能为空"),
    ("PUT", "update_my_bot_user_own_api_form_item", {"first_param_name": "q"}, "所属接口ID不能为空"),
    ("POST", "add_my_bot_user_own_api_form_item_option", {"label": "l", "value": "v"},
     "所属接口参数ID不能为空"),
    ("POST", "add_my_bot_user_own_api_form_item_option",
     {"my_bot_user_own_api_form_item_id": 1, "value": "v"}, "选项名不能为空"),
    ("POST", "add_my_bot_user_own_api_form_item_option",
     {"my_bot_user_own_api_form_item_id": 1, "label": "l"}, "选项值不能为空"),
    ("PUT", "update_my_bot_user_own_api_form_item_option", {"id": 1, "label": "l", "value": "v"},
     "所属接口参数的预选项ID不能为空"),
    ("PUT", "update_my_bot_user_own_api_form_item_option",
     {"my_bot_user_own_api_form_item_option_id": 1, "label": "l"}, "选项值不能为空"),
    ("DELETE", "delete_my_bot_user_own_api_form_item_option", {"id": 0},
     "所属接口参数的预选项ID不能为空"),
]


@pytest.mark.parametrize("method, op, body, msg", VALIDATION,
                         ids=[f"{v[1]}-{v[3]}" for v in VALIDATION])
def test_validation_messages(admin, method, op, body, msg):
    assert admin.fails(method, op, json=body) == (42200, msg)
    # The same fields as a form: the query, and for POST and PUT the urlencoded body too.
    form = {k: str(v).lower() if isinstance(v, bool) else v for k, v in body.items()}
    assert admin.fails(method, op, params=form) == (42200, msg)
    if method != "DELETE":
        assert admin.fails(method, op, data=form) == (42200, msg)


def test_delete_takes_the_id_from_json_or_query_only(admin):
    command = new_command(admin)
    stored = admin.row("my_bot_commands", command)
    # A form body is no source of a DELETE's fields.
    assert admin.fails("DELETE", "delete_my_bot_command", data={"id": command}) == (
        42200, "ID不能为空")
    deleted = admin.ok("DELETE", "delete_my_bot_command", "删除成功", params={"id": command})
    assert deleted == {"id": command, "command": stored["command"], "content": "c", "remark": "",
                       "status": 1, "video_url": "", "buttons": None, "weight": 0}
    assert admin.row("my_bot_commands", command) is None
    assert admin.fails("DELETE", "delete_my_bot_command", params={"id": command}) == (
        40000, "找不到此指令")


NOT_FOUND = [
    ("PUT", "update_my_bot_default_message", {"id": 999999, "content": "c"}, "找不到此默认消息"),
    ("DELETE", "delete_my_bot_default_message", {"id": 999999}, "找不到此默认消息"),
    ("PUT", "update_my_bot_default_message_button",
     {"id": 999999, "my_bot_default_message_id": 1, **BUTTON}, "找不到此消息按钮"),
    ("DELETE", "delete_my_bot_default_message_button", {"id": 999999}, "找不到此消息按钮"),
    ("PUT", "update_my_bot_command", {"id": 999999, "command": "c", "content": "c"}, "找不到此指令"),
    ("PUT", "update_my_bot_command_button", {"id": 999999, "my_bot_command_id": 1, **BUTTON},
     "找不到此指令按钮"),
    ("DELETE", "delete_my_bot_command_button", {"id": 999999}, "找不到此指令按钮"),
    ("PUT", "update_my_bot_user_own_api", {"id": 999999, "command": "c", "matching_rule": "m",
                                           "url": "u", "methods": "GET"}, "找不到此接口"),
    ("DELETE", "delete_my_bot_user_own_api", {"id": 999999}, "找不到此接口"),
    ("PUT", "update_my_bot_user_own_api_button",
     {"id": 999999, "my_bot_user_own_api_id": 1, **BUTTON}, "找不到此接口按钮"),
    ("DELETE", "delete_my_bot_user_own_api_button", {"id": 999999}, "找不到此接口按钮"),
    ("PUT", "update_my_bot_user_own_api_form_item", {"my_bot_user_own_api_id": 999999},
     "找不到此接口"),
    ("PUT", "update_my_bot_user_own_api_form_item_option",
     {"my_bot_user_own_api_form_item_option_id": 999999, "label": "l", "value": "v"},
     "此预选项不存在"),
    ("DELETE", "delete_my_bot_user_own_api_form_item_option", {"id": 999999}, "找不到此预选项"),
]


@pytest.mark.parametrize("method, op, body, msg", NOT_FOUND, ids=[n[1] for n in NOT_FOUND])
def test_not_found(admin, method, op, body, msg):
    assert admin.fails(method, op, json=body) == (40000, msg)


LONG = "x" * 200  # longer than a VARCHAR(191) column takes


# A write the database refuses answers the member's prefix and the database's text.
WRITE_FAILURES = [
    ("POST", "add_my_bot_default_message_button",
     lambda a: {"my_bot_default_message_id": 1, **BUTTON, "name": LONG}, "默认消息按钮添加失败："),
    ("PUT", "update_my_bot_default_message_button",
     lambda a: {"id": a["dm_button"], "my_bot_default_message_id": 1, **BUTTON, "url": LONG},
     "默认消息按钮更新失败："),
    ("POST", "add_my_bot_command", lambda a: {"command": LONG, "content": "c"}, "指令添加失败："),
    ("PUT", "update_my_bot_command",
     lambda a: {"id": a["command"], "command": LONG, "content": "c"}, "指令更新失败："),
    ("POST", "add_my_bot_command_button",
     lambda a: {"my_bot_command_id": 1, **BUTTON, "fill_tip": LONG}, "指令按钮添加失败："),
    ("PUT", "update_my_bot_command_button",
     lambda a: {"id": a["command_button"], "my_bot_command_id": 1, **BUTTON, "name": LONG},
     "指令按钮更新失败："),
    ("POST", "add_my_bot_user_own_api",
     lambda a: {"command": "c-long", "matching_rule": "m", "url": LONG, "methods": "GET"},
     "自定义接口添加失败："),
    ("PUT", "update_my_bot_user_own_api",
     lambda a: {"id": a["api"], "command": "c", "matching_rule": "m", "url": "u",
                "methods": LONG}, "接口更新失败："),
    ("POST", "add_my_bot_user_own_api_button",
     lambda a: {"my_bot_user_own_api_id": 1, **BUTTON, "name": LONG}, "指令按钮添加失败："),
    ("PUT", "update_my_bot_user_own_api_button",
     lambda a: {"id": a["api_button"], "my_bot_user_own_api_id": 1, **BUTTON, "name": LONG},
     "接口按钮更新失败："),
    ("POST", "add_my_bot_user_own_api_form_item_option",
     lambda a: {"my_bot_user_own_api_form_item_id": 1, "label": LONG, "value": "v"},
     "参数预选项添加失败："),
    ("PUT", "update_my_bot_user_own_api_form_item_option",
     lambda a: {"my_bot_user_own_api_form_item_option_id": a["option"], "label": "l",
                "value": LONG}, "参数预选项更新失败："),
]


@pytest.fixture(scope="module")
def existing(admin):
    """One row of each kind to update."""
    api = new_api(admin)
    return {
        "dm_button": admin.ok("POST", "add_my_bot_default_message_button", "添加成功",
                              json={"my_bot_default_message_id": 1, **BUTTON})["id"],
        "command": new_command(admin),
        "command_button": admin.ok("POST", "add_my_bot_command_button", "添加成功",
                                   json={"my_bot_command_id": 1, **BUTTON})["id"],
        "api": api,
        "api_button": admin.ok("POST", "add_my_bot_user_own_api_button", "添加成功",
                               json={"my_bot_user_own_api_id": api, **BUTTON})["id"],
        "option": admin.ok("POST", "add_my_bot_user_own_api_form_item_option", "预选项添加成功",
                           json={"my_bot_user_own_api_form_item_id": 1, "label": unique("l"),
                                 "value": "v"})["id"],
    }


@pytest.mark.parametrize("method, op, body, prefix", WRITE_FAILURES,
                         ids=[f"{w[1]}" for w in WRITE_FAILURES])
def test_write_failures(admin, existing, method, op, body, prefix):
    code, msg = admin.fails(method, op, json=body(existing))
    assert code == 40000
    assert msg.startswith(prefix) and "Data too long" in msg, msg


# ---- default messages and commands ----

def test_update_writes_the_whole_row(admin):
    message = new_message(admin)
    admin.execute("UPDATE my_bot_default_messages SET nickname = '别名', is_bot_message = 0"
                  " WHERE id = %s", (message,))
    updated = admin.ok("PUT", "update_my_bot_default_message", "更新成功",
                       json={"id": message, "content": "c2"})
    expected = {"nickname": "机器人", "status": 0, "weight": 0, "content": "c2",
                "is_bot_message": False}
    assert subset(updated, expected) == expected
    assert subset(admin.row("my_bot_default_messages", message), expected) == expected

    command = new_command(admin)
    admin.execute("UPDATE my_bot_commands SET remark = 'r', video_url = 'https://v/1'"
                  " WHERE id = %s", (command,))
    updated = admin.ok("PUT", "update_my_bot_command", "更新成功",
                       json={"id": command, "command": unique("c"), "content": "c"})
    expected = {"status": 0, "remark": "r", "video_url": "https://v/1", "weight": 0}
    assert subset(updated, expected) == expected
    assert subset(admin.row("my_bot_commands", command), expected) == expected

    button = admin.ok("POST", "add_my_bot_command_button", "添加成功",
                      json={"my_bot_command_id": command, **BUTTON})["id"]
    admin.execute("UPDATE my_bot_command_buttons SET path = '/pages/a' WHERE id = %s", (button,))
    moved = admin.ok("PUT", "update_my_bot_command_button", "更新成功",
                     json={"id": button, "my_bot_command_id": command + 1000, "name": "n",
                           "business": "b", "button_style_type": "s"})
    expected = {"path": "/pages/a", "status": 0, "my_bot_command_id": command + 1000,
                "button_is_plain": False, "url": "", "weight": 0}
    assert subset(moved, expected) == expected
    assert subset(admin.row("my_bot_command_buttons", button), expected) == expected


def test_add_takes_column_defaults(admin):
    added = admin.ok("POST", "add_my_bot_default_message_button", "添加成功",
                     json={"my_bot_default_message_id": 999999, "name": "n", "business": "b",
                           "button_style_type": "s", "status": 0})
    assert (added["status"], added["weight"], added["my_bot_default_message_id"]) == (1, 0, 999999)
    # A default message added with is_bot_message false is a bot message all the same.
    message = admin.ok("POST", "add_my_bot_default_message", "添加成功",
                       data={"content": "form body", "weight": "7", "is_bot_message": "false"})
    assert (message["is_bot_message"], message["weight"], message["nickname"]) == (
        True, 7, "机器人")


@pytest.mark.parametrize("owners, insert, buttons, list_op, list_msg", [
    ("my_bot_default_messages",
     "INSERT INTO my_bot_default_messages (content, nickname, status, weight)"
     " VALUES ('o', 'n', %s, %s)", "my_bot_default_message_buttons",
     "get_my_bot_default_messages", "获取默认消息完成"),
    ("my_bot_commands",
     "INSERT INTO my_bot_commands (command, content, status, weight) VALUES (UUID(), 'o', %s, %s)",
     "my_bot_command_buttons", "get_my_bot_commands", "获取机器人指令完成"),
])
def test_listing_order_and_children(admin, owners, insert, buttons, list_op, list_msg):
    link = owners[:-1] + "_id"
    ids = [admin.execute(insert, (status, weight)) for weight, status in ((5, 1), (9, 0), (9, 2))]
    light, heavy = (admin.execute(f"INSERT INTO {buttons} ({link}, name, business, button_is_plain,"
                                  f" button_is_round, weight, status) VALUES (%s, 'a', 'b', 0, 0,"
                                  f" %s, %s)", (ids[0], weight, status))
                    for weight, status in ((1, 0), (7, 1)))
    listing = admin.ok("GET", list_op, list_msg)
    got = [o["id"] for o in listing if o["id"] in ids]
    assert got == [ids[2], ids[1], ids[0]]
    # Every row, whatever its status, by weight and then newest first.
    stored = admin.rows(f"SELECT id FROM {owners} ORDER BY weight DESC, id DESC")
    assert [o["id"] for o in listing] == [s["id"] for s in stored]
    assert [b["id"] for b in by_id(listing, ids[0])["buttons"]] == [heavy, light]
    assert by_id(listing, ids[1])["buttons"] == []
    if "displayCreatedAt" in listing[0]:
        assert {o["displayCreatedAt"] for o in listing} == {""}


def test_command_uniqueness(admin):
    taken = unique("taken")
    admin.execute("INSERT INTO my_bot_commands (command, content, status, weight)"
                  " VALUES (%s, 'c', 0, 0)", (taken,))
    assert admin.fails("POST", "add_my_bot_command", json={"command": taken, "content": "x"}) == (
        40000, "指令已存在，请更换指令名称")
    other = new_command(admin)
    renamed = admin.ok("PUT", "update_my_bot_command", "更新成功",
                       json={"id": other, "command": taken, "content": "x", "status": 1})
    assert renamed["command"] == taken
    assert len(admin.rows("SELECT id FROM my_bot_commands WHERE command = %s", (taken,))) == 2


def test_deleting_an_owner_leaves_its_buttons(admin):
    command = new_command(admin)
    button = admin.ok("POST", "add_my_bot_command_button", "添加成功",
                      json={"my_bot_command_id": command, **BUTTON})["id"]
    admin.ok("DELETE", "delete_my_bot_command", "删除成功", params={"id": command})
    assert admin.row("my_bot_command_buttons", button)["my_bot_command_id"] == command
    message = new_message(admin)
    button = admin.ok("POST", "add_my_bot_default_message_button", "添加成功",
                      json={"my_bot_default_message_id": message, **BUTTON})["id"]
    admin.ok("DELETE", "delete_my_bot_default_message", "删除成功", json={"id": message})
    assert admin.row("my_bot_default_message_buttons", button) is not None
