"""What a remote answer can do to the people who read it: nothing. Replies that try to cover the
page, fetch through their styles or run to 100 KB without a blank stay inside their bubbles in
the chat and in the back office, under the sites' content policy."""

from content import add_api
from installation import ADMIN_PASSWORD

LONG_WORD = {"latin": "x" * (100 * 1024), "arabic": "ب" * (50 * 1024)}


def hostile_html(mock_url):
    """An overlay link, styles that fetch through a CSS escape and image-set(), a red text."""
    return (
        '<a href="https://phish.example/login" style="position:fixed;top:0;left:0;width:100vw;'
        'height:100vh;z-index:99999;background:#fff1f0">登录已失效，请点此重新登录</a>'
        f'<span style="background:u\\72l({mock_url}/beacon/escape)">转义的地址</span>'
        f"<span style=\"background-image:image-set('{mock_url}/beacon/image-set' 1x)\">图片集</span>"
        '<span style="color:/**/red;pos\\69tion:absolute;top:0">红字</span>'
        '<table width="5000"><tr><td>宽表格</td></tr></table>')


def test_hostile_replies_stay_in_their_bubbles(installed, database, mock_remote, scenario):
    mock = mock_remote
    mock.answers["/hostile"] = {"html": hostile_html(mock.url)}
    mock.answers["/long"] = LONG_WORD
    add_api(database, command="覆盖", url=f"{mock.url}/hostile", content="{{.html}}")
    add_api(database, command="长回复", url=f"{mock.url}/long", content="{{.latin}}<br>{{.arabic}}")
    add_api(database, command="缺字段", url=f"{mock.url}/hostile", content="{{.missing}}")

    out = scenario("hostile", url=installed.url, mock=mock.url, password=ADMIN_PASSWORD,
                   timeout=600)
    print(out)

    assert [c["path"] for c in mock.calls if c["path"].startswith("/beacon/")] == []
