"""Live reload of config.yaml: the reload line, decoding only after a complete start, and the
listen port that never follows the file."""

import os
import socket
import time

import pytest
import yaml

from conftest import free_port

RELOADED = "监控到config.yaml文件被修改,配置已自动重载"
AUTO_INSTALL = "配置文件参数合法，执行自动安装"
UNCONFIGURED = "配置文件不存在或参数不合法，请访问http://授权域名/install手动安装"


def complete_config(port):
    # Complete by the completeness test, but with empty hosts so that the automatic
    # installation connects nothing and the process keeps serving without MySQL or Redis.
    return {"zv_app": {"port": port},
            "database": {"driver": "mysql", "host": "", "port": 3306, "database": "zv",
                         "username": "zv", "password": "pw-not-logged"},
            "redis": {"host": "", "port": 6379, "password": ""}}


def incomplete_config(port):
    config = complete_config(port)
    config["database"]["password"] = ""
    return config


def diagnostic_lines(server):
    """Standard output less the access log and the console line."""
    return [line for line in server.settled_stdout().splitlines()
            if line and not line.startswith("[ZV]") and "./storage/logs" not in line]


def wait_for_diagnostic(server, text, skip, timeout=5.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if any(text in line for line in diagnostic_lines(server)[skip:]):
            return True
        time.sleep(0.05)
    return False


def wait_for_count(server, text, count, timeout=10.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if server.app_log().count(text) >= count:
            return True
        time.sleep(0.05)
    return False


def port_open(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


@pytest.mark.parametrize("complete,decoded", [(True, True), (False, False)],
                         ids=["after-complete-start", "after-incomplete-start"])
def test_edit_is_reloaded_and_decoded_only_after_a_complete_start(server, complete, decoded):
    port = free_port()
    config = complete_config(port) if complete else incomplete_config(port)
    server.write_config(config)
    server.start(port=port)
    assert server.wait_for_log(AUTO_INSTALL if complete else UNCONFIGURED)
    assert RELOADED not in server.app_log()
    before = diagnostic_lines(server)

    # A value that cannot be converted shows whether the new file was decoded.
    other_port = free_port()
    config["zv_app"]["port"] = other_port
    config["redis"]["port"] = "not-a-number"
    server.write_config(config)
    assert server.wait_for_log(RELOADED)
    if decoded:
        assert wait_for_diagnostic(server, "not-a-number", len(before)), server.settled_stdout()
    else:
        time.sleep(0.5)
        assert diagnostic_lines(server)[len(before):] == []
    # The listen port keeps its start-up value.
    assert server.get("/zv/info").status_code == 200
    assert not port_open(other_port)
    assert f"程序监听端口:{other_port}" not in server.app_log()
    assert "pw-not-logged" not in server.app_log() + server.settled_stdout()


def replace_in_place(config_path, text):
    config_path.write_text(text)


def replace_by_rename(config_path, text):
    tmp = config_path.with_name("config.yaml.new")
    tmp.write_text(text)
    os.replace(tmp, config_path)


def swap_symlink(config_path, text):
    target = config_path.with_name("generation-2.yaml")
    target.write_text(text)
    link = config_path.with_name("config.yaml.link")
    link.symlink_to(target.name)
    os.replace(link, config_path)  # what `mv -T` does: one atomic rename over the old link


def edit_symlink_target(config_path, text):
    (config_path.parent / "generation-1.yaml").write_text(text)


@pytest.mark.parametrize("change", [replace_in_place, replace_by_rename, swap_symlink,
                                    edit_symlink_target])
def test_every_way_of_replacing_the_file_is_seen(server, change):
    port = free_port()
    text = yaml.safe_dump(complete_config(port))
    config_dir = server.root / "config"
    config_dir.mkdir()
    config_path = config_dir / "config.yaml"
    if change in (swap_symlink, edit_symlink_target):
        (config_dir / "generation-1.yaml").write_text(text)
        config_path.symlink_to("generation-1.yaml")
    else:
        config_path.write_text(text)
    server.start(port=port)
    assert server.wait_for_log(AUTO_INSTALL)

    before = diagnostic_lines(server)
    config = complete_config(port)
    config["redis"]["port"] = "changed-value"
    change(config_path, yaml.safe_dump(config))
    assert server.wait_for_log(RELOADED), change.__name__
    assert wait_for_diagnostic(server, "changed-value", len(before)), server.settled_stdout()
    assert server.get("/zv/info").status_code == 200


def test_watching_ends_when_the_file_is_removed(server):
    port = free_port()
    path = server.write_config(complete_config(port))
    server.start(port=port)
    assert server.wait_for_log(AUTO_INSTALL)
    path.unlink()
    time.sleep(0.5)
    server.write_config(complete_config(port))
    time.sleep(1.0)
    assert RELOADED not in server.app_log()
    assert server.get("/zv/info").status_code == 200


def test_reload_line_repeats_for_each_change(server):
    port = free_port()
    path = server.write_config(incomplete_config(port))
    server.start(port=port)
    assert server.wait_for_log(UNCONFIGURED)
    for n in (1, 2, 3):
        path.write_text(yaml.safe_dump(incomplete_config(port)) + f"# change {n}\n")
        assert wait_for_count(server, RELOADED, n), n
