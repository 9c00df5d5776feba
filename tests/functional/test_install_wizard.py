"""The web installation wizard end to end, and the automatic installation at start."""

import re
import shutil
import stat
import subprocess

import pytest
import redis
import yaml

from conftest import free_port, wait_listening
from installation import (ADMIN_PASSWORD, AES_KEY, NOT_FOUND, RSA_PUBLIC_KEY, SECRET_ENV,
                          envelope, install_config, wait_until)

PROGRESS = "/zv/install/check_install_progress"
SET_MYSQL = "/zv/install/set_mysql"
SET_REDIS = "/zv/install/set_redis"
TEMPLATE_PASSWORD = "135790"
ADMIN_DESC = ("管理员后台的地址，例如path的值为/admin，则管理员后台地址为：http://授权域名/admin，"
              "留空path的值默认为/admin")
SECTION_KEYS = {
    "zv_app": ["port"],
    "database": ["driver", "host", "port", "database", "username", "password", "charset",
                 "max_idle_conns", "max_open_conns", "log_mode", "enable_file_log_writer",
                 "log_filename"],
    "redis": ["host", "port", "db", "password"],
    "admin": ["path", "desc"],
}


def start_wizard(server, env=None):
    """Serves unconfigured on a free port: the file read at start holds only the port, and
    the installer still writes config/config.yaml."""
    port = free_port()
    only_port = server.root / "only-port.yaml"
    only_port.write_text(f"zv_app:\n    port: {port}\n")
    return server.start(port=port, env={**SECRET_ENV, "APP_CONFIG": str(only_port), **(env or {})})


def mysql_body(database, **changes):
    body = {"driver": "mysql", "host": database["host"], "port": database["port"],
            "database": database["database"], "username": database["username"],
            "password": database["password"], "charset": "utf8mb4"}
    body.update(changes)
    return body


def read_yaml(path):
    try:
        return yaml.safe_load(path.read_text())
    except (OSError, yaml.YAMLError):
        return None


def wait_for_config(path, check):
    """The installer writes config.yaml in the background: wait until `check` holds."""
    wait_until(lambda: (lambda c: c is not None and check(c))(read_yaml(path)))
    return read_yaml(path)


def progress(server):
    body = envelope(server.get(PROGRESS))
    return body["code"], body["msg"], body["data"]


def answer(response):
    body = envelope(response)
    return body["code"], body["msg"]


@pytest.fixture
def password_redis(tmp_path):
    """A Redis of our own that requires a password."""
    binary = shutil.which("redis-server") or "/usr/bin/redis-server"
    port = free_port()
    proc = subprocess.Popen([binary, "--port", str(port), "--bind", "127.0.0.1", "--save", "",
                             "--appendonly", "no", "--dir", str(tmp_path),
                             "--requirepass", "right-pass"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    assert wait_listening(port, proc), "private redis-server did not start"
    yield port
    proc.terminate()
    proc.wait(timeout=10)


VALIDATION_CASES = [
    pytest.param({}, "查询凭证不能为空", id="empty-object"),
    pytest.param({"driver": "mysql", "host": "127.0.0.1", "port": "3306", "database": "d",
                  "username": "u", "password": "p", "charset": "utf8mb4"},
                 "参数格式或类型错误", id="port-as-text"),
    pytest.param("{driver: mysql", "参数格式或类型错误", id="not-json"),
    pytest.param({"driver": "mysql", "host": "127.0.0.1", "port": 0, "database": "d",
                  "username": "u", "password": "p", "charset": "utf8mb4"},
                 "端口号不能为空", id="port-zero"),
]


@pytest.mark.parametrize("body, message", VALIDATION_CASES)
def test_mysql_step_validation(server, body, message):
    start_wizard(server)
    if isinstance(body, str):
        response = server.post(SET_MYSQL, data=body, headers={"Content-Type": "application/json"})
    else:
        response = server.post(SET_MYSQL, json=body)
    assert answer(response) == (42200, message)
    assert progress(server)[2] == {"database_connect_success": False,
                                   "redis_connect_success": False}


def test_wizard_installs_without_restart(server, database, redis_port, password_redis):
    start_wizard(server, env={"ZV_INSTALL_TEMPLATE_PASSWORD": TEMPLATE_PASSWORD})
    port = server.port
    config = server.config_path()

    before = server.get(RSA_PUBLIC_KEY)
    assert (before.status_code, before.text) == (404, NOT_FOUND)

    # The first poll creates config/config.yaml from the template with the current port.
    assert progress(server) == (200, "安装进度获取成功", {"database_connect_success": False,
                                                         "redis_connect_success": False})
    template = {
        "zv_app": {"port": port},
        "database": {"driver": "mysql", "host": "127.0.0.1", "port": 3306, "database": "root",
                     "username": "root", "password": TEMPLATE_PASSWORD, "charset": "utf8mb4",
                     "max_idle_conns": 0, "max_open_conns": 0, "log_mode": "",
                     "enable_file_log_writer": False, "log_filename": ""},
        "redis": {"host": "127.0.0.1", "port": 6379, "db": 0, "password": TEMPLATE_PASSWORD},
        "admin": {"path": "/admin", "desc": ADMIN_DESC},
    }
    assert wait_for_config(config, lambda c: c == template) == template
    written = read_yaml(config)
    assert {s: list(keys) for s, keys in written.items()} == SECTION_KEYS
    assert stat.S_IMODE(config.stat().st_mode) == 0o600
    assert wait_until(lambda: "创建配置文件成功" in server.settled_stdout())

    redis_body = {"host": "127.0.0.1", "port": redis_port, "password": ""}
    assert answer(server.post(SET_REDIS, json=redis_body)) == (40000, "请先初始化数据库")

    code, msg = answer(server.post(SET_MYSQL, json=mysql_body(database, password="wrong")))
    assert code == 40000 and msg.startswith("数据库连接失败:") and len(msg) > len("数据库连接失败:")
    assert progress(server)[2]["database_connect_success"] is False

    assert answer(server.post(SET_MYSQL, json=mysql_body(database))) == (200, "MySql数据库配置成功")
    assert answer(server.post(SET_MYSQL, json=mysql_body(database))) == (
        40000, "已连接成功，请勿重复连接")
    assert progress(server) == (200, "安装进度获取成功", {"database_connect_success": True,
                                                         "redis_connect_success": False})

    # Redis refusals leave the deployment without the API groups.
    code, msg = answer(server.post(SET_REDIS, json={**redis_body, "password": "nopass"}))
    assert (code, msg) == (40000, "redis连接失败：当前Redis未设置密码密码，你使用了密码")
    code, msg = answer(server.post(SET_REDIS, json={"host": "127.0.0.1", "port": password_redis,
                                                    "password": "wrong-pass"}))
    assert code == 40000 and msg.startswith("redis连接失败：WRONGPASS"), msg
    assert server.get(RSA_PUBLIC_KEY).status_code == 404

    assert answer(server.post(SET_REDIS, json=redis_body)) == (200, "redis配置成功")
    assert progress(server) == (205, "程序已安装完成", {"database_connect_success": True,
                                                      "redis_connect_success": True})
    assert envelope(server.get(RSA_PUBLIC_KEY))["code"] == 200

    # A Redis step after the groups are mounted changes nothing: no second clearing of keys.
    r = redis.Redis(host="127.0.0.1", port=redis_port)
    r.set("vo-ded-ide_wizard_probe", "1")
    envelope(server.post(SET_REDIS, json=redis_body))
    assert r.get("vo-ded-ide_wizard_probe") == b"1"
    r.delete("vo-ded-ide_wizard_probe")

    expected = {
        **template,
        "database": {**template["database"], **mysql_body(database)},
        "redis": {**template["redis"], **redis_body},
    }
    assert wait_for_config(config, lambda c: c == expected) == expected
    text = config.read_text()
    indented = [line for line in text.splitlines() if line.startswith(" ")]
    assert indented and all(re.match(r"^ {4}\S", line) for line in indented), text
    assert stat.S_IMODE(config.stat().st_mode) == 0o600

    for secret in (database["password"], ADMIN_PASSWORD, AES_KEY):
        for name, content in (("app.log", server.app_log()), ("stdout", server.settled_stdout()),
                              ("stderr", server.stderr())):
            assert secret not in content, f"secret in {name}"

    # The written file makes the next start install itself on the same port.
    server.stop()
    server.start(port=port, env=SECRET_ENV)
    assert server.app_log().count("数据库参数存在，执行自动化安装...") == 1
    assert envelope(server.get(RSA_PUBLIC_KEY))["code"] == 200
    assert progress(server)[0] == 205


def unreachable_redis(config):
    config["redis"]["port"] = free_port()


def wrong_database_password(config):
    config["database"]["password"] = "not-the-password"


@pytest.mark.parametrize("spoil, red_start, mentions", [
    (wrong_database_password, "\x1b[31m数据库连接失败,请检查config.yaml文件database.host,"
                              "database.password,database.username参数", []),
    # The wording of the Redis line is ours; it names the keys to check.
    (unreachable_redis, "\x1b[31m", ["redis.host", "redis.port", "redis.password"]),
], ids=["database-password", "redis-unreachable"])
def test_failed_automatic_installation_ends_the_process(server, database, redis_port, spoil,
                                                        red_start, mentions):
    config = install_config(database, redis_port, free_port())
    spoil(config)
    server.write_config(config)
    server.start(port=config["zv_app"]["port"], env=SECRET_ENV, wait=False)
    assert server.wait_exit(timeout=60) != 0
    red = [line for line in server.settled_stdout().splitlines() if line.startswith("\x1b[31m")]
    assert len(red) == 1, server.settled_stdout()
    assert red[0].startswith(red_start) and red[0].endswith("\x1b[0m"), red[0]
    assert len(red[0]) > len(red_start) + len("\x1b[0m")  # the cause follows the hint
    assert all(key in red[0] for key in mentions), red[0]
