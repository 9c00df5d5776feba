"""A local stand-in for the remote JSON services that custom APIs call, and for the media links
that replies point to. Each path answers one kind of reply."""

import json
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, urlsplit


def png(width, height, rgb):
    """A small solid-colour PNG, so that images in replies really load."""
    def chunk(kind, data):
        body = kind + data
        return len(data).to_bytes(4, "big") + body + zlib.crc32(body).to_bytes(4, "big")
    row = b"\x00" + bytes(rgb) * width
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", width.to_bytes(4, "big") + height.to_bytes(4, "big") + b"\x08\x02\x00\x00\x00")
            + chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


XSS_HTML = ('<b>加粗</b><script>window.__xss = "script"</script>'
            '<img src="/img/none.png" onerror="window.__xss = \'onerror\'">'
            '<a href="javascript:window.__xss = \'link\'">危险链接</a>'
            '<a href="https://example.com/page">正常链接</a>')


class MockRemote:
    def __init__(self):
        self.calls = []
        self.answers = {}
        self.delays = {}
        # Answers as sent, whatever they hold: path -> (status, content type, text).
        self.raw = {}
        mock = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                parts = urlsplit(self.path)
                query = dict(parse_qsl(parts.query, keep_blank_values=True))
                mock.calls.append({"path": parts.path, "query": query,
                                   "headers": dict(self.headers.items())})
                status, kind, body = mock.answer(parts.path, query)
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        self.url = f"http://127.0.0.1:{self.port}"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def answer(self, path, query):
        time.sleep(self.delays.get(path, 0))
        if path.startswith("/img/") and path != "/img/none.png":
            colour = (60 + len(path) * 7 % 180, 120, 200)
            return 200, "image/png", png(40, 30, colour)
        if path in self.raw:
            status, kind, text = self.raw[path]
            return status, kind, text.encode()
        if path in self.answers:
            value = self.answers[path]
            return 200, "application/json", json.dumps(value(query) if callable(value) else value,
                                                       ensure_ascii=False).encode()
        if path == "/echo":
            return 200, "application/json", json.dumps(query, ensure_ascii=False).encode()
        return 404, "text/plain", b"not here"

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()
