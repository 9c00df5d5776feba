"""Which pages another site may frame. The chat page (`/`, `/frontend/`) carries the sites of
ZV_EMBED_ORIGINS in its frame-ancestors; the back office and the wizard never do, whatever the
setting. The framed chat learns the same sites from a route, and the loader the sites include is
a small script at a fixed address, cached for an hour."""

import gzip

import pytest

from conftest import free_port
from installation import SECRET_ENV

SOURCES = ("default-src 'self'; script-src 'self'; style-src 'self'; "
           "img-src 'self' data: blob: https: http:; media-src 'self' blob: https: http:; "
           "font-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'none'; "
           "form-action 'self'; ")
CHAT_PAGES = ["/", "/frontend/"]
NEVER_FRAMED = ["/admin", "/backend/", "/install"]


def start(server, env):
    """An uninstalled server (no database needed: the pages and the route come before it)."""
    port = free_port()
    only_port = server.root / "only-port.yaml"
    only_port.write_text(f"zv_app:\n    port: {port}\n")
    server.start(port=port, env={**SECRET_ENV, "APP_CONFIG": str(only_port), **env})


@pytest.mark.parametrize("setting, sites", [
    ("", []),
    # Written as people paste them; kept as browsers compare them.
    ("https://Shop.example/, http://127.0.0.2:8080,https://shop.example:443",
     ["https://shop.example", "http://127.0.0.2:8080"]),
])
def test_only_the_chat_page_names_the_embedding_sites(server, setting, sites):
    start(server, {"ZV_EMBED_ORIGINS": setting} if setting else {})
    chat_policy = SOURCES + "frame-ancestors " + " ".join(["'self'", *sites])
    for path in CHAT_PAGES:
        r = server.get(path)
        assert r.status_code == 200 and "text/html" in r.headers["Content-Type"], path
        assert r.headers["Content-Security-Policy"] == chat_policy, path
        # The older header would refuse every other site: it goes when there are sites.
        assert r.headers.get("X-Frame-Options") == (None if sites else "SAMEORIGIN"), path
    for path in NEVER_FRAMED:
        r = server.get(path)
        assert r.status_code == 200 and "text/html" in r.headers["Content-Type"], path
        assert r.headers["Content-Security-Policy"] == SOURCES + "frame-ancestors 'self'", path
        assert r.headers["X-Frame-Options"] == "SAMEORIGIN", path

    answer = server.get("/zv/embed/get_embed_setting").json()
    assert answer["code"] == 200 and answer["data"] == {"origins": sites}


def test_the_loader_is_small_and_cached_for_an_hour(server):
    start(server, {})
    for path in ["/frontend/embed.js", "/frontend/embed-preview.html", "/frontend/embed-preview.js"]:
        for method in ["GET", "HEAD"]:
            r = server.request(method, path)
            assert r.status_code == 200, (method, path)
            assert r.headers["Cache-Control"] == "public, max-age=3600", (method, path)
    r = server.get("/frontend/embed.js", headers={"Accept-Encoding": "gzip"}, stream=True)
    sent = r.raw.read(decode_content=False)
    assert r.status_code == 200
    assert r.headers["Content-Type"].startswith(("text/javascript", "application/javascript"))
    assert r.headers.get("Content-Encoding") == "gzip"
    assert len(sent) < 5 * 1024, f"the loader is {len(sent)} bytes gzipped"
    text = gzip.decompress(sent).decode()
    assert "/frontend/" in text and "postMessage" in text
    # The rest of the chat's files keep their long cache.
    assert server.get("/frontend/").headers["Cache-Control"] == "public, max-age=259200"
