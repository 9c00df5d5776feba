"""Browser tests: the real binary, MariaDB and Redis, driven through Debian's Chromium by the
node scenarios in web/tests (playwright-core). Screenshots go to build/screenshots."""

import importlib.util
import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

# The functional tests' harness (servers, deployments, databases) and helpers, shared as they are.
FUNCTIONAL = Path(__file__).resolve().parents[1] / "functional"
sys.path.insert(0, str(FUNCTIONAL))
_spec = importlib.util.spec_from_file_location("functional_conftest", FUNCTIONAL / "conftest.py")
_harness = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_harness)
globals().update({k: v for k, v in vars(_harness).items() if not k.startswith("_")})
SOURCE_DIR = _harness.SOURCE_DIR

SCENARIOS = SOURCE_DIR / "web" / "tests"


def run_scenario(name, timeout=300, **params):
    """Runs web/tests/NAME.mjs with the parameters; fails the test with its output."""
    env = {**os.environ, "ZV_BROWSER_PARAMS": json.dumps(params),
           "ZV_SCREENSHOT_DIR": str(SOURCE_DIR / "build" / "screenshots")}
    proc = subprocess.run(["node", str(SCENARIOS / "harness.mjs"), name], env=env,
                          capture_output=True, text=True, timeout=timeout)
    if proc.returncode != 0:
        pytest.fail(f"scenario {name} failed:\n{proc.stdout}\n{proc.stderr}", pytrace=False)
    return proc.stdout


@pytest.fixture
def scenario():
    return run_scenario


def png(width, height, rgb):
    from mock_remote import png as make
    return make(width, height, rgb)


@pytest.fixture
def mock_remote():
    from mock_remote import MockRemote
    with MockRemote() as mock:
        yield mock


def mock_env(mock):
    """Points the seeded content that leaves the machine at the mock instead."""
    return {
        "ZV_QUOTE_SERVICE_URL": mock.url,
        "ZV_PRODUCT_PAGE_URL": mock.url + "/product",
        "ZV_RANDOM_IMAGE_LINKS": " \n".join(f"{mock.url}/img/feed-{i}.png" for i in range(3)),
        "ZV_RANDOM_VIDEO_LINKS": " \n".join(f"{mock.url}/video/feed-{i}.mp4" for i in range(3)),
    }


@pytest.fixture
def installed(server, database, redis_port, mock_remote):
    """A server installed from a complete config.yaml, with its own database and the mock."""
    from installation import start_installed
    start_installed(server, database, redis_port, env=mock_env(mock_remote))
    return server
