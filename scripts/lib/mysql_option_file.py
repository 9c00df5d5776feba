#!/usr/bin/env python3
"""Writes a MariaDB client option file from the database section of a config.yaml.

  mysql_option_file.py CONFIG OUT

OUT is created owner-only (0600) and must not exist yet; the database name is printed. The
client tools then read the password from OUT (--defaults-file), so it never appears on a
command line, where any local user could read it.
"""

import os
import sys

import yaml

REQUIRED = ("host", "port", "database", "username")


def database_section(config_path):
    with open(config_path, encoding="utf-8") as f:
        config = yaml.safe_load(f) or {}
    section = config.get("database") if isinstance(config, dict) else None
    if not isinstance(section, dict):
        raise ValueError(f"{config_path} has no database section")
    missing = [k for k in REQUIRED if section.get(k) in (None, "")]
    if missing:
        raise ValueError(f"{config_path}: database.{', database.'.join(missing)} not set")
    driver = section.get("driver", "mysql")
    if driver != "mysql":
        raise ValueError(f"{config_path}: database.driver is {driver!r}, only mysql is supported")
    return section


def quoted(value):
    """An option value as the client reads it: double quotes, backslash escapes."""
    return '"' + str(value).replace("\\", "\\\\").replace('"', '\\"') + '"'


def option_file_text(section):
    lines = ["[client]",
             f"host={quoted(section['host'])}",
             f"port={int(section['port'])}",
             "protocol=tcp",
             f"user={quoted(section['username'])}",
             f"password={quoted(section.get('password') or '')}",
             f"default-character-set={quoted(section.get('charset') or 'utf8mb4')}"]
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    config_path, out = sys.argv[1:]
    try:
        section = database_section(config_path)
    except (OSError, ValueError, yaml.YAMLError) as e:
        sys.exit(f"cannot read the database connection: {e}")
    fd = os.open(out, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(option_file_text(section))
    print(section["database"])


if __name__ == "__main__":
    main()
