"""Uploads from strangers store nothing: the token is checked on the request head, before any
byte of the body is read, and the bodies in progress have a bound on disk together. A token
logged out on any instance is refused there too, though the head check never asks Redis."""

import json
import socket

from cluster import Instance, instance_address, shared_port
from conftest import fresh_database, make_deployment
from installation import admin_token, envelope, execute, installed_site, wait_until

UPLOAD = "/zv/api/admin/image_upload"
LOGOUT = "/zv/api/admin/admin/logout"
MB = 1 << 20


def head_only(port, headers, host="127.0.0.1"):
    """Sends the head of a 30 MB upload, no body, and reads the answer that comes anyway."""
    lines = [f"POST {UPLOAD} HTTP/1.1", f"Host: {host}:{port}",
             "Content-Type: multipart/form-data; boundary=b", f"Content-Length: {30 * MB}",
             *headers, "", ""]
    with socket.create_connection((host, port), timeout=10) as s:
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


def test_a_logged_out_token_stores_nothing_here_or_on_another_instance(tmp_path, mysql_port,
                                                                       redis_port):
    # The bodies' bound is below the upload's size: a token that passes the head check gets 503
    # before the body, one that does not gets the token error; neither stores a byte.
    env = {"ZV_HTTP_MAX_BODIES_IN_FLIGHT_BYTES": str(20 * MB)}
    hosts = [instance_address(i) for i in (1, 2)]
    port = shared_port(hosts)

    def head_check(instance, token):
        head, body = head_only(instance.port, [f"Authorization: {token}"], instance.host)
        assert temporary_files(instance) == [], instance.host
        if head.startswith("HTTP/1.1 503"):
            return "passed"
        assert head.startswith("HTTP/1.1 200") and "Connection: close" in head, head
        return json.loads(body)["code"]

    with fresh_database(mysql_port) as database:
        a, b = (Instance(make_deployment(tmp_path / host), host, port, env) for host in hosts)
        try:
            for instance in (a, b):
                instance.configure(database, redis_port)
            # A logout counts at once (no grace period) from the next start on.
            a.start()
            assert wait_until(a.ready, 30), a.app_log()
            execute(database, "UPDATE jwts SET jwt_blacklist_grace_period = 0")
            a.stop()
            for instance in (a, b):
                instance.start()
                assert wait_until(instance.ready, 30), instance.app_log()

            token = admin_token(a)
            assert [head_check(i, token) for i in (a, b)] == ["passed", "passed"]
            assert envelope(a.post(LOGOUT, headers={"Authorization": token}))["code"] == 200
            assert head_check(a, token) == 40100
            # The other instance hears of it through Redis, shortly.
            assert wait_until(lambda: head_check(b, token) == 40100), b.app_log()

            # A restart does not forget: the blacklist is loaded before the routes exist.
            b.stop()
            b.start()
            assert wait_until(b.ready, 30), b.app_log()
            assert head_check(b, token) == 40100
        finally:
            a.stop()
            b.stop()
