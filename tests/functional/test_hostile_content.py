"""What strangers, remote services and uploads can send: values nested far deeper than any real
answer, uploaded pages and pictures that could run script, and the headers that keep the sites'
pages from being framed or sniffed."""

import pytest

from bot_site import add_api, bot_site, run_api
from installation import admin_token, envelope, query

DEPTH = 100_000
UPLOAD = "/zv/api/admin/image_upload"
PREVIEW = "/zv/api/admin/my_bot/preview_my_bot_user_own_api"
PAGE_POLICY = ("default-src 'self'; script-src 'self'; style-src 'self'; "
               "img-src 'self' data: blob: https: http:; media-src 'self' blob: https: http:; "
               "font-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'none'; "
               "form-action 'self'; frame-ancestors 'self'")


@pytest.fixture(scope="module")
def site(tmp_path_factory, mysql_port, redis_port):
    with bot_site(tmp_path_factory.mktemp("hostile"), mysql_port, redis_port) as s:
        yield s


def nested(depth):
    return "[" * depth + "1" + "]" * depth


def still_serving(server, database, mock):
    assert server.get("/zv/info").status_code == 200
    mock.set("/plain", {"v": "ok"})
    api = add_api(database, mock.url + "/plain", content="{{.v}}")
    assert run_api(server, api)["data"]["content"] == "ok"


def test_deep_remote_answers_fail_as_answers_that_do_not_parse(site):
    server, database, mock = site
    cases = [
        # (answer, the API's templates)
        ('{"imgs":' + nested(DEPTH) + "}", {"images": "{{.imgs}}"}),
        ('{"list":' + nested(DEPTH) + "}", {"data": "{{.list}}", "first_key_value": "{{.list}}"}),
        ('{"a":' + nested(DEPTH) + "}", {"content": "{{.a}}"}),
        ('{"s":"' + "[" * 600 + '","d":' + nested(600) + "}", {"content": "{{.s}}"}),
    ]
    for answer, templates in cases:
        mock.set("/deep", answer.encode())
        api = add_api(database, mock.url + "/deep", **templates)
        body = run_api(server, api)
        assert body["code"] == 40000 and body["data"] is None, body["msg"][:200]
        assert body["msg"].startswith("解析 JSON 出错:parse error at line 1, column ")
        assert "nesting deeper than 512 levels<br><br><span style='color:red;'>接口响应结果为：" \
            in body["msg"]
        still_serving(server, database, mock)

    # Deep but within the bound: filled as usual.
    mock.set("/fine", '{"imgs":[' + nested(400) + ',"x"]}')
    api = add_api(database, mock.url + "/fine", images="{{.imgs}}")
    images = run_api(server, api)["data"]["images"]
    assert [i["url"] for i in images] == [nested(400), "x"]


def test_deep_request_bodies_and_pasted_samples(site):
    server, database, mock = site
    mock.set("/plain", {"v": "ok"})
    api = add_api(database, mock.url + "/plain", content="{{.v}}")
    body = '{"id":' + str(api) + ',"extra":' + nested(DEPTH) + "}"
    r = server.post("/zv/api/user/my_bot/get_my_bot_user_own_api_response", data=body,
                    headers={"Content-Type": "application/json"})
    assert r.status_code == 200 and r.json()["data"]["content"] == "ok"
    auth = {"Authorization": admin_token(server)}
    preview = envelope(server.post(PREVIEW, headers=auth,
                                   json={"id": api, "json_response": '{"v":' + nested(DEPTH) + "}"}))
    assert preview["code"] == 40000
    assert "nesting deeper than 512 levels" in preview["msg"]
    still_serving(server, database, mock)


UPLOADS = [
    ("page.html", b"<html><script>alert(localStorage['zv-admin:token'])</script></html>",
     "text/html"),
    ("pic.svg", b'<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>',
     "image/svg+xml"),
    ("doc.xhtml", b'<html xmlns="http://www.w3.org/1999/xhtml"><script>alert(1)</script></html>',
     "application/xhtml+xml"),
    ("note.png", b"<html><script>alert(1)</script></html>", "image/png"),
]


@pytest.mark.parametrize("filename,data,content_type", UPLOADS)
def test_uploaded_files_never_run_in_the_sites_origin(site, filename, data, content_type):
    server, database, _ = site
    auth = {"Authorization": admin_token(server)}
    files = {"image": (filename, data, content_type)}
    body = envelope(server.post(UPLOAD, headers=auth, data={"business": "avatar"}, files=files))
    assert body["code"] == 200, body
    (src,) = query(database, "SELECT src FROM admin_media WHERE id = %s", (body["data"]["id"],))[0]
    served = server.get("/zv/" + src)
    assert served.status_code == 200 and served.content == data
    assert served.headers["X-Content-Type-Options"] == "nosniff"
    policy = served.headers["Content-Security-Policy"]
    assert policy.split(";")[0] == "sandbox"
    assert "default-src 'none'" in policy


@pytest.mark.parametrize("path", ["/", "/frontend/", "/admin", "/backend/", "/install",
                                  "/install/"])
def test_the_sites_pages_carry_their_policy(site, path):
    server = site[0]
    r = server.get(path)
    assert r.status_code == 200 and "text/html" in r.headers["Content-Type"]
    assert r.headers["Content-Security-Policy"] == PAGE_POLICY
    assert r.headers["X-Frame-Options"] == "SAMEORIGIN"
    assert r.headers["X-Content-Type-Options"] == "nosniff"
    assert r.headers["Referrer-Policy"] == "no-referrer"
