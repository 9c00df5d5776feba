"""The installation wizard in a browser, on an unconfigured server."""

import yaml

from conftest import free_port
from installation import ADMIN_PASSWORD, SECRET_ENV, envelope, wait_until


def start_unconfigured(server, env=None):
    port = free_port()
    only_port = server.root / "only-port.yaml"
    only_port.write_text(f"zv_app:\n    port: {port}\n")
    server.start(port=port, env={**SECRET_ENV, "APP_CONFIG": str(only_port), **(env or {})})


def test_fresh_install_through_the_wizard(server, database, redis_port, scenario):
    start_unconfigured(server)

    scenario("install", url=server.url, mysql=database, redis_port=redis_port,
             closed_port=free_port(), admin_password=ADMIN_PASSWORD)

    body = envelope(server.get("/zv/install/check_install_progress"))
    assert body["code"] == 205
    assert envelope(server.get("/zv/api/user/encrypt_and_decrypt/get_rsa_public_key"))["code"] == 200

    def written():
        config = yaml.safe_load(server.config_path().read_text())
        return (config["database"]["database"] == database["database"]
                and config["redis"]["port"] == redis_port)
    assert wait_until(written)


def test_from_another_host_the_wizard_asks_for_the_setup_token(server, database, redis_port,
                                                               scenario):
    # The browser stands behind the trusted proxy as a client of another host.
    start_unconfigured(server, env={"ZV_TRUSTED_PROXIES": "127.0.0.1/32"})
    token = (server.root / "storage/app/private/setup-token").read_text().strip()

    scenario("install", url=server.url, mysql=database, redis_port=redis_port,
             closed_port=free_port(), admin_password=ADMIN_PASSWORD,
             forwarded_for="203.0.113.20", setup_token=token)

    assert envelope(server.get("/zv/install/check_install_progress"))["code"] == 205
    assert not (server.root / "storage/app/private/setup-token").exists()
