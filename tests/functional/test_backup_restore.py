"""scripts/backup and scripts/restore: a deployment with content, uploads and accounts comes back
in an empty one, whole; a damaged backup, or a deployment in use, is refused and left as it was."""

import contextlib
import io
import json
import os
import random
import shutil
import stat
import subprocess

import pytest
import yaml
from PIL import Image

from admin_content import Admin
from admin_tokens import INFO
from bot_site import EXECUTE
from conftest import SOURCE_DIR, Server, free_port, fresh_database, make_deployment
from installation import (ADMIN_LOGIN, ADMIN_PASSWORD, SECRET_ENV, admin_token, aes_decrypt,
                          envelope, install_config, query)
from mock_remote import MockRemote

BACKUP = SOURCE_DIR / "scripts" / "backup"
RESTORE = SOURCE_DIR / "scripts" / "restore"
UPLOAD = "/zv/api/admin/image_upload"
ACCOUNT = "/zv/api/admin/admin/update_account"
USER_COMMANDS = "/zv/api/user/my_bot/get_my_bot_commands"
PRIVATE = "storage/app/private"
# The server keeps its own AES key file (no ZV_AES_KEY), so only the backup can bring it back.
KEY_FROM_FILE = {**SECRET_ENV, "ZV_AES_KEY": ""}
ACCOUNT_FIELDS = {"account": "admin", "email": "keeper@backup.example",
                  "phone_number": "13712345678", "balance": 321}
COMMAND = {"command": "备份之后", "content": "恢复后仍然回答"}


def run(script, *args, env=None):
    base = {k: v for k, v in os.environ.items() if k != "ZV_AES_KEY"}
    return subprocess.run([str(script), *map(str, args)], capture_output=True, text=True,
                          timeout=120, env={**base, **(env or {})})


def logging_clients(folder):
    """A folder to put first on PATH: the database clients, each writing its command line to
    folder/calls before it runs the real one."""
    folder.mkdir()
    for name in ("mariadb", "mariadb-dump"):
        shim = folder / name
        shim.write_text(f'#!/bin/sh\necho "{name} $*" >>"{folder}/calls"\nexec /usr/bin/{name} "$@"\n')
        shim.chmod(0o755)
    return {"PATH": f"{folder}:{os.environ['PATH']}"}


def noisy_jpeg(width=800, height=600):
    """Large enough (over 100 KiB) for the upload to get a thumbnail."""
    pixels = random.Random(7).randbytes(width * height * 3)
    out = io.BytesIO()
    Image.frombytes("RGB", (width, height), pixels).save(out, "JPEG", quality=85)
    return out.getvalue()


def users(database, key):
    """Seeded user accounts with their encrypted fields read with key."""
    rows = query(database, "SELECT id, username, email, phone_number FROM users ORDER BY id")
    return [(r[0], *(aes_decrypt(v, key) if v else v for v in r[1:])) for r in rows]


def key_of(root):
    return (root / PRIVATE / "aes.key").read_text()


def token_secrets(database):
    return query(database, "SELECT user_secret, admin_secret FROM jwts")


def tables(database):
    return query(database, "SELECT table_name FROM information_schema.tables"
                           " WHERE table_schema = %s", (database["database"],))


@pytest.fixture(scope="module")
def source(tmp_path_factory, mysql_port, redis_port):
    """A deployment with content, an upload and changed account fields, and its backup."""
    parent = tmp_path_factory.mktemp("backup")
    mock = MockRemote()
    mock.set("/quote", {"v": "远程的回答"})
    with contextlib.ExitStack() as stack:
        stack.callback(mock.close)
        database = stack.enter_context(fresh_database(mysql_port))
        server = Server(make_deployment(parent / "source"))
        stack.callback(server.stop)
        port = free_port()
        server.write_config(install_config(database, redis_port, port))
        server.start(port=port, env=KEY_FROM_FILE)
        token = admin_token(server)
        admin = Admin(server, database, token)
        stack.callback(admin.session.close)
        command = admin.ok("POST", "add_my_bot_command", "添加成功", json=COMMAND)
        api = admin.add_api("备份接口", url=mock.url + "/quote", content="{{.v}}")
        auth = {"Authorization": token}
        body = envelope(server.request("PUT", ACCOUNT, headers=auth, json=ACCOUNT_FIELDS))
        assert body["code"] == 200, body
        image = noisy_jpeg()
        body = envelope(server.post(UPLOAD, headers=auth, data={"business": "backup"},
                                    files={"image": ("photo.jpg", image, "image/jpeg")}))
        assert body["code"] == 200, body
        (media,) = query(database, "SELECT src, src_thumb, has_thumb FROM admin_media"
                                   " WHERE id = %s", (body["data"]["id"],))
        assert media[2] == 1, media
        # A one-time token of an unconfigured start, which a backup leaves out.
        (server.root / PRIVATE / "setup-token").write_text("one-time\n")

        backup = parent / "backup"
        done = run(BACKUP, "--root", server.root, backup)
        assert done.returncode == 0, done.stderr
        yield {"server": server, "database": database, "backup": backup, "token": token,
               "command": command, "api": api, "media": media, "image": image,
               "users": users(database, key_of(server.root)), "parent": parent,
               "redis_port": redis_port, "mock": mock}


@contextlib.contextmanager
def empty_target(source, name):
    """An empty deployment: the shipped files, no configuration, an empty database, and the
    config.yaml its operator wrote for it (outside the deployment until restored)."""
    with fresh_database(source["database"]["port"]) as database:
        root = make_deployment(source["parent"] / name)
        config = source["parent"] / f"{name}.yaml"
        port = free_port()
        config.write_text(yaml.safe_dump(install_config(database, source["redis_port"], port)))
        yield {"root": root, "database": database, "config": config, "port": port}


def assert_untouched(target):
    assert not (target["root"] / "config").exists()
    assert not (target["root"] / PRIVATE).exists()
    assert tables(target["database"]) == ()


def test_a_restored_deployment_serves_what_the_source_served(source):
    with empty_target(source, "restored") as target:
        done = run(RESTORE, "--root", target["root"], "--config", target["config"],
                   source["backup"])
        assert done.returncode == 0, done.stderr
        root = target["root"]
        assert key_of(root) == key_of(source["server"].root)
        assert stat.S_IMODE((root / PRIVATE).stat().st_mode) == 0o700
        for path in (root / PRIVATE).rglob("*"):
            assert stat.S_IMODE(path.stat().st_mode) == (0o700 if path.is_dir() else 0o600), path
        assert stat.S_IMODE((root / "config/config.yaml").stat().st_mode) == 0o600

        server = Server(root)
        try:
            server.start(port=target["port"], env=KEY_FROM_FILE)
            # The same account signs in; tokens of before the restore are signed out.
            auth = {"Authorization": admin_token(server)}
            old = envelope(server.get(INFO, headers={"Authorization": source["token"]}))
            assert old["code"] == 40100, old
            assert token_secrets(target["database"]) != token_secrets(source["database"])
            info = envelope(server.get(INFO, headers=auth))["data"]["info"]
            assert {k: info[k] for k in ACCOUNT_FIELDS} == ACCOUNT_FIELDS
            # The encrypted user fields read as before with the key the server now holds.
            assert users(target["database"], key_of(root)) == source["users"]
            assert all(u[1] for u in source["users"])

            src, thumb, _ = source["media"]
            original = server.get("/zv/" + src)
            assert (original.status_code, original.content) == (200, source["image"])
            small = server.get("/zv/" + thumb)
            assert small.status_code == 200
            assert small.content == (source["server"].root / "storage/app/public" /
                                     thumb.removeprefix("storage/public/")).read_bytes()
            assert Image.open(io.BytesIO(small.content)).size[0] == 600
            restored = root / "storage/app/public" / src.removeprefix("storage/public/")
            assert stat.S_IMODE(restored.stat().st_mode) == 0o644

            commands = envelope(server.get(USER_COMMANDS))["data"]
            assert [c["content"] for c in commands if c["command"] == COMMAND["command"]] == [
                COMMAND["content"]]
            answer = envelope(server.post(EXECUTE, json={"id": source["api"]["id"]}))
            assert (answer["code"], answer["data"]["content"]) == (200, "远程的回答"), answer
        finally:
            server.stop()


def test_the_backup_holds_what_a_restore_needs_and_keeps_it_private(source):
    backup = source["backup"]
    assert stat.S_IMODE(backup.stat().st_mode) == 0o700
    manifest = json.loads((backup / "MANIFEST.json").read_text())
    listed = {f["path"]: f for f in manifest["files"]}
    for path in ("database.sql", "config/config.yaml", f"{PRIVATE}/aes.key",
                 f"{PRIVATE}/rsa/private.pem", f"{PRIVATE}/rsa/public.pem",
                 source["media"][0].replace("storage/public/", "storage/app/public/"),
                 source["media"][1].replace("storage/public/", "storage/app/public/")):
        assert listed[path]["size"] == (backup / path).stat().st_size, path
    assert f"{PRIVATE}/setup-token" not in listed
    assert manifest["version"] and manifest["commit"] and manifest["created"]
    assert manifest["database"] == source["database"]["database"]
    # Nothing in it is readable by anyone but its owner.
    for path in [backup, *backup.rglob("*")]:
        assert stat.S_IMODE(path.stat().st_mode) == (0o700 if path.is_dir() else 0o600), path
    checked = run(RESTORE, "--check", backup)
    assert checked.returncode == 0, checked.stderr


def flip_byte(path):
    data = bytearray(path.read_bytes())
    data[len(data) // 2] ^= 0x01
    path.write_bytes(bytes(data))


def drop_from_manifest(backup, relative):
    manifest = json.loads((backup / "MANIFEST.json").read_text())
    manifest["files"] = [f for f in manifest["files"] if f["path"] != relative]
    (backup / "MANIFEST.json").write_text(json.dumps(manifest))
    (backup / relative).unlink()


@pytest.mark.parametrize("damage,named", [
    (lambda b: flip_byte(b / "database.sql"), "database.sql: checksum differs"),
    (lambda b: flip_byte(b / PRIVATE / "aes.key"), "aes.key: checksum differs"),
    (lambda b: flip_byte(next((b / "storage/app/public/production").rglob("*.jpg"))),
     ".jpg: checksum differs"),
    (lambda b: (b / PRIVATE / "aes.key").unlink(), "aes.key: missing"),
    (lambda b: drop_from_manifest(b, f"{PRIVATE}/aes.key"), "aes.key: not in the backup"),
    (lambda b: (b / "config/config.yaml").write_text("zv_app: {port: 1}\n"), "config.yaml: "),
    (lambda b: (b / "extra.sql").write_text("DROP TABLE users;\n"), "extra.sql: not in the manifest"),
    (lambda b: (b / "MANIFEST.json").unlink(), "no MANIFEST.json"),
], ids=["dump", "key", "upload", "key-missing", "key-unlisted", "config", "extra-file",
        "no-manifest"])
def test_a_damaged_backup_is_refused_by_name_and_changes_nothing(source, tmp_path, damage, named):
    backup = tmp_path / "copy"
    shutil.copytree(source["backup"], backup)
    damage(backup)
    with empty_target(source, f"damaged-{tmp_path.name}") as target:
        for args in (["--check"], ["--root", target["root"], "--config", target["config"]]):
            done = run(RESTORE, *args, backup)
            assert done.returncode != 0 and named in done.stderr, (args, done.stderr)
        assert_untouched(target)


@pytest.mark.parametrize("in_use,named", [
    ("config", "config/config.yaml exists"),
    ("key", "aes.key exists"),
    ("tables", "tables"),
])
def test_a_deployment_in_use_is_replaced_only_with_force(source, tmp_path, in_use, named):
    with empty_target(source, f"in-use-{tmp_path.name}") as target:
        root, database = target["root"], target["database"]
        if in_use == "config":
            (root / "config").mkdir()
            (root / "config/config.yaml").write_text("zv_app: {port: 1}\n")
        elif in_use == "key":
            (root / PRIVATE).mkdir(parents=True)
            (root / PRIVATE / "aes.key").write_text("another-key-16by")
        else:
            query(database, "CREATE TABLE users (id INT)")
            query(database, "CREATE TABLE leftover (id INT)")
        args = ["--root", root, "--config", target["config"], source["backup"]]
        refused = run(RESTORE, *args)
        assert refused.returncode != 0 and named in refused.stderr, refused.stderr
        assert (root / "config/config.yaml").exists() == (in_use == "config")
        assert len(tables(database)) == (2 if in_use == "tables" else 0)

        # Next to the Redis that still holds the logouts, the sessions may stay.
        forced = run(RESTORE, "--force", "--keep-sessions", *args)
        assert forced.returncode == 0, forced.stderr
        assert token_secrets(database) == token_secrets(source["database"])
        assert key_of(root) == key_of(source["server"].root)
        assert (root / "config/config.yaml").read_text() == target["config"].read_text()
        names = {t[0] for t in tables(database)}
        assert "users" in names and "leftover" not in names
        assert users(database, key_of(root)) == source["users"]


def test_a_backup_that_cannot_finish_leaves_no_manifest(source, tmp_path):
    root = tmp_path / "deployment"
    (root / "config").mkdir(parents=True)
    config = yaml.safe_load(source["server"].config_path().read_text())
    wrong = "wrong-password-5d1c"
    config["database"]["password"] = wrong
    (root / "config/config.yaml").write_text(yaml.safe_dump(config))
    failed = run(BACKUP, "--root", root, tmp_path / "failed")
    assert failed.returncode != 0 and "dump failed" in failed.stderr, failed.stderr
    assert not (tmp_path / "failed" / "MANIFEST.json").exists()
    assert wrong not in failed.stdout + failed.stderr

    # No key anywhere: refused, for that backup could never be read back.
    (root / "config/config.yaml").write_text(source["server"].config_path().read_text())
    keyless = run(BACKUP, "--root", root, tmp_path / "keyless")
    assert keyless.returncode != 0 and "no AES key" in keyless.stderr, keyless.stderr
    assert not (tmp_path / "keyless" / "MANIFEST.json").exists()

    # The key and the configuration file the server was given in its environment are the ones
    # kept.
    (root / "config/config.yaml").rename(root / "elsewhere.yaml")
    given = run(BACKUP, "--root", root, tmp_path / "given",
                env={"ZV_AES_KEY": "K3yFromTheEnv16b", "APP_CONFIG": "elsewhere.yaml"})
    assert given.returncode == 0, given.stderr
    assert (tmp_path / "given" / PRIVATE / "aes.key").read_text() == "K3yFromTheEnv16b"
    assert (tmp_path / "given/config/config.yaml").read_text() == (
        root / "elsewhere.yaml").read_text()

    # A folder with anything in it is never written into.
    refused = run(BACKUP, "--root", source["server"].root, tmp_path / "given")
    assert refused.returncode != 0 and "not empty" in refused.stderr, refused.stderr


def test_no_password_or_secret_reaches_a_command_line(source, tmp_path):
    """Any local user can read command lines (ps): passwords go through a 0600 file or stdin."""
    path = logging_clients(tmp_path / "clients")
    backup = tmp_path / "backup"
    assert run(BACKUP, "--root", source["server"].root, backup, env=path).returncode == 0
    with empty_target(source, f"quiet-{tmp_path.name}") as target:
        done = run(RESTORE, "--root", target["root"], "--config", target["config"], backup,
                   env=path)
        assert done.returncode == 0, done.stderr
        calls = (tmp_path / "clients" / "calls").read_text()
        assert "mariadb-dump --defaults-file=" in calls and "\nmariadb --defaults-file=" in calls
        secrets = [source["database"]["password"], target["database"]["password"],
                   *token_secrets(target["database"])[0]]
        assert not [s for s in secrets if s in calls], calls
