#!/usr/bin/env python3
"""Turns deploy/nginx/vo-ded-ide.conf into a runnable nginx configuration for this machine.

The site file is what an operator installs; scripts/cluster and the tests run that same file
with the instances, the listen address and the certificate of the moment swapped in, under a
private prefix (no root, no system folders). Each swap must match, so a change of the site file
that the swaps no longer fit fails here instead of being silently left out.

  nginx_site.py PREFIX LISTEN UPSTREAM... [--cert CERT --key KEY]

writes PREFIX/nginx.conf (plain HTTP without --cert) and prints its path.
"""

import argparse
import re
import sys
from pathlib import Path

SITE = Path(__file__).resolve().parents[2] / "deploy" / "nginx" / "vo-ded-ide.conf"


def _swap(pattern, replacement, text, flags=re.M, count=0):
    new, n = re.subn(pattern, replacement, text, count=count, flags=flags)
    if n == 0:
        raise ValueError(f"site file no longer matches {pattern!r}")
    return new


def render_site(upstreams, listen, cert=None, key=None, site_text=None):
    """The site with the given instances (host:port), one listen address (host:port), TLS with
    cert/key when given, else plain HTTP; the port-80 redirect server is left out."""
    text = site_text if site_text is not None else SITE.read_text()
    servers = re.findall(r"^(\s*)server (\S+)( max_fails=.*;)$", text, flags=re.M)
    if not servers:
        raise ValueError("site file has no upstream server lines")
    indent, _, params = servers[0]
    lines = "".join(f"{indent}server {u}{params}\n" for u in upstreams)
    text = _swap(r"(?:^\s*server \S+ max_fails=.*;\n)+", lines, text)
    text = _swap(r"^server \{\n(?:(?!^\}).*\n)*?\s*return 301 .*\n\}\n\n?", "", text)
    text = _swap(r"^\s*listen \[::\]:443 .*\n", "", text)
    if cert:
        text = _swap(r"listen 443 ssl", f"listen {listen} ssl", text)
        text = _swap(r"ssl_certificate \S+;", f"ssl_certificate {cert};", text)
        text = _swap(r"ssl_certificate_key \S+;", f"ssl_certificate_key {key};", text)
        # A private session cache: shared memory zones of two test servers must not meet.
        text = _swap(r"ssl_session_cache \S+;", "ssl_session_cache none;", text)
    else:
        text = _swap(r"listen 443 ssl http2;", f"listen {listen};", text)
        text = _swap(r"^\s*ssl_.*\n", "", text)
    return text


def main_config(prefix, site_path):
    """An nginx.conf that keeps every file under prefix and runs in the foreground."""
    p = Path(prefix)
    temp = "\n".join(f"    {kind}_temp_path {p}/temp/{kind};"
                     for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
    return f"""daemon off;
worker_processes 2;
pid {p}/nginx.pid;
error_log {p}/logs/error.log warn;
events {{
    worker_connections 1024;
}}
http {{
    access_log {p}/logs/access.log;
{temp}
    include {site_path};
}}
"""


def write_config(prefix, upstreams, listen, cert=None, key=None):
    """Lays out prefix (logs/, temp/, site.conf, nginx.conf); gives the nginx.conf path."""
    p = Path(prefix)
    (p / "logs").mkdir(parents=True, exist_ok=True)
    (p / "temp").mkdir(parents=True, exist_ok=True)
    site = p / "site.conf"
    site.write_text(render_site(upstreams, listen, cert, key))
    conf = p / "nginx.conf"
    conf.write_text(main_config(p, site))
    return conf


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("prefix")
    parser.add_argument("listen")
    parser.add_argument("upstreams", nargs="+")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    print(write_config(Path(args.prefix).resolve(), args.upstreams, args.listen, args.cert,
                       args.key))


if __name__ == "__main__":
    sys.exit(main())
