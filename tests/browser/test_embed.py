"""The chat on another site by the one line of the embed loader, in Chromium: a shop on another
loopback address and port includes it; the launcher opens the real chat in a panel, a command is
answered, Escape closes it, replies that come while it is closed show as unread; messages from
anyone but the two sides are ignored; a shop not among ZV_EMBED_ORIGINS gets no chat in its
frame; no console error, no policy violation, and axe-core finds nothing critical or serious on
the shop with the panel open, at a desktop and a phone width. The back office's page gives the
line to copy and previews it."""

from conftest import mock_env
from content import add_api
from host_site import HostSite
from installation import ADMIN_PASSWORD, start_installed


def test_chat_embedded_in_another_site(server, database, redis_port, mock_remote, scenario):
    mock = mock_remote
    with HostSite("127.0.0.2", ' data-side="left" data-color="#0a7d5a" data-open-text="咨询"') as shop, \
            HostSite("127.0.0.3") as stranger:
        start_installed(server, database, redis_port,
                        env={**mock_env(mock), "ZV_EMBED_ORIGINS": shop.url})
        shop.chat = stranger.chat = server.url
        shop.framed = [stranger.url]
        mock.answers["/slow"] = {"text": "让你久等了"}
        mock.delays["/slow"] = 1.5  # long enough to close the panel while it runs
        add_api(database, command="慢慢说", url=f"{mock.url}/slow", content="{{.text}}")

        out = scenario("embed", url=server.url, mock=mock.url, shop=shop.url,
                       stranger=stranger.url, password=ADMIN_PASSWORD)
        print(out)
