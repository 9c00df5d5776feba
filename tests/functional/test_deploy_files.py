"""The deployment files pass their tools' own checks, and agree with the server's settings."""

import re
import shutil
import subprocess

import pytest

from conftest import BINARY, SOURCE_DIR
from nginx_front import check_config, nginx_site, self_signed

DEPLOY = SOURCE_DIR / "deploy"
UNIT = DEPLOY / "systemd" / "vo-ded-ide@.service"
SITE = DEPLOY / "nginx" / "vo-ded-ide.conf"


def unit_values(key):
    return re.findall(rf"^{key}=(.*)$", UNIT.read_text(), flags=re.M)


def unit_env(name):
    for value in unit_values("Environment"):
        if value.startswith(name + "="):
            return value.split("=", 1)[1]
    raise AssertionError(f"{name} not set in the unit")


def documented_default(variable):
    """The default the settings page gives for a variable."""
    m = re.search(rf"^\| `{variable}` \| `([^`]*)` \|",
                  (SOURCE_DIR / "docs" / "settings.md").read_text(), flags=re.M)
    assert m, variable
    return m[1]


def runnable_unit(tmp_path):
    """The unit with its ExecStart on the built binary (verify wants an executable there)."""
    text = UNIT.read_text()
    assert "ExecStart=/opt/vo-ded-ide/vo-ded-ide\n" in text
    copy = tmp_path / UNIT.name
    copy.write_text(text.replace("ExecStart=/opt/vo-ded-ide/vo-ded-ide",
                                 f"ExecStart={BINARY}"))
    return tmp_path / "vo-ded-ide@11.service"


def systemd_analyze(*args):
    if not shutil.which("systemd-analyze"):
        pytest.skip("systemd-analyze is not installed (Debian's systemd package brings it)")
    done = subprocess.run(["systemd-analyze", *args], capture_output=True, text=True)
    if "Failed to" in done.stderr and ("bus" in done.stderr or "manager" in done.stderr):
        pytest.skip("systemd-analyze cannot run in this container: " + done.stderr.strip())
    return done


def test_unit_verifies_without_a_warning(tmp_path):
    # verify exits 0 on unknown keys and bad values, which it only reports: no report at all.
    done = systemd_analyze("verify", str(runnable_unit(tmp_path)))
    assert (done.returncode, done.stderr) == (0, ""), done.stderr


def test_unit_exposure_is_low(tmp_path):
    done = systemd_analyze("security", "--offline=yes", "--threshold=40",
                           str(runnable_unit(tmp_path)))
    level = re.search(r"Overall exposure level for \S+: (\d+\.\d+)", done.stdout)
    assert level, done.stdout + done.stderr
    assert done.returncode == 0, f"exposure {level[1]} (threshold 4.0):\n{done.stdout}"


def test_unit_settings_fit_together():
    values = {key: unit_values(key) for key in
              ("User", "NoNewPrivileges", "ProtectSystem", "PrivateTmp", "ProtectHome",
               "KillSignal", "Restart", "TimeoutStopSec", "LimitNOFILE", "ReadWritePaths")}
    assert values["User"] and values["User"] != ["root"]
    assert values["NoNewPrivileges"] == ["yes"] and values["ProtectSystem"] == ["strict"]
    assert values["PrivateTmp"] == ["yes"] and values["ProtectHome"] == ["yes"]
    assert values["KillSignal"] == ["SIGTERM"] and values["Restart"] == ["on-failure"]
    assert int(values["LimitNOFILE"][0]) >= 65536
    # systemd must not kill before the drain's bound is over.
    drain = int(unit_env("ZV_HTTP_DRAIN_SECONDS"))
    assert drain > 0
    assert int(values["TimeoutStopSec"][0]) > drain
    # The diagnostic lines echo remote answers: kept out of the journal.
    assert unit_env("ZV_DIAGNOSTICS") == "0"
    # The folders the server writes (checked against a running instance in test_cluster).
    instance = "/srv/vo-ded-ide/%i/"
    assert set(values["ReadWritePaths"]) == {
        instance + "config", instance + "storage/logs", instance + "storage/tmp",
        instance + "storage/app/private", "/srv/vo-ded-ide/shared/storage/app/public"}


def test_site_agrees_with_the_server_settings():
    text = SITE.read_text()
    upload = int(documented_default("ZV_HTTP_MAX_UPLOAD_BYTES"))
    size = re.search(r"client_max_body_size (\d+)m;", text)
    assert size and int(size[1]) << 20 == upload
    # nginx closes an idle upstream connection before the server would.
    idle = int(documented_default("ZV_HTTP_IDLE_TIMEOUT_SECONDS"))
    keep = re.search(r"^\s*keepalive_timeout (\d+)s;", text, flags=re.M)
    assert keep and int(keep[1]) < idle
    assert len(re.findall(r"^\s*server \S+ max_fails=\d+ fail_timeout=\d+s;", text,
                          flags=re.M)) >= 2
    assert re.search(r"^\s*zone vo_ded_ide \d+k;", text, flags=re.M)
    for header in ("X-Forwarded-For", "X-Forwarded-Proto", "X-Request-Id"):
        assert re.search(rf"proxy_set_header {header} \$\w+;", text), header
    assert 'proxy_set_header Connection "";' in text and "proxy_http_version 1.1;" in text
    # No location reaches an instance's metrics listener.
    metrics_port = unit_env("ZV_METRICS_LISTEN").rsplit(":", 1)[1]
    assert not re.search(rf"^[^#]*\b{metrics_port}\b", text, flags=re.M)
    assert re.findall(r"proxy_pass (\S+);", text) == ["http://vo_ded_ide"]


@pytest.mark.parametrize("tls", [True, False], ids=["tls", "plain"])
def test_site_passes_nginx_t(tmp_path, tls):
    """The shipped site with a self-signed certificate of the test in place of the
    placeholders (tls), and as the plain-HTTP variant scripts/cluster runs (plain)."""
    cert, key = self_signed(tmp_path / "tls") if tls else (None, None)
    conf = nginx_site.write_config(tmp_path / "nginx", ["127.0.0.11:61202", "127.0.0.12:61202"],
                                   "127.0.0.1:8443", cert, key)
    status, report = check_config(conf)
    assert status == 0, report
    assert ("ssl_certificate " in conf.with_name("site.conf").read_text()) == tls


def test_a_broken_site_fails_nginx_t(tmp_path):
    """The check above can fail: the same site with an upstream parameter misspelt."""
    text = nginx_site.render_site(["127.0.0.11:61202"], "127.0.0.1:8080")
    conf = nginx_site.write_config(tmp_path / "nginx", ["127.0.0.11:61202"], "127.0.0.1:8080")
    conf.with_name("site.conf").write_text(text.replace("max_fails", "max_fail"))
    status, report = check_config(conf)
    assert status != 0 and "max_fail" in report
