"""The insights page with recording on: what the chat reported, listed and masked, and a text
turned into a command the chat then answers."""

from conftest import mock_env
from installation import ADMIN_PASSWORD, clear_insights, start_installed


def test_insights_page_and_prefilled_command(server, database, redis_port, mock_remote, scenario):
    clear_insights(redis_port)
    start_installed(server, database, redis_port,
                    env={**mock_env(mock_remote), "ZV_INSIGHTS": "1"})
    scenario("insights", url=server.url, password=ADMIN_PASSWORD)


def test_chat_reports_nothing_when_off(installed, redis_port, scenario):
    r = clear_insights(redis_port)
    scenario("insights", url=installed.url, password=ADMIN_PASSWORD, off=True)
    assert list(r.scan_iter("*_insights:*")) == []
