"""The end users' chat in a browser, against custom APIs answered by the mock remote."""

from content import add_api
from mock_remote import XSS_HTML

LONG_LABEL = "这是一个很长很长的按钮名称用来确认它在手机上会在气泡里换行而不会伸到气泡外面" * 2


def test_chat_session(installed, database, mock_remote, scenario):
    mock = mock_remote
    mock.answers["/api/1/api.php"] = {"text": "今天也要开心"}
    mock.answers["/rich"] = {
        "title": "水果清单", "cover": f"{mock.url}/img/cover.png",
        "gallery": [f"{mock.url}/img/g1.png", f"{mock.url}/img/g2.png"],
        "items": [{"name": "苹果", "price": 3.5}, {"name": "香蕉", "price": 2}],
    }
    mock.answers["/xss"] = {"html": XSS_HTML}
    mock.delays["/rich"] = 1.0  # long enough to see the notice while it runs
    add_api(database, command="水果", url=f"{mock.url}/rich", starting_execution="正在查询水果…",
            content="<strong>{{.title}}</strong>", image_url="{{.cover}}", images="{{.gallery}}",
            data="{{.items}}", first_key_value="名称：{{.items.Zelvar.name}}",
            second_key_value="价格：{{.items.Zelvar.price}}元",
            buttons=[{"name": "菜单", "business": "sendCommand", "command_content": "菜单",
                      "button_style_type": "success"},
                     {"name": "换个水果", "business": "fillContent", "fill_content": "查询 ",
                      "fill_tip": "在“查询”后写上水果名", "button_style_type": "warning"},
                     {"name": LONG_LABEL, "business": "sendCommand", "command_content": "菜单"}])
    mock.answers["/slow"] = {"text": "慢慢来"}
    mock.delays["/slow"] = 3.0  # a reply still running when the page reloads
    add_api(database, command="慢回复", url=f"{mock.url}/slow", content="{{.text}}")
    add_api(database, command="查询", matching_rule="ExactMatchWithParam", url=f"{mock.url}/echo?",
            content="你查的是{{.q}}，数量{{.n}}", submit_button_text="开始查询",
            slots=[{"param_name": "q", "placeholder": "水果名", "default_value": "苹果"},
                   {"param_name": "n", "placeholder": "数量", "options": [("一个", "1"), ("两个", "2")]}])
    add_api(database, command="翻译", matching_rule="SubstringMatching", url=f"{mock.url}/echo",
            content="原文：{{.text}}", slots=[{"param_name": "text"}])
    add_api(database, command="注入", url=f"{mock.url}/xss", content="{{.html}}")
    add_api(database, command="缺字段", url=f"{mock.url}/xss", content="{{.missing}}")

    out = scenario("chat", url=installed.url, mock=mock.url, longLabel=LONG_LABEL)
    print(out)

    calls = {c["path"]: c["query"] for c in mock.calls}
    assert calls["/echo"] == {"text": "请帮我翻译 good morning"}
    assert {"q": "香蕉", "n": "2"} in [c["query"] for c in mock.calls if c["path"] == "/echo"]
