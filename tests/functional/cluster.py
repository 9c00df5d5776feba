"""Several instances of the server on one host, as deploy/ lays them out: the same port on
127.0.0.11, 127.0.0.12, ..., each in its own folder, one shared storage folder, one database
and one Redis; and requests sent from a chosen loopback source address."""

import http.client
import os
import shutil
import socket
import subprocess
from pathlib import Path

from conftest import SOURCE_DIR, Server, free_port, wait_listening
from installation import SECRET_ENV, install_config

LAYOUT = SOURCE_DIR / "scripts" / "lib" / "instance_layout.sh"
PROXY = "127.0.0.1"  # nginx reaches the instances from here: the one trusted peer


def instance_address(i):
    return f"127.0.0.{10 + i}"


def shared_storage(folder: Path):
    """The one storage folder: the shipped sites and files (no logs, no private files)."""
    shutil.copytree(SOURCE_DIR / "storage", folder,
                    ignore=shutil.ignore_patterns("logs", "private"))
    return folder


def lay_out(folder: Path, storage: Path):
    subprocess.run(["bash", "-c", f'source "{LAYOUT}" && lay_out_instance "$1" "$2"', "layout",
                    str(folder), str(storage)], check=True)
    return folder


def port_free_on(port, hosts):
    for host in hosts:
        with socket.socket() as s:
            try:
                s.bind((host, port))
            except OSError:
                return False
    return True


def shared_port(hosts):
    """One free port on every address."""
    for _ in range(100):
        port = free_port()
        if port_free_on(port, hosts):
            return port
    raise RuntimeError("no port free on every address")


class Instance(Server):
    """A server bound to one loopback address (ZV_HTTP_LISTEN_ADDRESS)."""

    def __init__(self, root: Path, host: str, port: int, env: dict):
        super().__init__(root)
        self.host = host
        self.port = port
        self.env = {**SECRET_ENV, "ZV_HTTP_LISTEN_ADDRESS": host, **env}

    @property
    def url(self):
        return f"http://{self.host}:{self.port}"

    def configure(self, database, redis_port):
        self.write_config(install_config(database, redis_port, self.port))

    def start(self):
        super().start(port=self.port, env=self.env, wait=False)
        if not wait_listening(self.port, self.proc, host=self.host):
            raise AssertionError(f"instance did not listen on {self.url}:\n{self.stdout()}\n"
                                 f"{self.stderr()}\n{self.app_log()}")
        return self

    def terminate(self):
        """TERM, as a service manager's stop sends it; gives the process to wait on."""
        self.proc.terminate()
        return self.proc

    def ready(self):
        try:
            return self.get("/zv/readyz").status_code == 200
        except OSError:
            return False


def fetch(host, port, path, source, method="GET", headers=None, body=None, tls=None):
    """One request on a fresh connection from the source address: (status, headers, body)."""
    if tls is not None:
        conn = http.client.HTTPSConnection(host, port, timeout=30, source_address=(source, 0),
                                           context=tls)
    else:
        conn = http.client.HTTPConnection(host, port, timeout=30, source_address=(source, 0))
    try:
        conn.request(method, path, body=body, headers=headers or {})
        res = conn.getresponse()
        return res.status, res.headers, res.read()
    finally:
        conn.close()


def file_states(roots):
    """path -> (mtime, size) of every file under the roots, links not followed."""
    seen = {}
    for root in roots:
        for dirpath, _, filenames in os.walk(root):
            for name in filenames:
                p = os.path.join(dirpath, name)
                st = os.lstat(p)
                seen[p] = (st.st_mtime_ns, st.st_size)
    return seen


def _hex_address(host, port):
    return "%08X:%04X" % (int.from_bytes(socket.inet_aton(host), "little"), port)


def request_read(host, port, source):
    """Whether the server on host:port holds a connection from source whose bytes it has all
    read (the receive queue of its side of the connection is empty)."""
    local, peer = _hex_address(host, port), _hex_address(source, 0)[:8]
    for line in Path("/proc/net/tcp").read_text().splitlines()[1:]:
        fields = line.split()
        if fields[1] == local and fields[2].startswith(peer) and fields[3] == "01":
            return int(fields[4].split(":")[1], 16) == 0
    return False
