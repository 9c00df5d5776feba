"""Image upload: the stored file, its thumbnail and the admin_media row."""

import datetime
import io
import os
import random
import re
import socket
import struct
import zlib
import zoneinfo
from pathlib import Path

import pytest
from PIL import Image, PngImagePlugin

from installation import admin_token, envelope, installed_site, query, restart

UPLOAD = "/zv/api/admin/image_upload"
PROFILE = "/zv/api/admin/admin/update_profile"
TZ = "Asia/Shanghai"
BODY_LIMIT = 3 * 1024 * 1024
STORED = re.compile(r"^storage/public/production/admin/(?P<business>[^/]+)/"
                    r"(?P<y>\d{4})/(?P<mo>\d{2})/(?P<d>\d{2})/"
                    r"(?P<h>\d{2})-(?P<mi>\d{2})-(?P<s>\d{2})-\d{6}(?P<ext>.*)$")


@pytest.fixture(scope="module")
def site(tmp_path_factory, mysql_port, redis_port):
    env = {"TZ": TZ, "ZV_HTTP_MAX_UPLOAD_BYTES": str(BODY_LIMIT)}
    with installed_site(tmp_path_factory.mktemp("upload"), mysql_port, redis_port,
                        env=env) as (server, database):
        server.wait_for_log("使用媒体存储类型为：local")
        yield server, database, {"Authorization": admin_token(server)}


def noise(width, height, seed=1):
    """An RGB picture of random pixels: it compresses badly, so sizes are easy to reach."""
    rnd = random.Random(seed)
    return Image.frombytes("RGB", (width, height), rnd.randbytes(width * height * 3))


def flat(width, height, colour=(200, 30, 60)):
    return Image.new("RGB", (width, height), colour)


def encode(image, fmt, **kw):
    out = io.BytesIO()
    image.save(out, fmt, **kw)
    return out.getvalue()


def sized(width, height, fmt, target, seed=1):
    """A width x height picture in fmt of exactly target bytes: the number of noisy rows sets
    the size roughly, a comment (JPEG) or text chunk (PNG) pads it to the byte."""
    noisy = noise(width, height, seed)

    def make(rows, pad):
        image = flat(width, height)
        image.paste(noisy.crop((0, 0, width, rows)), (0, 0))
        if fmt == "JPEG":
            return encode(image, fmt, quality=90, **({"comment": b"c" * pad} if pad else {}))
        info = PngImagePlugin.PngInfo()
        if pad:
            info.add_text("pad", "p" * pad)
        return encode(image, fmt, pnginfo=info)

    lo, hi = 0, height  # the most noisy rows whose picture stays a little under target
    while lo < hi:
        mid = (lo + hi + 1) // 2
        if len(make(mid, 0)) <= target - 64:
            lo = mid
        else:
            hi = mid - 1
    base = len(make(lo, 0))
    for pad in range(max(1, target - base - 40), target - base + 1):
        data = make(lo, pad)
        if len(data) == target:
            return data
    raise AssertionError(f"cannot make {width}x{height} {fmt} of {target} bytes")


def upload(server, auth, business, filename, data, content_type="application/octet-stream"):
    files = {"image": (filename, data, content_type)} if filename is not None else None
    form = {"business": business} if business is not None else None
    return envelope(server.post(UPLOAD, headers=auth, data=form, files=files))


def media_row(database, media_id):
    rows = query(database, "SELECT admin_id, file_name, disk_type, src_type, src, src_size,"
                           " has_thumb, src_thumb, src_thumb_size, status, created_at"
                           " FROM admin_media WHERE id = %s", (media_id,))
    assert len(rows) == 1
    keys = ["admin_id", "file_name", "disk_type", "src_type", "src", "src_size", "has_thumb",
            "src_thumb", "src_thumb_size", "status", "created_at"]
    return dict(zip(keys, rows[0]))


def on_disk(server, url_path):
    assert url_path.startswith("storage/public/")
    return server.root / "storage" / "app" / "public" / url_path[len("storage/public/"):]


def stored(server, database, auth, business, filename, data, content_type="image/png"):
    """Uploads, checks the answer, the stored bytes and the row; gives the row."""
    before = datetime.datetime.now(zoneinfo.ZoneInfo(TZ)).replace(microsecond=0)
    body = upload(server, auth, business, filename, data, content_type)
    after = datetime.datetime.now(zoneinfo.ZoneInfo(TZ))
    assert body["code"] == 200, body
    assert body["msg"] == "图片上传成功"
    assert list(body["data"].keys()) == ["id"]
    row = media_row(database, body["data"]["id"])
    m = STORED.match(row["src"])
    assert m, row["src"]
    assert m["business"] == business
    # The stored name carries the server's local date and time.
    when = datetime.datetime(int(m["y"]), int(m["mo"]), int(m["d"]), int(m["h"]), int(m["mi"]),
                             int(m["s"]), tzinfo=zoneinfo.ZoneInfo(TZ))
    # The server reads time() and the test its own clock: near a second's boundary the two were
    # seen one second apart (name 14:59:57, the test's clock after the answer 14:59:56.x).
    assert before <= when <= after + datetime.timedelta(seconds=1)
    name_ext = os.path.splitext(filename)[1] if "." in filename else ""
    assert m["ext"] == name_ext
    assert on_disk(server, row["src"]).read_bytes() == data
    assert row["src_size"] == len(data)
    assert (row["admin_id"], row["file_name"], row["disk_type"], row["src_type"],
            row["status"]) == (1, "", "local", 1, 0)
    assert row["created_at"] > 0
    return row


def assert_no_thumb(row):
    assert (row["has_thumb"], row["src_thumb"], row["src_thumb_size"]) == (0, row["src"], 0)


def assert_thumb(server, row, source_size, fmt):
    assert row["has_thumb"] == 1
    src, ext = os.path.splitext(row["src"])
    assert row["src_thumb"] == src + "-thumb" + ext
    path = on_disk(server, row["src_thumb"])
    assert row["src_thumb_size"] == path.stat().st_size
    assert path.stat().st_mode & 0o777 == 0o644  # 0666 less the umask 022
    with Image.open(path) as thumb:
        w, h = source_size
        assert thumb.size == (600, max(1, round(600 * h / w)))
        assert thumb.format == fmt
        return thumb.copy(), getattr(thumb, "n_frames", 1), getattr(thumb, "quantization", None)


def test_jpeg_large_enough_gets_a_q95_thumbnail(site):
    server, database, auth = site
    data = sized(1200, 800, "JPEG", 200_000)
    row = stored(server, database, auth, "avatar", "photo.jpg", data, "image/jpeg")
    _, _, tables = assert_thumb(server, row, (1200, 800), "JPEG")
    # Quality 95 scales the standard luminance table's first entry (16) to 2.
    assert tables[0][0] == 2


@pytest.mark.parametrize("size,thumb", [(102_399, False), (102_400, True)])
def test_the_byte_edge(site, size, thumb):
    server, database, auth = site
    data = sized(700, 200, "JPEG", size, seed=size)
    row = stored(server, database, auth, "edge", "edge.jpeg", data, "image/jpeg")
    if thumb:
        assert_thumb(server, row, (700, 200), "JPEG")
    else:
        assert_no_thumb(row)


@pytest.mark.parametrize("width,thumb", [(600, False), (601, True)])
def test_the_width_edge(site, width, thumb):
    server, database, auth = site
    data = sized(width, 200, "PNG", 150_000, seed=width)
    row = stored(server, database, auth, "edge", "wide.png", data)
    if thumb:
        assert_thumb(server, row, (width, 200), "PNG")
    else:
        assert_no_thumb(row)


def gif_bytes():
    frames = [noise(900, 300, seed=s).quantize(256) for s in (1, 2, 3)]
    out = io.BytesIO()
    frames[0].save(out, "GIF", save_all=True, append_images=frames[1:], duration=100)
    data = out.getvalue()
    assert len(data) > 102_400
    return data


def test_gif_in_lower_case_is_never_thumbnailed(site):
    server, database, auth = site
    row = stored(server, database, auth, "gif", "anim.gif", gif_bytes(), "image/gif")
    assert_no_thumb(row)


@pytest.mark.parametrize("name", ["anim.GIF", "anim.Gif"])
def test_gif_with_capitals_gets_one_frame_of_at_most_256_colours(site, name):
    server, database, auth = site
    row = stored(server, database, auth, "gif", name, gif_bytes(), "image/gif")
    thumb, frames, _ = assert_thumb(server, row, (900, 300), "GIF")
    assert frames == 1
    assert len(thumb.convert("RGB").getcolors(1 << 16)) <= 256


@pytest.mark.parametrize("width,height,thumb", [(600, 60, False), (601, 56, False),
                                                (601, 57, True), (1200, 600, True)])
def test_bmp_around_both_edges(site, width, height, thumb):
    server, database, auth = site
    data = encode(noise(width, height, seed=height), "BMP")
    row = stored(server, database, auth, "bmp", "pic.bmp", data, "image/bmp")
    if thumb:
        assert_thumb(server, row, (width, height), "BMP")
    else:
        assert_no_thumb(row)


@pytest.mark.parametrize("name,width,thumb", [("scan.tif", 601, True), ("scan.TIFF", 1600, True),
                                              ("scan.tiff", 600, False)])
def test_tiff(site, name, width, thumb):
    server, database, auth = site
    data = encode(noise(width, 120, seed=width), "TIFF")
    assert len(data) >= 102_400
    row = stored(server, database, auth, "tiff", name, data, "image/tiff")
    if thumb:
        assert_thumb(server, row, (width, 120), "TIFF")
    else:
        assert_no_thumb(row)


def test_content_decides_the_decoder_and_the_name_the_encoder(site):
    server, database, auth = site
    # A PNG named .jpg is decoded as PNG and its thumbnail written as JPEG.
    data = encode(noise(1000, 400), "PNG")
    row = stored(server, database, auth, "mixed", "really-png.jpg", data)
    assert_thumb(server, row, (1000, 400), "JPEG")


def test_not_an_image_is_stored_without_thumbnail(site):
    server, database, auth = site
    data = b"plain text, not a picture\n" * 5000
    row = stored(server, database, auth, "docs", "notes.png", data, "text/plain")
    assert_no_thumb(row)


def test_no_extension_is_stored_as_is_without_thumbnail(site):
    server, database, auth = site
    lines = server.settled_stdout().count("略缩图保存报错啦：")
    data = encode(noise(1200, 500), "PNG")
    row = stored(server, database, auth, "noext", "picture", data)
    assert_no_thumb(row)
    assert not list(on_disk(server, row["src"]).parent.glob("*-thumb*"))
    assert server.settled_stdout().count("略缩图保存报错啦：") == lines + 1


def test_a_damaged_image_fails_as_a_read(site):
    server, database, auth = site
    lines = server.settled_stdout().count("略缩图读取报错啦：")
    full = encode(noise(1600, 1200), "JPEG", quality=90)
    row = stored(server, database, auth, "broken", "cut.jpg", full[: len(full) // 2],
                 "image/jpeg")
    assert_no_thumb(row)
    assert server.settled_stdout().count("略缩图读取报错啦：") == lines + 1


def declared_png(width, height, pad):
    """A small PNG whose header declares width x height pixels, with pad bytes of text."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data)))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"tEXt", b"pad\0" + b"p" * pad)
            + chunk(b"IDAT", zlib.compress(b"\0" * 1000)) + chunk(b"IEND", b""))


def test_a_declared_giant_is_refused_without_taking_memory(site):
    server, database, auth = site
    data = declared_png(50_000, 50_000, 120_000)
    row = stored(server, database, auth, "bomb", "bomb.png", data)
    assert_no_thumb(row)
    status = (Path("/proc") / str(server.proc.pid) / "status").read_text()
    rss_kb = int(re.search(r"VmRSS:\s+(\d+)", status).group(1))
    assert rss_kb < 1024 * 1024  # 50,000 x 50,000 RGB would be 7.5 GB


def files_under(server):
    root = server.root / "storage" / "app" / "public" / "production"
    return sorted(str(p) for p in root.rglob("*")) if root.exists() else []


def temporary_files(server):
    """Request bodies the server streamed to disk and has not removed."""
    tmp = server.root / "storage" / "tmp"
    return sorted(p.name for p in tmp.iterdir()) if tmp.exists() else []


def media_count(database):
    return query(database, "SELECT COUNT(*) FROM admin_media")[0][0]


@pytest.mark.parametrize("business", ["..", ".", "a/b", "a\\b", "../../../../etc", "a\0b"])
def test_business_must_be_one_path_element(site, business):
    server, database, auth = site
    before, rows = files_under(server), media_count(database)
    body = upload(server, auth, business, "x.png", encode(flat(10, 10), "PNG"), "image/png")
    assert (body["code"], body["msg"]) == (40000, "上传失败")
    assert files_under(server) == before
    assert media_count(database) == rows


@pytest.mark.parametrize("business,filename,message", [
    (None, "x.png", "业务类型不能为空"),
    ("", "x.png", "业务类型不能为空"),
    ("avatar", None, "请上传图片"),
    (None, None, "业务类型不能为空"),
])
def test_missing_fields(site, business, filename, message):
    server, database, auth = site
    rows = media_count(database)
    data = encode(flat(10, 10), "PNG")
    files = {"image": (filename, data, "image/png")} if filename else {"other": ("o.png", data)}
    form = {"business": business} if business is not None else {"other": "x"}
    body = envelope(server.post(UPLOAD, headers=auth, data=form, files=files))
    assert (body["code"], body["msg"]) == (42200, message)
    assert media_count(database) == rows


def test_image_as_a_text_field_is_no_file(site):
    server, database, auth = site
    body = envelope(server.post(UPLOAD, headers=auth,
                                files={"business": (None, "avatar"), "image": (None, "text")}))
    assert (body["code"], body["msg"]) == (42200, "请上传图片")


@pytest.mark.parametrize("body", [
    b"--b\r\nContent-Disposition: form-data; name=\"business\"\r\n\r\navatar\r\n"
    b"--b\r\nContent-Disposition: form-data; name=\"image\"; filename=\"x.png\"\r\n\r\n" + b"x" * 5000,
    b"--b\r\n--b\r\n--b--\r\n",
    b"--b\r\n\r\nno headers\r\n--b--\r\n",
    b"no boundary anywhere",
])
def test_hostile_multipart_bodies(site, body):
    server, database, auth = site
    before, rows = files_under(server), media_count(database)
    res = server.post(UPLOAD, data=body,
                      headers={**auth, "Content-Type": "multipart/form-data; boundary=b"})
    answer = envelope(res)
    assert (answer["code"], answer["msg"]) == (42200, "参数格式或类型错误")
    assert files_under(server) == before
    assert media_count(database) == rows
    assert temporary_files(server) == []


def test_body_over_the_upload_limit_is_refused(site):
    server, database, auth = site
    before, rows = files_under(server), media_count(database)
    with socket.create_connection(("127.0.0.1", server.port), timeout=10) as s:
        s.sendall((f"POST {UPLOAD} HTTP/1.1\r\nHost: x\r\n"
                   f"Authorization: {auth['Authorization']}\r\n"
                   "Content-Type: multipart/form-data; boundary=b\r\n"
                   f"Content-Length: {BODY_LIMIT + 1}\r\n\r\n").encode())
        s.sendall(b"--b\r\n" + b"x" * 65536)
        answer = b""
        while b"\r\n" not in answer:
            chunk = s.recv(4096)
            if not chunk:
                break
            answer += chunk
    assert answer.startswith(b"HTTP/1.1 413"), answer[:100]
    assert files_under(server) == before
    assert media_count(database) == rows
    assert temporary_files(server) == []


def test_upload_needs_a_token(site):
    server, database, _ = site
    body = envelope(server.post(UPLOAD, data={"business": "a"},
                                files={"image": ("x.png", b"x", "image/png")}))
    assert body["code"] == 40100


def test_profile_update_marks_the_media_in_use(site):
    server, database, auth = site
    data = sized(1200, 800, "JPEG", 150_000, seed=9)
    row = stored(server, database, auth, "avatar", "me.jpg", data, "image/jpeg")
    media_id = query(database, "SELECT id FROM admin_media WHERE src = %s", (row["src"],))[0][0]
    body = envelope(server.request("PUT", PROFILE, headers=auth,
                                   json={"media_id": media_id, "nickname": "管理员",
                                         "biography": "简介"}))
    assert body["code"] == 200, body
    assert media_row(database, media_id)["status"] == 1
    avatar = query(database, "SELECT avatar_url, src_type FROM admin_profiles WHERE admin_id = 1")
    assert avatar[0] == (row["src_thumb"], 1)


@pytest.mark.parametrize("disk", ["oss", "kodo"])
def test_only_the_local_disk_takes_uploads(tmp_path, mysql_port, redis_port, disk):
    with installed_site(tmp_path, mysql_port, redis_port) as (server, database):
        query(database, "UPDATE media_storages SET storage_type = %s", (disk,))
        restart(server)
        assert server.wait_for_log("使用媒体存储类型为：" + disk)
        auth = {"Authorization": admin_token(server)}
        body = upload(server, auth, "avatar", "x.png", encode(noise(800, 600), "PNG"),
                      "image/png")
        assert (body["code"], body["msg"]) == (40000, "请管理员成功配置存储类型再进行上传")
        assert files_under(server) == []
        assert media_count(database) == 0
