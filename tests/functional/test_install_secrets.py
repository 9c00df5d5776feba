"""No secret reaches a log or the console during an installation."""

from installation import (ADMIN_PASSWORD, AES_KEY, RSA_PUBLIC_KEY, envelope, query, start_installed,
                          wait_until)

FOLLOW_UP_LOGS = ["开始执行后续工作...", "初始化jwt", "使用媒体存储类型为：local", "初始化站点设置"]


def test_installation_logs_no_secret(server, database, redis_port):
    start_installed(server, database, redis_port)
    for line in FOLLOW_UP_LOGS:
        assert server.wait_for_log(line), line
    envelope(server.get(RSA_PUBLIC_KEY))
    ((user_secret, admin_secret),) = query(database, "SELECT user_secret, admin_secret FROM jwts")

    sql_log = server.root / "storage" / "logs" / "sql.log"
    # The statement log is written in batches, a few times a second.
    assert wait_until(lambda: sql_log.exists() and
                      "INSERT INTO" in sql_log.read_text(errors="replace").upper())
    outputs = {"app.log": server.app_log(), "sql.log": sql_log.read_text(errors="replace"),
               "stdout": server.settled_stdout(), "stderr": server.stderr()}
    secrets = {"mysql password": database["password"], "admin password": ADMIN_PASSWORD,
               "aes key": AES_KEY, "user secret": user_secret, "admin secret": admin_secret}
    leaks = [(s, o) for s, value in secrets.items() for o, text in outputs.items() if value in text]
    assert leaks == []
