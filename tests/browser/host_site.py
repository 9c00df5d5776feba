"""Another site's pages, served from another loopback address: a shop that includes the chat
by the one line of the embed loader, under a content policy of its own."""

import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# The shop's own styles aim at the widget on purpose: every rule would break it if it reached it.
HOSTILE_CSS = """
* { font-family: serif !important; color: #a00 !important; box-sizing: content-box !important; }
body { margin: 0; padding: 16px; background: #fff; font-size: 20px; line-height: 1.6; }
div, button, iframe, svg, span { display: none !important; }
zv-chat-widget, body > :last-child { display: none !important; position: static !important;
  transform: scale(0) !important; opacity: 0 !important; }
"""

# A page of another site still, framed by the shop (think of an advertisement): it sends the widget
# and every frame it can reach the messages the chat would send, then says it is done.
IMPOSTOR_JS = """
const fake = [{ zv: 'embed', type: 'unread', count: 7 }, { zv: 'embed', type: 'close' },
  { zv: 'embed', type: 'title', title: 'Fake title' }, { zv: 'embed', type: 'closed' }];
for (const m of fake) {
  parent.postMessage(m, '*');
  for (let i = 0; i < parent.frames.length; i += 1) parent.frames[i].postMessage(m, '*');
}
parent.postMessage({ impostor: 'done', frames: parent.frames.length }, '*');
"""

# The shop's own script: globals of everyday names, and a record of what the page's window holds
# before the loader runs.
SHOP_JS = """
var start = 'shop', frame = 'shop', el = 'shop', svg = 'shop', TAG = 'shop';
window.__shopGlobals = Object.keys(window);
"""


def shop_page(loader_line):
    return f"""<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Corner Shop</title>
<link rel="stylesheet" href="/shop.css">
<script src="/shop.js"></script>
</head>
<body>
<header><h1>Corner Shop</h1></header>
<main><p>Fresh fruit every morning.</p><p><a href="/about">About us</a></p></main>
{loader_line}
</body>
</html>
"""


class HostSite:
    """Serves the shop on `address` (a loopback address other than the server's) and a free port;
    `chat`, the chat server's origin once it runs, is what the shop's policy lets in for the
    loader and its frame."""

    def __init__(self, address, loader_attributes=""):
        self.chat = ""
        self.framed = []  # other sites' pages the shop frames
        self.attributes = loader_attributes
        site = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                kind, body = site.page(self.path.split("?")[0])
                self.send_response(200 if body is not None else 404)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Security-Policy", site.policy())
                body = (body or "not found").encode()
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.httpd = ThreadingHTTPServer((address, 0), Handler)
        self.url = f"http://{address}:{self.httpd.server_address[1]}"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def policy(self):
        frames = " ".join([self.chat, *self.framed])
        return (f"default-src 'self'; script-src 'self' {self.chat}; style-src 'self'; "
                f"frame-src {frames}; img-src 'self'; object-src 'none'; base-uri 'none'")

    def page(self, path):
        line = (f'<script src="{self.chat}/frontend/embed.js" async{self.attributes}></script>')
        return {
            "/": ("text/html; charset=utf-8", shop_page(line)),
            "/about": ("text/html; charset=utf-8", shop_page("")),
            "/shop.css": ("text/css", HOSTILE_CSS),
            "/shop.js": ("text/javascript", SHOP_JS),
            "/impostor": ("text/html; charset=utf-8",
                          '<!doctype html><title>ad</title><script src="/impostor.js"></script>'),
            "/impostor.js": ("text/javascript", IMPOSTOR_JS),
        }.get(path, ("text/plain", None))

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()
