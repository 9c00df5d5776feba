"""The back office in a browser: content administration seen in the chat, a custom API with its
slots, preview and live test against the mock, the avatar, the site title, token renewal and
an expired session; input kept across partial reloads, unsaved changes, checks in the page."""

from conftest import mock_env, png
from installation import ADMIN_PASSWORD, execute, query, restart


def test_back_office(installed, database, mock_remote, scenario, tmp_path):
    mock = mock_remote
    mock.answers["/weather"] = lambda q: {"city": q.get("city", ""), "weather": "多云", "temp": 18}
    # A token is renewed by the first request more than 6 seconds after its issue (a token
    # renewed in the second it was issued would come back unchanged); a replaced token is
    # refused 3 seconds after its replacement.
    execute(database, "UPDATE jwts SET jwt_ttl = 300, refresh_grace_period = 294, "
                      "jwt_blacklist_grace_period = 3")
    restart(installed, env=mock_env(mock))
    avatar = tmp_path / "avatar.png"
    avatar.write_bytes(png(64, 64, (200, 80, 40)))

    scenario("admin", url=installed.url, mock=mock.url, password=ADMIN_PASSWORD,
             avatar=str(avatar), timeout=600)

    assert query(database, "SELECT COUNT(*) FROM my_bot_commands WHERE command = %s",
                 ("天气预报",))[0][0] == 0
    assert query(database, "SELECT f.param_name, f.default_value FROM my_bot_user_own_api_form_items f "
                           "JOIN my_bot_user_own_apis a ON a.id = f.my_bot_user_own_api_id "
                           "WHERE a.command = %s AND f.param_index = 1", ("查天气",)) == (("city", "北京"),)
    assert query(database, "SELECT title FROM setting_of_sites ORDER BY id LIMIT 1")[0][0] == "测试站点"
    (path,) = query(database, "SELECT avatar_url FROM admin_profiles WHERE admin_id = 1")[0]
    assert (installed.root / "storage" / "app" / path.removeprefix("storage/")).is_file(), path
    assert [c["query"] for c in mock.calls if c["path"] == "/weather"] == [{"city": "上海"}]
    assert query(database, "SELECT label, `value` FROM my_bot_user_own_api_form_item_options") == (
        ("上海", "上海"),)


def test_input_is_never_lost(installed, database, mock_remote, scenario):
    scenario("admin-input", url=installed.url, mock=mock_remote.url, password=ADMIN_PASSWORD)

    (content, buttons) = query(database, "SELECT a.content, COUNT(b.id) FROM my_bot_user_own_apis a "
                                         "LEFT JOIN my_bot_user_own_api_buttons b "
                                         "ON b.my_bot_user_own_api_id = a.id "
                                         "WHERE a.command = %s GROUP BY a.id", ("留住输入",))[0]
    assert (content, buttons) == ("", 0), "the unsaved template never reached the server"
    assert query(database, "SELECT email FROM admins WHERE id = 1")[0][0] == "admin@example.com"
    assert query(database, "SELECT nickname FROM admin_profiles WHERE admin_id = 1")[0][0] != "还没保存的昵称"
