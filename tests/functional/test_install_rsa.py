"""The RSA key pair written at every start and the three endpoints of the users' group."""

import base64
import os
import stat

import pytest
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import padding

from installation import (RSA_DECRYPT, RSA_ENCRYPT, RSA_PUBLIC_KEY, envelope, installed_site,
                          restart, start_installed)

ENCRYPTED = "RSA临时加密成功（此接口本地开发测试时使用，生产环境禁止明文传输隐私数据）"
DECRYPTED = "RSA临时解密成功（此接口本地开发测试时使用，生产环境禁止明文传输隐私数据）"


@pytest.fixture(scope="module")
def installed(tmp_path_factory, mysql_port, redis_port):
    with installed_site(tmp_path_factory.mktemp("rsa"), mysql_port, redis_port) as (server, _):
        yield server


def key_dir(server):
    return server.root / "storage" / "app" / "private" / "rsa"


def public_key(server):
    pem = (key_dir(server) / "public.pem").read_text()
    return serialization.load_pem_public_key(pem.replace("rsa PUBLIC KEY", "PUBLIC KEY").encode())


def private_key(server):
    pem = (key_dir(server) / "private.pem").read_text()
    return serialization.load_pem_private_key(
        pem.replace("rsa PRIVATE KEY", "RSA PRIVATE KEY").encode(), password=None)


def encrypt(server, plain):
    return envelope(server.get(RSA_ENCRYPT, params={"plain_text": plain}))


def decrypt(server, cipher):
    return envelope(server.get(RSA_DECRYPT, params={"encrypted_base64_str": cipher}))


def test_public_key_and_key_files(installed):
    body = envelope(installed.get(RSA_PUBLIC_KEY))
    assert (body["code"], body["msg"]) == (200, "RSA公钥获取成功")
    assert body["data"] == (key_dir(installed) / "public.pem").read_text()
    assert body["data"].startswith("-----BEGIN rsa PUBLIC KEY-----\n")
    assert public_key(installed).key_size == 2048
    assert private_key(installed).private_numbers().public_numbers.e == 65537
    umask = os.umask(0)
    os.umask(umask)
    modes = {name: stat.S_IMODE((key_dir(installed) / name).stat().st_mode)
             for name in ("private.pem", "public.pem")}
    assert stat.S_IMODE(key_dir(installed).stat().st_mode) == 0o700
    assert modes == {"private.pem": 0o600, "public.pem": 0o666 & ~umask}


@pytest.mark.parametrize("plain", ["hello", "中文 + / = & ? %", "a" * 245, "中" * 81],
                         ids=["ascii", "specials", "245-bytes", "243-bytes-chinese"])
def test_round_trip(installed, plain):
    body = encrypt(installed, plain)
    assert (body["code"], body["msg"]) == (200, ENCRYPTED)
    assert list(body["data"]) == ["plain_text", "encrypted_base64_str"]
    cipher = body["data"]["encrypted_base64_str"]
    assert body["data"]["plain_text"] == plain
    # The ciphertext is PKCS#1 v1.5 under the key in public.pem, standard Base64.
    assert private_key(installed).decrypt(base64.b64decode(cipher), padding.PKCS1v15()).decode() == plain
    body = decrypt(installed, cipher)
    assert (body["code"], body["msg"]) == (200, DECRYPTED)
    assert body["data"] == {"encrypted_base64_str": cipher, "plain_text": plain}
    assert list(body["data"]) == ["encrypted_base64_str", "plain_text"]


def test_decrypts_what_a_client_encrypted(installed):
    cipher = base64.b64encode(public_key(installed).encrypt(b"from a client", padding.PKCS1v15()))
    assert decrypt(installed, cipher.decode())["data"]["plain_text"] == "from a client"


@pytest.mark.parametrize("path, params, message", [
    (RSA_ENCRYPT, {"plain_text": "a" * 246}, "明文太长，无法加密"),
    (RSA_ENCRYPT, {"plain_text": "中" * 82}, "明文太长，无法加密"),
    (RSA_ENCRYPT, {}, "需要加密的数据不能为空"),
    (RSA_ENCRYPT, {"plain_text": ""}, "需要加密的数据不能为空"),
    (RSA_DECRYPT, {}, "需要解密的数据不能为空"),
    (RSA_DECRYPT, {"encrypted_base64_str": ""}, "需要解密的数据不能为空"),
], ids=["246-bytes", "246-bytes-chinese", "no-plain", "empty-plain", "no-cipher", "empty-cipher"])
def test_refusals(installed, path, params, message):
    body = envelope(installed.get(path, params=params))
    assert (body["code"], body["msg"], body["data"]) == (40000, message, None)


def test_unencoded_plus_fails_base64(installed):
    key = public_key(installed)
    cipher = next(c for c in (base64.b64encode(key.encrypt(b"x", padding.PKCS1v15())).decode()
                              for _ in range(100)) if "+" in c)
    body = envelope(installed.get(RSA_DECRYPT + "?encrypted_base64_str=" + cipher))
    assert body["code"] == 40000 and body["msg"].startswith("Base64解码加密的字符串失败："), body


def test_ciphertext_of_an_earlier_run_fails(server, database, redis_port):
    start_installed(server, database, redis_port)
    cipher = encrypt(server, "before restart")["data"]["encrypted_base64_str"]
    restart(server)
    body = decrypt(server, cipher)
    assert body["code"] == 40000 and body["msg"].startswith("解密失败："), body
    assert len(body["msg"]) > len("解密失败：")


def test_missing_public_key_is_a_server_error(server, database, redis_port):
    start_installed(server, database, redis_port)
    (key_dir(server) / "public.pem").unlink()
    response = server.get(RSA_PUBLIC_KEY)
    assert response.status_code == 500
    assert (response.json()["code"], response.json()["msg"]) == (500, "Internal Server Error")
    assert server.wait_for_log("[Recovery]")
    report = server.app_log()[server.app_log().index("[Recovery]") - 40:]
    assert "\x1b[31m" in report and "panic recovered:" in report
