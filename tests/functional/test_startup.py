"""Start order, listen port, config.yaml reading and the application log's lines."""

import re
import socket
import time

import pytest

from conftest import Server, free_port, make_deployment, wait_listening

TS = re.compile(r"^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\]$")
CALLER = re.compile(r"^[A-Za-z0-9_.-]+/[A-Za-z0-9_.-]+\.cpp:\d+$")

NOT_FOUND = "接口地址或资源文件不存在(404)"
INCOMPLETE = ("检测到配置文件，但数据库配置不完整，请访问http://授权域名/install页面安装，"
              "或修改main文件同级目录的config.yaml文件的配置")
NO_FILE = "未检测到初始化配置文件,请前往管理员后台安装页面执行全新安装"
UNCONFIGURED = "配置文件不存在或参数不合法，请访问http://授权域名/install手动安装"


def log_entries(text):
    """Console lines as [ts, level, caller, msg, fields?]."""
    return [line.split("\t") for line in text.splitlines() if line]


def messages(text):
    return [entry[3] for entry in log_entries(text)]


def test_log_lines_are_tab_separated_console_entries(serving):
    assert serving.wait_for_log(UNCONFIGURED)
    entries = log_entries(serving.app_log())
    first = entries[0]
    assert first[1] == "production.info"
    assert first[3] == "日志初始化成功!"
    for entry in entries:
        assert len(entry) in (4, 5), entry
        assert TS.match(entry[0]), entry
        assert entry[1] in ("production.info", "production.error"), entry
        assert CALLER.match(entry[2]), entry
    assert first[2].startswith("src/main.cpp:")


def test_unconfigured_start_logs_in_order(serving):
    assert serving.wait_for_log(UNCONFIGURED)
    got = messages(serving.app_log())
    expected = ["日志初始化成功!", "执行路由注册", "已检测到初始化配置文件,开始校验数据库参数",
                f"程序监听端口:{serving.port}", INCOMPLETE, "路由注册结束", UNCONFIGURED]
    assert got[:len(expected)] == expected


def test_complete_start_logs_in_order(server):
    port = free_port()
    # Empty hosts: complete by the completeness test, yet nothing to connect.
    server.write_config({"zv_app": {"port": port},
                         "database": {"host": "", "database": "zv", "username": "zv",
                                      "password": "not-logged-pw"},
                         "redis": {"host": ""}})
    server.start(port=port)
    assert server.wait_for_log("配置文件参数合法，执行自动安装")
    got = messages(server.app_log())
    expected = ["日志初始化成功!", "执行路由注册", "已检测到初始化配置文件,开始校验数据库参数",
                f"程序监听端口:{port}", "数据库参数存在，执行自动化安装...", "路由注册结束",
                "配置文件参数合法，执行自动安装"]
    assert got[:len(expected)] == expected
    assert server.get("/zv/info").status_code == 200
    assert "not-logged-pw" not in server.app_log() + server.settled_stdout()


def test_port_from_config_is_listened_on(serving):
    r = serving.get("/zv/info")
    assert r.status_code == 200
    assert r.json()["code"] == 200
    assert f"程序监听端口:{serving.port}" in messages(serving.app_log())


def test_api_paths_are_not_found_before_installation(serving):
    r = serving.get("/zv/api/user/my_bot/get_bot_profile")
    assert (r.status_code, r.text) == (404, NOT_FOUND)


def test_app_config_names_another_file(server):
    port = free_port()
    # The default path holds a different port: only the named file must be read.
    server.write_config({"zv_app": {"port": free_port()}})
    other = server.root / "elsewhere" / "deploy.yaml"
    other.parent.mkdir()
    other.write_text(f"zv_app:\n    port: {port}\n")
    server.start(port=port, env={"APP_CONFIG": str(other)})
    assert server.get("/zv/info").status_code == 200
    assert f"程序监听端口:{port}" in messages(server.app_log())


@pytest.mark.parametrize("database", [
    {"database": "zv", "username": "zv", "password": ""},
    {"database": "zv", "username": "", "password": "secret"},
    {"database": "", "username": "zv", "password": "secret"},
], ids=["no-password", "no-username", "no-database"])
def test_incomplete_database_section_serves_unconfigured(server, database):
    port = free_port()
    server.write_config({"zv_app": {"port": port},
                         "database": {"driver": "mysql", "host": "127.0.0.1", "port": 3306,
                                      **database}})
    server.start(port=port)
    assert server.wait_for_log(UNCONFIGURED)
    got = messages(server.app_log())
    assert INCOMPLETE in got
    assert "数据库参数存在，执行自动化安装..." not in got
    assert "secret" not in server.app_log() + server.settled_stdout()


def test_wrongly_typed_value_is_reported_and_the_rest_applies(server):
    port = free_port()
    server.config_path().parent.mkdir(parents=True)
    server.config_path().write_text(
        f"ZV_APP:\n    Port: \"{port}\"\nredis:\n    port: not-a-number\n")
    server.start(port=port)
    assert server.wait_for_log(UNCONFIGURED)
    assert f"程序监听端口:{port}" in messages(server.app_log())
    assert "redis.port" in server.settled_stdout()


@pytest.mark.parametrize("taken", ["public port", "metrics on the public port", "metrics port"])
def test_a_listener_that_cannot_open_fails_the_start(serving, tmp_path, taken):
    """A failed start is told to a supervisor: non-zero status, the reason on stderr, and the
    log lines of an ended listener."""
    second = Server(make_deployment(tmp_path / "second"))
    port = serving.port if taken == "public port" else free_port()
    metrics = {"public port": None, "metrics on the public port": f"127.0.0.1:{port}",
               "metrics port": f"127.0.0.1:{serving.port}"}[taken]
    second.write_config({"zv_app": {"port": port}})
    second.start(port=port, env={"ZV_METRICS_LISTEN": metrics} if metrics else {}, wait=False)
    try:
        assert second.wait_exit(timeout=30) != 0
    finally:
        second.stop()
    got = messages(second.app_log())
    listen = [i for i, m in enumerate(got) if m.startswith("srv.ListenAndServe()报错：")]
    assert len(listen) == 1, got
    reason = got[listen[0]][len("srv.ListenAndServe()报错："):]
    assert "already in use" in reason.lower(), reason
    assert ("ZV_METRICS_LISTEN" in reason) == (metrics is not None), reason
    assert got[listen[0] + 1:] == [f"已监听本地端口:{port}", "程序停止运行,执行内存清理等处理"]
    levels = [entry[1] for entry in log_entries(second.app_log())]
    assert levels[listen[0]] == "production.error"
    assert reason in second.stderr()
    # The first server is unaffected.
    assert serving.get("/zv/info").status_code == 200


def test_production_console_line_names_the_log_folder(serving):
    assert serving.wait_for_log(UNCONFIGURED)
    assert "./storage/logs" in serving.settled_stdout()


def builtin_port_free():
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("", 61202))
        except OSError:
            return False
    return True


@pytest.mark.builtin_port
@pytest.mark.parametrize("config_text", [None, "zv_app: [port: 8081\n"], ids=["no-file", "not-yaml"])
def test_without_readable_config_listens_on_builtin_port(server, config_text):
    if not builtin_port_free():
        pytest.skip("port 61202 is taken on this machine")
    if config_text is not None:
        server.config_path().parent.mkdir()
        server.config_path().write_text(config_text)
    server.start(wait=False)
    listening = wait_listening(61202, server.proc) and server.wait_for_log(UNCONFIGURED)
    if server.proc.poll() is not None and "address already in use" in server.app_log():
        pytest.skip("port 61202 was taken while starting")
    assert listening and server.proc.poll() is None, server.app_log()
    server.port = 61202
    r = server.get("/zv/info")
    assert r.status_code == 200 and r.json()["data"]["program_name"] == "vo-ded-ide"
    got = messages(server.app_log())
    assert NO_FILE in got
    assert not any(m.startswith("程序监听端口:") for m in got)
    if config_text is None:
        assert not (server.root / "config").exists()
    else:
        # Unreadable at start: not watched, so an edit goes unnoticed.
        server.config_path().write_text("zv_app:\n    port: 8081\n")
        time.sleep(1.0)
        assert "监控到config.yaml文件被修改,配置已自动重载" not in server.app_log()
