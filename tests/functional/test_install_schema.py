"""The schema as MariaDB stores it after an installation, and how later starts migrate it."""

import pytest

from installation import ADMIN_PASSWORD, execute, installed_site, query, restart, start_installed

B, V, T, BOOL = "bigint(20)", "varchar(191)", "text", "tinyint(1)"
# COLUMN_DEFAULT in MariaDB's form: None for NOT NULL without default, "NULL" for a nullable
# column without default, texts quoted.
ID = ("id", B, "NO", None, "id")
CREATED = ("created_at", B, "YES", "NULL", "创建时间")
UPDATED = ("updated_at", B, "YES", "NULL", "更新时间")
DELETED = ("deleted_at", B, "YES", "NULL", "软删除时间")
IP = [("ip", V, "YES", "NULL", "ip地址"), ("ip_location", V, "YES", "NULL", "ip地址定位")]


class QuotedText:
    """A quoted, non-empty text default whose exact wording is ours to choose."""

    def __eq__(self, other):
        return isinstance(other, str) and len(other) > 2 and other[0] == other[-1] == "'"

    def __repr__(self):
        return "<quoted text>"


TABLES = {
    "users", "user_profiles", "jwts", "my_bot_default_messages",
    "my_bot_default_message_buttons", "my_bot_commands", "my_bot_command_buttons",
    "my_bot_user_own_apis", "my_bot_user_own_api_buttons", "my_bot_user_own_api_form_items",
    "my_bot_user_own_api_form_item_options", "setting_of_sites", "admins", "admin_roles",
    "admin_profiles", "media_storages", "admin_media",
}

COLUMNS = {
    "admins": [
        ID,
        ("role_id", B, "NO", "1", "角色"),
        ("account", V, "NO", None, "账户"),
        ("password", V, "NO", None, "密码"),
        ("password_tip", V, "YES", QuotedText(), "密码提示"),
        ("balance", B, "NO", "0", "余额"),
        ("email", V, "YES", "''", "邮箱"),
        ("phone_number", V, "YES", "''", "手机号"),
        CREATED, UPDATED, DELETED,
        ("status", B, "NO", "1", "管理员状态"),
    ],
    "users": [
        ID,
        ("role_id", B, "NO", "1", "角色ID"),
        ("username", V, "NO", None, "用户名"),
        ("password", V, "NO", "''", "用户密码"),
        ("password_hint", V, "YES", "NULL", "用户输入密码时候的提示"),
        ("password_reset_question", V, "YES", "NULL", "密码重置问题"),
        ("password_reset_answer", V, "YES", "NULL", "密码重置答案"),
        ("email", V, "YES", "''", "电子邮箱"),
        ("phone_number", V, "YES", "''", "手机号"),
        ("ip_address", V, "YES", "NULL", "ip地址"),
        ("balance", B, "NO", "0", "余额(单位：分)"),
        ("credits", B, "NO", "0", "积分"),
        ("register_mode", V, "NO", "''", "注册方式"),
        CREATED, UPDATED, DELETED,
        ("status", B, "NO", "1", "用户状态"),
        ("authentication_status", B, "NO", "0", "实名认证状态"),
        ("send_authentication_sms_code_count", B, "NO", "0", "发送验证码的次数"),
        ("disabled_reason", V, "YES", "''", "封禁原因"),
        ("referral_code", V, "YES", "NULL", "推广码"),
        *IP,
    ],
    "user_profiles": [
        ("user_id", B, "NO", None, "所属用户id"),
        ("avatar_url", V, "YES", "''", "用户头像"),
        ("src_type", B, "NO", "1", "链接类型，1本地2外链"),
        ("nickname", V, "NO", None, "用户昵称"),
        ("biography", V, "NO", None, "用户简介"),
        ("age", B, "NO", "18", "年龄"),
        ("gender", B, "NO", "3", "用户简介（1男2女3未知）"),
        ("hobby", V, "NO", "'无'", "爱好"),
        ("hometown", V, "YES", "''", "家乡所在地"),
        ("avatar_frame_id", B, "YES", "NULL", "头像框id"),
        CREATED, UPDATED, DELETED, *IP,
        ("last_login_at", B, "NO", None, "上次登录时间"),
    ],
    "my_bot_default_messages": [
        ID,
        ("content", T, "NO", None, "消息文本内容"),
        ("is_bot_message", BOOL, "NO", "1", "是否是机器人消息"),
        ("nickname", V, "NO", "'默认昵称'", "昵称"),
        ("status", B, "NO", "1", "状态"),
        ("weight", B, "NO", "0", "权重"),
        CREATED, UPDATED, DELETED,
    ],
    "my_bot_user_own_api_form_item_options": [
        ID,
        ("my_bot_user_own_api_form_item_id", B, "NO", None, "自定义接口参数的ID"),
        ("label", V, "YES", "NULL", "标签"),
        ("value", V, "NO", None, "值"),
        ("weight", B, "NO", "0", "权重"),
        ("status", B, "NO", "1", "状态"),
        CREATED, UPDATED, DELETED,
    ],
    "jwts": [
        ID,
        ("user_secret", V, "NO", None, "用户密钥"),
        ("admin_secret", V, "NO", None, "管理员密钥"),
        ("jwt_ttl", B, "NO", None, "token 有效期（秒）"),
        ("jwt_blacklist_grace_period", B, "NO", None, "黑名单宽限时间（秒）"),
        ("refresh_grace_period", B, "NO", None, "token 自动刷新宽限时间（秒）"),
    ],
    "media_storages": [
        ID,
        ("storage_type", V, "NO", "'local'", "存储类型：目前支持四种类型local,freeimg,oss,kodo"),
    ],
    "admin_media": [
        ID,
        ("admin_id", B, "NO", None, "管理员id"),
        ("file_name", V, "NO", None, "文件名"),
        ("disk_type", "varchar(20)", "NO", None, "存储类型"),
        ("src_type", "tinyint(4)", "NO", None, "链接类型 1相对路径 2外链"),
        ("src", V, "NO", None, "资源链接"),
        ("src_size", B, "NO", None, "资源链接原图字节大小"),
        ("has_thumb", B, "NO", None, "是否有略缩图"),
        ("src_thumb", V, "NO", None, "资源链接略缩图"),
        ("src_thumb_size", B, "NO", None, "略缩图字节大小"),
        CREATED, UPDATED,
        ("status", B, "NO", "0", "图片使用状态"),
    ],
}

# Single columns of tables not listed in full above.
SINGLE_COLUMNS = [
    ("my_bot_user_own_apis", ("desc", V, "NO", "'管理员没有填写此接口的描述信息哦'", "接口描述")),
    ("my_bot_user_own_apis", ("json_response", V, "NO", "'Zelvar'", "接口响应示例")),
    ("my_bot_user_own_apis", ("require_price", BOOL, "NO", "0", "接口是否需要付费")),
    ("my_bot_user_own_apis", ("content", T, "YES", "NULL", "返回文本内容（需要模板字符串占位）")),
    ("my_bot_command_buttons", ("path", V, "YES", "NULL", "站内页面路径")),
    ("setting_of_sites", ("is_show_logo", BOOL, "NO", "0", "是否显示为标志")),
    ("setting_of_sites", ("logo_src_type", B, "YES", "1", "标志资源类型(1:本地 2:外部)")),
    ("admin_roles", ("create_time", "datetime", "YES", "NULL", "")),
    ("admin_roles", ("status", "tinyint(4)", "YES", "NULL", "")),
]

INDEXES = [
    ("admins", "idx_admins_account", ["account"], False),
    ("users", "idx_users_deleted_at", ["deleted_at"], False),
    ("users", "idx_users_username", ["username"], False),
    ("users", "idx_username_email_phone_number_referral_code",
     ["username", "email", "phone_number", "referral_code"], True),
    ("admin_media", "idx_admin_media_disk_type", ["disk_type"], False),
]


@pytest.fixture(scope="module")
def installed(tmp_path_factory, mysql_port, redis_port):
    with installed_site(tmp_path_factory.mktemp("schema"), mysql_port, redis_port) as s:
        yield s


def columns(database, table):
    return [tuple(row) for row in query(
        database,
        "SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT, COLUMN_COMMENT "
        "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = %s AND TABLE_NAME = %s "
        "ORDER BY ORDINAL_POSITION", (database["database"], table))]


def index_columns(database, table, index):
    rows = query(database,
                 "SELECT COLUMN_NAME, NON_UNIQUE FROM information_schema.STATISTICS "
                 "WHERE TABLE_SCHEMA = %s AND TABLE_NAME = %s AND INDEX_NAME = %s "
                 "ORDER BY SEQ_IN_INDEX", (database["database"], table, index))
    return [r[0] for r in rows], {bool(r[1]) for r in rows}


def snapshot(database):
    """Everything the migration decides, position of columns aside."""
    cols = query(database,
                 "SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT, "
                 "COLUMN_COMMENT, COLUMN_KEY, EXTRA FROM information_schema.COLUMNS "
                 "WHERE TABLE_SCHEMA = %s", (database["database"],))
    idx = query(database,
                "SELECT TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX, COLUMN_NAME, NON_UNIQUE "
                "FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = %s",
                (database["database"],))
    return set(cols) | {("index",) + tuple(row) for row in idx}


def differences(before, after):
    return {"missing": sorted(before - after, key=str), "added": sorted(after - before, key=str)}


def test_tables_are_created_without_foreign_keys(installed):
    _, database = installed
    names = {r[0] for r in query(database, "SELECT TABLE_NAME FROM information_schema.TABLES "
                                           "WHERE TABLE_SCHEMA = %s", (database["database"],))}
    assert names == TABLES
    assert query(database, "SELECT CONSTRAINT_NAME FROM information_schema.REFERENTIAL_CONSTRAINTS"
                           " WHERE CONSTRAINT_SCHEMA = %s", (database["database"],)) == ()


@pytest.mark.parametrize("table", sorted(COLUMNS))
def test_columns_in_order(installed, table):
    _, database = installed
    assert columns(database, table) == COLUMNS[table]
    key = query(database, "SELECT COLUMN_NAME, EXTRA FROM information_schema.COLUMNS "
                          "WHERE TABLE_SCHEMA = %s AND TABLE_NAME = %s AND COLUMN_KEY = 'PRI'",
                (database["database"], table))
    assert key == ((COLUMNS[table][0][0], "auto_increment"),)


@pytest.mark.parametrize("table, column", SINGLE_COLUMNS, ids=lambda v: v if isinstance(v, str) else v[0])
def test_single_columns(installed, table, column):
    _, database = installed
    assert column in columns(database, table)


def test_password_tip_default_does_not_hold_the_password(installed):
    _, database = installed
    default = dict((c[0], c[3]) for c in columns(database, "admins"))["password_tip"]
    assert ADMIN_PASSWORD not in default


@pytest.mark.parametrize("table, index, cols, unique", INDEXES, ids=[i[1] for i in INDEXES])
def test_named_indexes(installed, table, index, cols, unique):
    _, database = installed
    assert index_columns(database, table, index) == (cols, {not unique})


def test_every_deleted_at_is_indexed(installed):
    _, database = installed
    tables = {r[0] for r in query(database, "SELECT TABLE_NAME FROM information_schema.COLUMNS "
                                            "WHERE TABLE_SCHEMA = %s AND COLUMN_NAME = 'deleted_at'",
                                  (database["database"],))}
    assert tables == TABLES - {"jwts", "setting_of_sites", "admin_roles", "media_storages",
                               "admin_media"}
    for table in tables:
        assert index_columns(database, table, f"idx_{table}_deleted_at") == (["deleted_at"], {True})


def test_later_starts_keep_the_schema_and_restore_dropped_columns(server, database, redis_port):
    start_installed(server, database, redis_port)
    before = snapshot(database)
    no_change = {"missing": [], "added": []}
    restart(server)
    assert differences(before, snapshot(database)) == no_change

    execute(database, "ALTER TABLE my_bot_commands DROP COLUMN remark")
    execute(database, "ALTER TABLE admins DROP COLUMN deleted_at")  # takes its index along
    assert len(differences(before, snapshot(database))["missing"]) == 3
    restart(server)
    assert differences(before, snapshot(database)) == no_change
