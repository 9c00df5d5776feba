"""Uploads from strangers store nothing: the token is checked on the request head, before any
byte of the body is read, and the bodies in progress have a bound on disk together."""

import json
import socket

from installation import admin_token, installed_site

UPLOAD = "/zv/api/admin/image_upload"
MB = 1 << 20


def head_only(port, headers):
    """Sends the head of a 30 MB upload, no body, and reads the answer that comes anyway."""
    lines = [f"POST {UPLOAD} HTTP/1.1", f"Host: 127.0.0.1:{port}",
             "Content-Type: multipart/form-data; boundary=b", f"Content-Length: {30 * MB}",
             *headers, "", ""]
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall("\r\n".join(lines).encode())
        answer = b""
        while chunk := s.recv(65536):
            answer += chunk
    head, _, body = answer.partition(b"\r\n\r\n")
    return head.decode(), body


def temporary_files(server):
    folder = server.root / "storage" / "tmp"
    return sorted(p.name for p in folder.iterdir()) if folder.exists() else []


def test_refused_before_the_body_and_bounded_together(tmp_path, mysql_port, redis_port):
    env = {"ZV_HTTP_MAX_BODIES_IN_FLIGHT_BYTES": str(20 * MB)}
    with installed_site(tmp_path, mysql_port, redis_port, env=env) as (server, _):
        forged = "Bearer eyJhbGciOiJIUzI1NiJ9.eyJpc3MiOiJ4In0.c2lnbmF0dXJl"
        for headers in ([], [f"Authorization: {forged}"], ["Authorization: Bearer"]):
            head, body = head_only(server.port, headers)
            assert head.startswith("HTTP/1.1 200") and "Connection: close" in head, head
            assert json.loads(body)["code"] == 40100, body
            assert temporary_files(server) == [], headers
        # A valid token passes the head check; 30 MB does not fit in the 20 MB bound.
        head, body = head_only(server.port, [f"Authorization: {admin_token(server)}"])
        assert head.startswith("HTTP/1.1 503"), head
        assert temporary_files(server) == []
