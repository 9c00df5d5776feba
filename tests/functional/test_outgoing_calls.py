"""Calls to custom APIs wait without a thread and over kept-alive connections; the statement log
and the diagnostic lines of the last requests before a termination signal are written."""

import signal

import pytest
import requests

from bot_site import EXECUTE, add_api, bot_site, run_api


@pytest.fixture(scope="module")
def site(tmp_path_factory, mysql_port, redis_port):
    with bot_site(tmp_path_factory.mktemp("outgoing"), mysql_port, redis_port) as s:
        yield s


def test_calls_to_one_origin_share_a_kept_alive_connection(site):
    server, database, mock = site
    mock.set("/keep", {"v": "kept"})
    api = add_api(database, mock.url + "/keep", content="{{.v}}")
    # One client connection: its requests are served on one event loop, whose pool keeps the
    # connection to the remote.
    with requests.Session() as client:
        for _ in range(5):
            body = client.post(server.url + EXECUTE, json={"id": api}, timeout=30).json()
            assert body["data"]["content"] == "kept"
    assert mock.count("/keep") == 5
    assert mock.connections("/keep") == 1


def test_a_connection_the_remote_dropped_costs_only_a_new_one(site):
    server, database, mock = site
    mock.set("/drop", {"v": "again"})
    api = add_api(database, mock.url + "/drop", content="{{.v}}")
    mock.drop_connections = True
    try:
        with requests.Session() as client:
            for _ in range(4):
                body = client.post(server.url + EXECUTE, json={"id": api}, timeout=30).json()
                assert (body["code"], body["data"]["content"]) == (200, "again"), body
    finally:
        mock.drop_connections = False
    # Each call found its kept connection closed and went on over a new one.
    assert mock.count("/drop") == 4
    assert mock.connections("/drop") == 4


def test_lines_of_the_last_requests_are_written_before_a_termination(site):
    server, database, mock = site
    mock.set("/last", {"v": "the-last-answer"})
    api = add_api(database, mock.url + "/last", content="{{.v}}")
    assert run_api(server, api)["data"]["content"] == "the-last-answer"
    server.proc.send_signal(signal.SIGTERM)
    assert server.wait_exit(timeout=10) is not None
    stdout = server.stdout()
    assert "url请求响应的结果为: {\"v\": \"the-last-answer\"}" in stdout
    assert "/zv/api/user/my_bot/get_my_bot_user_own_api_response" in stdout  # its access line
    sql_log = (server.root / "storage" / "logs" / "sql.log").read_text(errors="replace")
    assert f"WHERE id = {api} AND status = 1 AND require_price = false" in sql_log
