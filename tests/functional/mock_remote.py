"""A local stand-in for the remote JSON services that custom APIs call."""

import http.server
import json
import socket
import threading
import time
from urllib.parse import urlsplit


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):  # keep the test output clean
        pass

    def do_GET(self):
        remote = self.server.remote
        remote.record(self)
        route = remote.route_for(urlsplit(self.path).path)
        status, body, content_type, delay = route
        # A remote that drops its kept-alive connections between calls: the answer says
        # nothing of it, and the socket closes once it is out.
        self.close_connection = remote.drop_connections
        if delay:
            time.sleep(delay)
        if callable(body):
            body = body(self)
        if not isinstance(body, (bytes, str)):
            body = json.dumps(body, ensure_ascii=False)
        data = body.encode() if isinstance(body, str) else body
        try:
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        except OSError:
            pass  # the caller gave up


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 1024


class MockRemote:
    """Serves routes set by the tests and keeps every request it saw (path with query and
    headers as sent)."""

    def __init__(self):
        self._routes = {}
        self._lock = threading.Lock()
        self.requests = []
        self.drop_connections = False
        self._server = _Server(("127.0.0.1", 0), _Handler)
        self._server.remote = self
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}"

    def set(self, path, body, status=200, content_type="application/json", delay=0.0):
        with self._lock:
            self._routes[path] = (status, body, content_type, delay)

    def route_for(self, path):
        with self._lock:
            return self._routes.get(path, (404, {"error": "no route"}, "application/json", 0.0))

    def record(self, handler):
        with self._lock:
            self.requests.append({"target": handler.path,
                                  "headers": list(handler.headers.items()),
                                  "client": handler.client_address})

    def connections(self, path_prefix):
        """How many connections the requests for the path came over."""
        with self._lock:
            return len({r["client"] for r in self.requests if r["target"].startswith(path_prefix)})

    def last(self, path_prefix):
        with self._lock:
            for r in reversed(self.requests):
                if r["target"].startswith(path_prefix):
                    return r
        return None

    def count(self, path_prefix):
        with self._lock:
            return sum(1 for r in self.requests if r["target"].startswith(path_prefix))

    def close(self):
        self._server.shutdown()
        self._server.server_close()


class SilentRemote:
    """Accepts connections and never answers: a remote that hangs."""

    def __init__(self):
        self._sock = socket.socket()
        self._sock.bind(("127.0.0.1", 0))
        self._sock.listen(1024)
        self.port = self._sock.getsockname()[1]
        self._conns = []
        self._stop = False
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}"

    def _accept(self):
        while not self._stop:
            try:
                conn, _ = self._sock.accept()
            except OSError:
                return
            self._conns.append(conn)

    def close(self):
        self._stop = True
        self._sock.close()
        for c in self._conns:
            c.close()


def closed_port():
    """A loopback port with nothing listening on it."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
