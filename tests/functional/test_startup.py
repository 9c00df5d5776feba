def test_first_log_line_reports_logger(server):
    server.start(wait=False)
    server.wait_for_log("日志初始化成功!")
    first = server.app_log().splitlines()[0].split("\t")
    assert first[1] == "production.info"
    assert first[-1] == "日志初始化成功!"
