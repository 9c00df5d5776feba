"""Accessibility in a browser: axe-core on every page of the chat, the back office and the wizard
at 1366 and 360 px, a first visit's sign-in, the back office by keyboard alone."""

from conftest import free_port
from content import add_api
from installation import ADMIN_PASSWORD, SECRET_ENV


def test_sites_accessible(installed, database, mock_remote, scenario):
    mock = mock_remote
    api_id = add_api(database, command="城市天气", url=f"{mock.url}/weather", content="{{.city}}",
                     buttons=[{"name": "再查一次", "business": "sendCommand", "command_content": "城市天气"},
                              {"name": "官网", "business": "openUrl", "url": f"{mock.url}/product"}],
                     slots=[{"param_name": "city", "placeholder": "城市", "options": [("北京", "北京")]}])
    out = scenario("a11y", url=installed.url, mock=mock.url, password=ADMIN_PASSWORD, apiId=api_id)
    print(out)


def test_wizard_accessible(server, scenario):
    port = free_port()
    only_port = server.root / "only-port.yaml"
    only_port.write_text(f"zv_app:\n    port: {port}\n")
    server.start(port=port, env={**SECRET_ENV, "APP_CONFIG": str(only_port)})
    out = scenario("a11y", wizard=server.url)
    print(out)
