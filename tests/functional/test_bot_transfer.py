"""Moving a bot: its content exported as one document from a deployment with content and
imported into another, by the binary's commands and by the back office's routes."""

import contextlib
import json
import os
import subprocess

import pytest

from admin_content import Admin
from bot_site import add_api, bot_site, run_api
from conftest import BINARY, Server, make_deployment
from installation import (SECRET_ENV, admin_token, envelope, execute, fresh_database, query,
                          start_installed)

MY_BOT = "/zv/api/admin/my_bot/"
USER = "/zv/api/user/my_bot/"
TABLES = ["my_bot_default_messages", "my_bot_default_message_buttons", "my_bot_commands",
          "my_bot_command_buttons", "my_bot_user_own_apis", "my_bot_user_own_api_buttons",
          "my_bot_user_own_api_form_items", "my_bot_user_own_api_form_item_options"]
API_KEY = "k3y9QpL2mX8vR4tW"
TOKEN = "tok-5d1c9e77a0"
WITHHELD = "__WITHHELD__"


def run_cli(server, *args):
    """Runs a command of the binary in the server's deployment folder."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("ZV_TEST")}
    env.update(SECRET_ENV)
    return subprocess.run([str(BINARY), *args], cwd=server.root, env=env, capture_output=True,
                          text=True, timeout=60)


def snapshot(database):
    """Every row of the bot's tables."""
    return {t: query(database, f"SELECT * FROM `{t}` ORDER BY id") for t in TABLES}


def add_content(database, mock_url):
    """Commands, a greeting and custom APIs beyond the seeded ones, including values that equal
    no column default (a disabled command, a greeting that is not the bot's)."""
    cmd = execute(database, "INSERT INTO my_bot_commands (command, content, remark, status, "
                  "video_url, weight) VALUES ('价格表', '<b>价格</b>：十元', '备注', 1, '', 5)")
    for name, business, content, url, status in [
            ("回菜单", "sendCommand", "菜单", "", 1), ("官网", "openUrl", "", "https://example.org/",
                                                    1), ("停用按钮", "sendCommand", "天气", "", 0)]:
        execute(database, "INSERT INTO my_bot_command_buttons (my_bot_command_id, name, "
                "command_content, url, business, button_style_type, button_is_plain, "
                "button_is_round, status, weight) VALUES (%s,%s,%s,%s,%s,'primary',1,0,%s,0)",
                (cmd, name, content, url, business, status))
    execute(database, "INSERT INTO my_bot_commands (command, content, status, weight) "
            "VALUES ('旧指令', '不再使用', 0, 0)")
    msg = execute(database, "INSERT INTO my_bot_default_messages (content, is_bot_message, "
                  "nickname, status, weight) VALUES ('欢迎光临', 0, '店主', 1, 3)")
    execute(database, "INSERT INTO my_bot_default_message_buttons (my_bot_default_message_id, "
            "name, command_content, business, button_is_plain, button_is_round, status, weight) "
            "VALUES (%s, '看价格', '价格表', 'sendCommand', 0, 1, 1, 2)", (msg,))
    add_api(database, f"{mock_url}/weather?appkey={API_KEY}&lang=zh", "ExactMatchWithParam",
            command="天气", authorization_name="X-Token", token=TOKEN, content="{{.text}}",
            buttons=[{"name": "再查", "command_content": "天气"}],
            form_items=[{"param_index": 1, "param_name": "city", "placeholder": "城市",
                         "options": [{"label": "北京", "value": "beijing", "weight": 2},
                                     {"label": "上海", "value": "shanghai", "weight": 1}]}])
    add_api(database, f"{mock_url}/joke", command="笑话", content="{{.text}}")


@contextlib.contextmanager
def second_site(parent, mysql_port, redis_port, mock):
    """Another installed deployment with its own database, seeded as the first one is."""
    with fresh_database(mysql_port) as database:
        server = Server(make_deployment(parent / "deploy2"))
        try:
            start_installed(server, database, redis_port, env={
                "ZV_PUBLIC_URL": mock.url, "ZV_QUOTE_SERVICE_URL": mock.url})
            yield server, database
        finally:
            server.stop()


@pytest.fixture(scope="module")
def sites(tmp_path_factory, mysql_port, redis_port):
    parent = tmp_path_factory.mktemp("transfer")
    with bot_site(parent, mysql_port, redis_port) as (source, source_db, mock):
        add_content(source_db, mock.url)
        mock.set("/weather", {"text": "晴"})
        mock.set("/joke", {"text": "一个笑话"})
        with second_site(parent, mysql_port, redis_port, mock) as (target, target_db):
            yield {"source": Admin(source, source_db, admin_token(source)),
                   "target": Admin(target, target_db, admin_token(target)), "mock": mock}


def chat_view(server):
    """What the chat reads, without row ids."""
    def strip(value):
        if isinstance(value, list):
            return [strip(v) for v in value]
        if isinstance(value, dict):
            return {k: strip(v) for k, v in value.items()
                    if k not in ("id", "created_at", "updated_at", "displayCreatedAt",
                                 "displayUpdatedAt") and not k.endswith("_id")}
        return value
    return {op: strip(envelope(server.get(USER + op))["data"])
            for op in ("get_my_bot_commands", "get_my_bot_default_messages",
                       "get_my_bot_user_own_apis")}


def api_id(server, command):
    apis = envelope(server.get(USER + "get_my_bot_user_own_apis"))["data"]
    (found,) = [a["id"] for a in apis if a["command"] == command]
    return found


def test_the_imported_bot_answers_as_the_exported_one(sites, tmp_path):
    source, target, mock = sites["source"], sites["target"], sites["mock"]
    exported = run_cli(source.server, "export-bot", "--with-secrets", str(tmp_path / "bot.json"))
    assert exported.returncode == 0, exported.stderr
    document = json.loads((tmp_path / "bot.json").read_text())
    assert (document["format"], document["version"], document["secrets"]) == (
        "vo-ded-ide/bot", 1, "included")
    assert "id" not in json.dumps(document["commands"][0]).split('"')  # no database ids

    before = snapshot(target.database)
    dry = run_cli(target.server, "import-bot", str(tmp_path / "bot.json"), "--dry-run")
    assert dry.returncode == 0, dry.stderr
    assert "dry run: nothing changed" in dry.stdout and "add    command         价格表" in dry.stdout
    assert snapshot(target.database) == before

    applied = run_cli(target.server, "import-bot", str(tmp_path / "bot.json"))
    assert applied.returncode == 0, applied.stderr
    assert "added 5, changed 0, same 7, kept 0, deleted 0" in applied.stdout, applied.stdout

    # The chat of the target answers as the source's: same commands, greetings and APIs ...
    assert chat_view(target.server) == chat_view(source.server)
    # ... and the same custom API calls, with the key in the address and the token header.
    for server in (source.server, target.server):
        body = run_api(server, api_id(server, "天气"), first_param="beijing")
        assert (body["code"], body["data"]["content"]) == (200, "晴"), body
        call = mock.last("/weather")
        assert call["target"] == f"/weather?appkey={API_KEY}&lang=zh&city=beijing"
        assert ("X-Token", TOKEN) in call["headers"]
    # The whole content, disabled rows included, is the same document again.
    again = run_cli(target.server, "export-bot", "--with-secrets")
    assert again.returncode == 0, again.stderr
    assert json.loads(again.stdout) == document

    # Importing it once more changes nothing.
    before = snapshot(target.database)
    plan = target.ok("POST", "import_bot", "导入完成", json={"document": again.stdout})
    assert (plan["applied"], plan["added"], plan["changed"], plan["same"]) == (True, 0, 0, 12)
    assert snapshot(target.database) == before


def test_secrets_leave_only_when_asked(sites, tmp_path):
    source, target = sites["source"], sites["target"]
    withheld = source.ok("GET", "export_bot", "导出完成")
    text = json.dumps(withheld, ensure_ascii=False)
    assert withheld["secrets"] == "withheld"
    assert API_KEY not in text and TOKEN not in text
    (weather,) = [a for a in withheld["custom_apis"] if a["command"] == "天气"]
    assert weather["token"] == WITHHELD
    assert weather["url"].endswith(f"/weather?appkey={WITHHELD}&lang=zh")
    included = source.ok("GET", "export_bot", "导出完成", params={"with_secrets": "true"})
    (weather,) = [a for a in included["custom_apis"] if a["command"] == "天气"]
    assert (weather["token"], weather["url"].split("?")[1]) == (TOKEN, f"appkey={API_KEY}&lang=zh")

    # Back where it came from, the stored secrets stand in for the markers: nothing changes.
    before = snapshot(source.database)
    plan = source.ok("POST", "import_bot", "导入完成", json={"document": json.dumps(withheld)})
    assert (plan["added"], plan["changed"], plan["need_secret"]) == (0, 0, 0), plan
    assert snapshot(source.database) == before

    # Where the API is new, it is added disabled, without a token, and said to need its secret.
    withheld["custom_apis"] = [dict(weather, command="天气二", token=WITHHELD,
                                    url=weather["url"].replace(API_KEY, WITHHELD))]
    withheld["commands"], withheld["default_messages"] = [], []
    plan = target.ok("POST", "import_bot", "导入完成", json={"document": json.dumps(withheld)})
    (item,) = [i for i in plan["items"] if i["key"] == "天气二"]
    assert (item["action"], item["needs_secret"], plan["need_secret"]) == ("add", True, 1)
    (row,) = target.rows("SELECT status, token, url FROM my_bot_user_own_apis WHERE command = "
                         "'天气二'")
    assert (row["status"], row["token"]) == (0, "")
    assert WITHHELD in row["url"]


BASE = {
    "format": "vo-ded-ide/bot", "version": 1, "secrets": "included", "default_messages": [],
    "commands": [{"command": "甲", "content": "甲的回复",
                  "buttons": [{"name": "再来", "business": "sendCommand", "command_content": "甲"}]}],
    "custom_apis": [{"command": "丙", "matching_rule": "ExactMatchWithParam",
                     "url": "http://127.0.0.1:9/c", "form_items": [{"param_index": 1,
                                                                   "param_name": "q"}]}],
}


def changed(edit):
    doc = json.loads(json.dumps(BASE))
    edit(doc)
    return json.dumps(doc, ensure_ascii=False)


def put(path, value):
    """An edit that sets doc[path...] = value."""
    def edit(doc):
        node = doc
        for key in path[:-1]:
            node = node[key]
        node[path[-1]] = value
    return edit


REFUSED = [
    ("not JSON", '{"format": ', "the document is not JSON"),
    ("not an object", "[1, 2]", "the document is not a JSON object"),
    ("another format", changed(put(["format"], "other")), 'not a bot document: "format"'),
    ("newer version", changed(put(["version"], 2)), "version 2 is not supported"),
    ("list missing", changed(lambda d: d.pop("commands")), 'the document has no "commands" list'),
    ("unknown field", changed(put(["extra"], 1)), 'the document has an unknown field "extra"'),
    ("unknown item field", changed(put(["commands", 0, "colour"], "red")),
     'commands[0] has an unknown field "colour"'),
    ("wrong type", changed(put(["commands", 0, "weight"], "heavy")),
     "commands[0]: a field of the wrong type"),
    ("text too long", changed(put(["commands", 0, "command"], "长" * 192)),
     "commands[0].command is longer than 191 characters"),
    ("empty key", changed(put(["commands", 0, "command"], "")), "commands[0].command is empty"),
    ("repeated key", changed(lambda d: d["commands"].append(dict(d["commands"][0]))),
     'commands[1].command "甲" repeats commands[0]'),
    ("too many buttons", changed(put(["commands", 0, "buttons"], [{"name": "x"}] * 51)),
     "commands[0].buttons has 51 entries (at most 50)"),
    ("slot out of range", changed(put(["custom_apis", 0, "form_items", 0, "param_index"], 7)),
     "custom_apis[0].form_items[0].param_index 7 is not 1 to 6"),
    ("dangling button", changed(put(["commands", 0, "buttons", 0, "command_content"], "无此指令")),
     'command "甲": button "再来" sends "无此指令", which no command or custom API answers'),
    ("too deep", changed(put(["commands", 0, "remark"], [[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]])),
     "the document nests deeper than 16 levels"),
    ("oversized", changed(put(["commands", 0, "content"], "x" * (4 << 20))),
     "more than the 4194304 bytes allowed"),
]


def test_the_base_document_is_accepted(sites):
    plan = sites["target"].ok("POST", "import_bot", "导入完成",
                              json={"document": json.dumps(BASE), "dry_run": True})
    assert (plan["dry_run"], plan["applied"], plan["added"]) == (True, False, 2), plan


@pytest.mark.parametrize("text,message", [c[1:] for c in REFUSED], ids=[c[0] for c in REFUSED])
def test_a_faulty_document_is_refused_and_changes_nothing(sites, tmp_path, text, message):
    target = sites["target"]
    before = snapshot(target.database)
    code, msg = target.fails("POST", "import_bot", json={"document": text})
    assert code == 40000 and msg.startswith("导入失败：") and message in msg, msg
    (tmp_path / "doc.json").write_text(text)
    cli = run_cli(target.server, "import-bot", str(tmp_path / "doc.json"))
    assert cli.returncode == 65 and message in cli.stderr and "nothing changed" in cli.stderr, cli
    assert snapshot(target.database) == before


def test_rows_the_document_lacks_are_deleted_only_when_asked(sites, tmp_path):
    target = sites["target"]
    path = tmp_path / "base.json"
    path.write_text(json.dumps(BASE))
    before = snapshot(target.database)
    dry = run_cli(target.server, "import-bot", str(path), "--dry-run", "--delete-missing")
    assert dry.returncode == 0, dry.stderr
    assert "delete command         菜单" in dry.stdout and "dry run: nothing changed" in dry.stdout
    assert snapshot(target.database) == before
    plan = target.ok("POST", "import_bot", "导入完成",
                     json={"document": json.dumps(BASE), "delete_missing": True})
    assert plan["deleted"] > 0 and plan["kept"] == 0, plan
    assert [r["command"] for r in target.rows("SELECT command FROM my_bot_commands")] == ["甲"]
    assert target.rows("SELECT count(*) AS n FROM my_bot_command_buttons "
                       "WHERE my_bot_command_id NOT IN (SELECT id FROM my_bot_commands)")[0]["n"] == 0
    assert target.rows("SELECT count(*) AS n FROM my_bot_user_own_api_form_item_options WHERE "
                       "my_bot_user_own_api_form_item_id NOT IN "
                       "(SELECT id FROM my_bot_user_own_api_form_items)")[0]["n"] == 0


@pytest.mark.parametrize("args,status,said", [
    (["import-bot"], 64, "usage: vo-ded-ide"),
    (["import-bot", "bot.json", "--force"], 64, "usage: vo-ded-ide"),
    (["export-bot", "a.json", "b.json"], 64, "usage: vo-ded-ide"),
    (["frobnicate"], 64, "usage: vo-ded-ide"),
    (["import-bot", "missing.json"], 66, "cannot read missing.json"),
    (["export-bot", "no/such/folder/bot.json"], 73, "cannot write no/such/folder/bot.json"),
])
def test_command_exit_statuses(sites, args, status, said):
    done = run_cli(sites["source"].server, *args)
    assert (done.returncode, said in done.stderr) == (status, True), done


def test_commands_without_a_database_section_stop_with_the_configuration_status(tmp_path):
    server = Server(make_deployment(tmp_path / "bare"))
    server.write_config({"zv_app": {"port": 1}})
    done = run_cli(server, "export-bot")
    assert done.returncode == 78 and "no complete database section" in done.stderr, done
    assert done.stdout == ""
