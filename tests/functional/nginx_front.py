"""Debian's nginx in front of test instances, running the deployment's own site file
(deploy/nginx/vo-ded-ide.conf, rendered by scripts/lib/nginx_site.py) under a private prefix,
as an unprivileged process, with a self-signed certificate made for the test."""

import datetime
import ipaddress
import os
import shutil
import ssl
import subprocess
import sys
from pathlib import Path

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

from conftest import SOURCE_DIR, free_port, wait_listening

sys.path.insert(0, str(SOURCE_DIR / "scripts" / "lib"))
import nginx_site  # noqa: E402

NGINX = shutil.which("nginx") or "/usr/sbin/nginx"
HOST = "127.0.0.1"


def self_signed(folder: Path):
    """A certificate for 127.0.0.1 and its key; gives (cert path, key path)."""
    key = ec.generate_private_key(ec.SECP256R1())
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "vo-ded-ide test")])
    now = datetime.datetime.now(datetime.timezone.utc)
    cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name)
            .public_key(key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(minutes=5))
            .not_valid_after(now + datetime.timedelta(days=1))
            .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address(HOST))]),
                           critical=False)
            .sign(key, hashes.SHA256()))
    folder.mkdir(parents=True, exist_ok=True)
    cert_path, key_path = folder / "cert.pem", folder / "key.pem"
    cert_path.write_bytes(cert.public_bytes(serialization.Encoding.PEM))
    key_path.write_bytes(key.private_bytes(serialization.Encoding.PEM,
                                           serialization.PrivateFormat.PKCS8,
                                           serialization.NoEncryption()))
    return cert_path, key_path


def _unprivileged(prefix: Path):
    """The command prefix that runs nginx as nobody when the tests run as root, after letting
    nobody into the prefix (the folders above it only to pass through)."""
    if os.geteuid() != 0:
        return []
    for p in [prefix, *prefix.parents]:
        if p == Path("/"):
            break
        os.chmod(p, os.stat(p).st_mode | 0o001)
    for dirpath, dirnames, filenames in os.walk(prefix):
        for name in [dirpath, *(os.path.join(dirpath, n) for n in dirnames + filenames)]:
            os.chown(name, 65534, 65534)
    return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]


def check_config(conf: Path):
    """nginx -t on a configuration: (exit status, its report)."""
    done = subprocess.run([NGINX, "-t", "-q", "-c", str(conf), "-p", str(conf.parent)],
                          capture_output=True, text=True)
    return done.returncode, done.stderr


class Nginx:
    """nginx on a free port of 127.0.0.1, TLS with a test certificate, in front of upstreams."""

    def __init__(self, prefix: Path, upstreams):
        self.prefix = prefix
        self.port = free_port()
        self.cert, key = self_signed(prefix / "tls")
        self.conf = nginx_site.write_config(prefix, upstreams, f"{HOST}:{self.port}",
                                            self.cert, key)
        self.proc = None

    @property
    def url(self):
        return f"https://{HOST}:{self.port}"

    def ssl_context(self):
        return ssl.create_default_context(cafile=str(self.cert))

    def start(self):
        status, report = check_config(self.conf)
        assert status == 0, report
        command = _unprivileged(self.prefix) + [NGINX, "-c", str(self.conf), "-p",
                                                str(self.prefix)]
        self.proc = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                                     stderr=open(self.prefix / "logs" / "stderr.log", "ab"))
        if wait_listening(self.port, self.proc, timeout=15, host=HOST):
            return self
        raise AssertionError("nginx did not listen:\n" + self.error_log())

    def error_log(self):
        p = self.prefix / "logs" / "error.log"
        return p.read_text(errors="replace") if p.exists() else ""

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()  # fast shutdown of the master and its workers
            try:
                self.proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

