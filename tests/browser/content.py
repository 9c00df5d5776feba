"""Bot content written straight into the test database, as an administrator would leave it."""

from installation import execute

BUTTON = {"name": "", "business": "sendCommand", "command_content": "", "fill_content": "",
          "fill_tip": "", "url": "", "button_style_type": "primary", "button_is_plain": 0,
          "button_is_round": 0, "status": 1, "weight": 0}
API = {"command": "", "matching_rule": "ExactMatch", "url": "", "desc": "接口说明",
       "submit_button_text": "提交", "starting_execution": "", "methods": "GET",
       "json_response": "Zelvar", "require_price": 0, "price": 0, "authorization_name": "",
       "token": "", "content": "", "image_url": "", "images": "", "video_url": "",
       "audio_url": "", "data": "", "status": 1}
SLOTS = ["first_param", "second_param", "third_param", "fourth_param", "fifth_param",
         "sixth_param"]


def insert(database, table, row):
    columns = ", ".join(f"`{k}`" for k in row)
    marks = ", ".join(["%s"] * len(row))
    return execute(database, f"INSERT INTO `{table}` ({columns}) VALUES ({marks})",
                   list(row.values()))


def add_api(database, buttons=(), slots=(), **fields):
    """A custom API with its buttons and six slots; `slots` fills the first ones:
    dicts with param_name, placeholder, default_value and options [(label, value), ...]."""
    api_id = insert(database, "my_bot_user_own_apis", {**API, **fields})
    for weight, button in enumerate(reversed(buttons)):
        insert(database, "my_bot_user_own_api_buttons",
               {**BUTTON, "weight": weight, **button, "my_bot_user_own_api_id": api_id})
    for index, name in enumerate(SLOTS, start=1):
        slot = slots[index - 1] if index <= len(slots) else {}
        item_id = insert(database, "my_bot_user_own_api_form_items", {
            "my_bot_user_own_api_id": api_id, "placeholder": slot.get("placeholder", ""),
            "default_value": slot.get("default_value", ""),
            "param_name": slot.get("param_name", ""), "param_index": index,
            "param_index_name": name, "type": 1, "status": 1, "weight": 0})
        for weight, (label, value) in enumerate(reversed(slot.get("options", []))):
            insert(database, "my_bot_user_own_api_form_item_options", {
                "my_bot_user_own_api_form_item_id": item_id, "label": label, "value": value,
                "weight": weight, "status": 1})
    return api_id
