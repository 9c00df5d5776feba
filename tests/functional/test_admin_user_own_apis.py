"""The back office's custom APIs: their six parameter slots, the update rules of an API, the slot
update and the preset options."""

import itertools

import pytest

from admin_content import admin_fixture, by_id, subset

admin = admin_fixture("admin")

ORDINALS = ["first", "second", "third", "fourth", "fifth", "sixth"]
KEY_VALUES = [f"{o}_key_value" for o in ORDINALS]
SLOTS = "my_bot_user_own_api_form_items"
_names = itertools.count(1)


def unique(prefix="api"):
    return f"{prefix}-{next(_names)}"


def slots_of(admin, api):
    return admin.rows(f"SELECT * FROM {SLOTS} WHERE my_bot_user_own_api_id = %s ORDER BY id",
                      (api,))


def api_body(api_id=None, **fields):
    body = {"command": unique(), "matching_rule": "ExactMatch", "url": "https://example.com/x",
            "methods": "GET", **fields}
    return body if api_id is None else {"id": api_id, **body}


def fresh_slot(index):
    return {"param_index": index, "param_index_name": f"{ORDINALS[index - 1]}_param", "type": 1,
            "status": 1, "weight": 0, "param_name": "", "placeholder": "", "default_value": ""}


def test_a_new_api_gets_six_slots(admin):
    added = admin.add_api(unique(), desc="", json_response="", submit_button_text="")
    assert (added["status"], added["buttons"], added["form_items"]) == (1, None, None)
    assert (added["desc"], added["submit_button_text"], added["json_response"]) == (
        "管理员没有填写此接口的描述信息哦", "提交", "Zelvar")
    stored = slots_of(admin, added["id"])
    expected = [fresh_slot(i) for i in range(1, 7)]
    assert [subset(s, expected[0]) for s in stored] == expected
    listed = by_id(admin.apis(), added["id"])
    assert [subset(s, expected[0]) for s in listed["form_items"]] == expected
    assert all(s["options"] == [] and s["displayCreatedAt"] == "" for s in listed["form_items"])
    assert listed["buttons"] == []


def test_an_api_without_slots_gets_them_from_the_listing(admin):
    bare = admin.execute("INSERT INTO my_bot_user_own_apis (command, matching_rule, url, `desc`,"
                         " submit_button_text, methods, json_response, require_price, price,"
                         " status) VALUES (%s, 'ExactMatch', 'u', 'd', 's', 'GET', 'Z', 0, 0, 0)",
                         (unique(),))
    emptied = admin.add_api(unique())["id"]
    admin.execute(f"DELETE FROM {SLOTS} WHERE my_bot_user_own_api_id = %s", (emptied,))

    first = admin.apis()
    # The answer is the list as read: no slots yet, though they are stored now.
    for api in (bare, emptied):
        assert by_id(first, api)["form_items"] == []
        assert [s["param_index"] for s in slots_of(admin, api)] == [1, 2, 3, 4, 5, 6]
    second = admin.apis()
    for api in (bare, emptied):
        assert [s["param_index"] for s in by_id(second, api)["form_items"]] == [1, 2, 3, 4, 5, 6]
    # Listed whatever their status, newest first.
    assert by_id(second, bare)["status"] == 0
    ids = [a["id"] for a in second]
    assert ids == sorted(ids, reverse=True)
    assert len(slots_of(admin, bare)) == 6  # a third listing adds none


def test_command_must_be_new_on_add_only(admin):
    taken = admin.add_api(unique())["command"]
    other = admin.add_api(unique())["id"]
    assert admin.fails("POST", "add_my_bot_user_own_api", json=api_body(command=taken)) == (
        40000, "指令已存在，请更换指令名称")
    renamed = admin.ok("PUT", "update_my_bot_user_own_api", "更新成功",
                       json=api_body(other, command=taken))
    assert renamed["command"] == taken


@pytest.mark.parametrize("require_price, price, on_add, on_update", [
    (False, 50, 50, 0),
    (True, 70, 70, 70),
    (False, 0, 0, 0),
])
def test_price_rule(admin, require_price, price, on_add, on_update):
    fields = {"require_price": require_price, "price": price}
    added = admin.ok("POST", "add_my_bot_user_own_api", "添加成功", json=api_body(**fields))
    assert added["price"] == on_add
    assert admin.row("my_bot_user_own_apis", added["id"])["price"] == on_add
    updated = admin.ok("PUT", "update_my_bot_user_own_api", "更新成功",
                       json=api_body(added["id"], **fields))
    assert (updated["price"], updated["require_price"]) == (on_update, require_price)
    assert admin.row("my_bot_user_own_apis", added["id"])["price"] == on_update


@pytest.mark.parametrize("given, kept", [
    (["a", "", "c", "d", "e", "f"], ["a", "", "", "", "", ""]),
    (["", "b", "c", "d", "e", "f"], ["", "", "", "", "", ""]),
    (["a", "b", "c", "d", "", "f"], ["a", "b", "c", "d", "", ""]),
    (["a", "b", "c", "d", "e", "f"], ["a", "b", "c", "d", "e", "f"]),
])
def test_key_values_are_kept_as_a_run_on_update(admin, given, kept):
    values = dict(zip(KEY_VALUES, given))
    added = admin.ok("POST", "add_my_bot_user_own_api", "添加成功", json=api_body(**values))
    assert subset(admin.row("my_bot_user_own_apis", added["id"]), values) == values
    updated = admin.ok("PUT", "update_my_bot_user_own_api", "更新成功",
                       json=api_body(added["id"], **values))
    assert [updated[k] for k in KEY_VALUES] == kept
    stored = admin.row("my_bot_user_own_apis", added["id"])
    assert [stored[k] for k in KEY_VALUES] == kept


def test_update_writes_the_whole_row_but_require_query_param(admin):
    added = admin.add_api(unique(), content="{{.text}}", images="{{.imgs}}", token="secret-1")
    admin.execute("UPDATE my_bot_user_own_apis SET require_query_param = 1 WHERE id = %s",
                  (added["id"],))
    # The fields that are accepted and not used change nothing and are not refused.
    ignored = {"first_query_param_length": 3, "second_query_param_length": 4,
               "first_query_param_name": "q", "second_query_param_name": "r",
               "third_query_param_name": "s"}
    updated = admin.ok("PUT", "update_my_bot_user_own_api", "更新成功",
                       json=api_body(added["id"], image_url="{{.img}}", **ignored))
    expected = {"require_query_param": True, "status": 0, "content": "", "images": "",
                "image_url": "{{.img}}", "token": "", "desc": "", "created_at": added["created_at"]}
    assert subset(updated, expected) == expected
    assert subset(admin.row("my_bot_user_own_apis", added["id"]), expected) == expected
    assert not set(ignored) & set(updated)
    assert (updated["buttons"], updated["form_items"]) == (None, None)


def slot_update(api, groups):
    """The slot update's body from (name, placeholder, default value, type) per slot."""
    body = {"my_bot_user_own_api_id": api}
    for ordinal, group in zip(ORDINALS, groups):
        for key, value in zip(("name", "placeholder", "default_value", "type"), group):
            if value is not None:
                body[f"{ordinal}_param_{key}"] = value
    return body


def test_slot_update(admin):
    api = admin.add_api(unique())["id"]
    first_slot = slots_of(admin, api)[0]["id"]
    labels = [unique("label") for _ in range(3)]
    for weight, label in zip((1, 7, 3), labels):
        option = admin.ok("POST", "add_my_bot_user_own_api_form_item_option", "预选项添加成功",
                          json={"my_bot_user_own_api_form_item_id": first_slot, "label": label,
                                "value": "v"})
        admin.execute("UPDATE my_bot_user_own_api_form_item_options SET weight = %s"
                      " WHERE id = %s", (weight, option["id"]))
    stray = admin.execute(f"INSERT INTO {SLOTS} (my_bot_user_own_api_id, param_name, param_index,"
                          " type, status, weight) VALUES (%s, 'keep', 9, 1, 1, 0)", (api,))

    groups = [("q", "请输入", "1", 2), ("", "p2", "d2", 3), ("name3", "p3", "d3", 4),
              ("name4", None, None, None), (None, None, None, None), ("name6", "p6", "d6", 1)]
    answer = admin.ok("PUT", "update_my_bot_user_own_api_form_item", "参数更新成功",
                      json=slot_update(api, groups))
    expected = [
        {"param_index": 1, "param_name": "q", "placeholder": "请输入", "default_value": "1",
         "type": 2},
        {"param_index": 2, "param_name": "", "placeholder": "p2", "default_value": "d2",
         "type": 3},
        {"param_index": 3, "param_name": "", "placeholder": "p3", "default_value": "d3",
         "type": 4},
        {"param_index": 4, "param_name": "", "placeholder": "", "default_value": "", "type": 0},
        {"param_index": 5, "param_name": "", "placeholder": "", "default_value": "", "type": 0},
        {"param_index": 6, "param_name": "", "placeholder": "p6", "default_value": "d6",
         "type": 1},
    ]
    stored = {s["id"]: s for s in slots_of(admin, api)}
    assert subset(stored[stray], {"param_name": "keep", "param_index": 9}) == {
        "param_name": "keep", "param_index": 9}
    assert [subset(s, expected[0]) for s in answer["form_items"] if s["id"] != stray] == expected
    assert [subset(s, expected[0]) for i, s in stored.items() if i != stray] == expected
    assert answer["id"] == api and answer["buttons"] is None
    options = by_id(answer["form_items"], first_slot)["options"]
    assert [o["label"] for o in options] == [labels[1], labels[2], labels[0]]
    saved = by_id(answer["form_items"], first_slot)
    assert saved["updated_at"] == stored[first_slot]["updated_at"]


def test_slot_update_of_an_api_without_slots_writes_nothing(admin):
    api = admin.add_api(unique())["id"]
    admin.execute(f"DELETE FROM {SLOTS} WHERE my_bot_user_own_api_id = %s", (api,))
    answer = admin.ok("PUT", "update_my_bot_user_own_api_form_item", "参数更新成功",
                      json=slot_update(api, [("a", "b", "c", 1)]))
    assert answer["form_items"] == [] and len(slots_of(admin, api)) == 0


@pytest.mark.parametrize("groups, failing, names", [
    ([("x" * 200, "", "", 1)], "接口第一个参数更新失败：", ["", "", "", "", "", ""]),
    ([("a", "", "", 1), ("b", "", "", 1), ("c", "x" * 200, "", 1)], "接口第三个参数更新失败：",
     ["a", "b", "", "", "", ""]),
    ([("a", "", "", 1)] * 5 + [("f", "", "x" * 200, 1)], "接口第六个参数更新失败：",
     ["a", "a", "a", "a", "a", ""]),
])
def test_slot_saves_stop_at_the_first_failure(admin, groups, failing, names):
    api = admin.add_api(unique())["id"]
    code, msg = admin.fails("PUT", "update_my_bot_user_own_api_form_item",
                            json=slot_update(api, groups))
    assert code == 40000 and msg.startswith(failing + "Error 1406"), msg
    # Slots saved before the failing one stay saved; the later ones are untouched.
    assert [s["param_name"] for s in slots_of(admin, api)] == names


def test_option_labels_are_unique_on_add_only(admin):
    apis = [admin.add_api(unique())["id"] for _ in range(2)]
    slot_a, slot_b = (slots_of(admin, a)[i]["id"] for a, i in zip(apis, (0, 4)))
    label = unique("label")
    first = admin.ok("POST", "add_my_bot_user_own_api_form_item_option", "预选项添加成功",
                     json={"my_bot_user_own_api_form_item_id": slot_a, "label": label,
                           "value": "1"})
    assert (first["weight"], first["status"]) == (0, 1)
    assert admin.fails("POST", "add_my_bot_user_own_api_form_item_option",
                       json={"my_bot_user_own_api_form_item_id": slot_b, "label": label,
                             "value": "2"}) == (40000, "标签名已存在，请更换")
    second = admin.ok("POST", "add_my_bot_user_own_api_form_item_option", "预选项添加成功",
                      json={"my_bot_user_own_api_form_item_id": slot_b, "label": unique("label"),
                            "value": "2"})
    updated = admin.ok("PUT", "update_my_bot_user_own_api_form_item_option", "预选项更新成功",
                       json={"my_bot_user_own_api_form_item_option_id": second["id"],
                             "label": label, "value": "3", "status": 1, "weight": 2})
    expected = {"label": label, "value": "3", "status": 1, "weight": 2,
                "my_bot_user_own_api_form_item_id": slot_b}
    assert subset(updated, expected) == expected
    assert subset(admin.row("my_bot_user_own_api_form_item_options", second["id"]), expected) \
        == expected
    # An option on a slot that does not exist is stored all the same.
    assert admin.ok("POST", "add_my_bot_user_own_api_form_item_option", "预选项添加成功",
                    json={"my_bot_user_own_api_form_item_id": 999999, "label": unique("label"),
                          "value": "v"})["my_bot_user_own_api_form_item_id"] == 999999


def test_deleting_an_api_leaves_its_parts(admin):
    api = admin.add_api(unique())["id"]
    slot = slots_of(admin, api)[0]["id"]
    button = admin.ok("POST", "add_my_bot_user_own_api_button", "添加成功",
                      json={"my_bot_user_own_api_id": api, "name": "n", "business": "b",
                            "button_style_type": "s"})["id"]
    option = admin.ok("POST", "add_my_bot_user_own_api_form_item_option", "预选项添加成功",
                      json={"my_bot_user_own_api_form_item_id": slot, "label": unique("label"),
                            "value": "v"})["id"]
    deleted = admin.ok("DELETE", "delete_my_bot_user_own_api", "删除成功", params={"id": api})
    assert deleted["id"] == api and deleted["form_items"] is None
    assert admin.row("my_bot_user_own_apis", api) is None
    assert admin.row("my_bot_user_own_api_buttons", button) is not None
    assert len(slots_of(admin, api)) == 6
    assert admin.row("my_bot_user_own_api_form_item_options", option) is not None
    assert admin.ok("DELETE", "delete_my_bot_user_own_api_form_item_option", "预选项删除成功",
                    params={"id": option})["id"] == option
    assert admin.row("my_bot_user_own_api_form_item_options", option) is None
