"""docs/openapi.json against the server's own answers. The conftest hook checks every JSON answer
of a described route during the whole suite; here, every described route is called once, and
the checker is shown to refuse answers that differ from the description."""

import copy
import json

import pytest

from conftest import API_DOC
from openapi_check import KEYWORDS
from installation import NOT_FOUND, admin_token, installed_site

DIAGNOSTICS = {"ZV_HTTP_DIAGNOSTIC_ROUTES": "1"}


@pytest.fixture(scope="module")
def installed(tmp_path_factory, mysql_port, redis_port):
    with installed_site(tmp_path_factory.mktemp("api-doc"), mysql_port, redis_port,
                        DIAGNOSTICS) as (server, _):
        yield server, admin_token(server)


def described_routes():
    for path, methods in API_DOC.doc["paths"].items():
        for method, op in methods.items():
            yield method.upper(), path, op


def call(server, method, path, op, token):
    """The route with an empty request: a JSON body where it reads one, the token where it
    asks for one."""
    headers = {"Authorization": token} if op["security"] else {}
    body = op.get("requestBody", {}).get("content", {})
    return server.request(method, path, headers=headers,
                          json={} if "application/json" in body else None)


def test_every_described_route_answers_as_described(installed):
    server, token = installed
    # The logout spends the token: last.
    routes = sorted(described_routes(), key=lambda r: r[1].endswith("/admin/logout"))
    assert routes, "the description lists no route"
    for method, path, op in routes:
        r = call(server, method, path, op, token)
        assert r.text != NOT_FOUND, f"{method} {path} is described but not served"
        found = API_DOC.check_answer(method, r.url, r.status_code, r.headers.get("Content-Type"),
                                     r.content)
        assert found in (None, []), (method, path, found, r.text[:300])
        if "application/json" in r.headers.get("Content-Type", ""):
            assert found == [], (method, path, "a JSON answer went unchecked")


def info_answer(server):
    r = server.get("/zv/info")
    assert r.status_code == 200 and r.json()["code"] == 200, r.text
    return r


def mutated(body, change):
    body = copy.deepcopy(body)
    change(body)
    return json.dumps(body).encode()


# Each change makes the real answer of /zv/info one the description does not allow.
MISMATCHES = [
    ("a data key missing", lambda b: b["data"].pop(next(iter(b["data"]))), "no key"),
    ("a data key added", lambda b: b["data"].update(surprise=1), "'surprise' is not described"),
    ("an integer where a text is", lambda b: b["data"].update(
        {k: 7 for k, v in b["data"].items() if isinstance(v, str)}), "string expected"),
    ("another success code", lambda b: b.update(code=201), "201"),
    ("another message", lambda b: b.update(msg="ok"), "\"ok\""),
    ("exec_time as text", lambda b: b.update(exec_time="3"), "integer expected"),
    ("no envelope", lambda b: b.pop("code"), "no key 'code'"),
    ("data null on success", lambda b: b.update(data=None), "null"),
]


@pytest.mark.parametrize("change,expected", [m[1:] for m in MISMATCHES],
                         ids=[m[0] for m in MISMATCHES])
def test_the_checker_refuses_an_answer_that_differs(serving, change, expected):
    r = info_answer(serving)
    assert API_DOC.check_answer("GET", r.url, 200, r.headers["Content-Type"], r.content) == []
    found = API_DOC.check_answer("GET", r.url, 200, r.headers["Content-Type"],
                                 mutated(r.json(), change))
    assert found and expected in " ".join(found), found


def test_the_checker_refuses_an_undescribed_status_and_checks_only_json(serving):
    r = info_answer(serving)
    assert API_DOC.check_answer("GET", r.url, 418, "application/json", r.content) == [
        "status 418 is not described"]
    assert API_DOC.check_answer("GET", r.url, 200, "text/plain", b"x") is None
    assert API_DOC.check_answer("GET", serving.url + "/zv/not-described", 200,
                                "application/json", r.content) is None


def test_the_checker_knows_every_keyword_the_description_uses():
    with pytest.raises(ValueError):
        API_DOC.errors({"type": "string", "pattern": "^x$"}, "x")
    used = set()
    for schema in API_DOC.schemas_in_use():
        used |= set(schema)
    assert used <= KEYWORDS, used - KEYWORDS
    assert {"$ref", "anyOf", "const", "additionalProperties", "required"} <= used
