"""Reading the metrics listener's exposition."""

import requests


def scrape(address):
    r = requests.get(f"http://{address}/metrics", timeout=10)
    assert r.status_code == 200 and r.headers["Content-Type"].startswith("text/plain")
    return r.text


def value(text, sample):
    """The value of one sample line ("name{labels}"), 0 when absent."""
    for line in text.splitlines():
        if line.startswith(sample + " "):
            return float(line.rsplit(" ", 1)[1])
    return 0.0
