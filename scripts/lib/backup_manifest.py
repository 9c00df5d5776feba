#!/usr/bin/env python3
"""The manifest of a backup folder: every file's size and SHA-256.

  backup_manifest.py write DIR KEY=VALUE...   writes DIR/MANIFEST.json (the KEY=VALUE pairs go
                                              into it as they are: version, commit, ...)
  backup_manifest.py check DIR                exit 0 when every listed file is there with its
                                              size and checksum, nothing else is, and the files a
                                              restore cannot do without are listed; else names
                                              each problem and exits 1

The manifest is written last, under a temporary name renamed into place: a backup that stopped
half-way has none, and a restore refuses it.
"""

import datetime
import hashlib
import json
import os
import sys
from pathlib import Path

MANIFEST = "MANIFEST.json"
FORMAT = 1
DUMP = "database.sql"
CONFIG = "config/config.yaml"
AES_KEY = "storage/app/private/aes.key"
# Without these a restore would come up empty, unconfigured, or with unreadable account fields.
REQUIRED = (DUMP, CONFIG, AES_KEY)
AES_KEY_LENGTH = 16


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def files_under(folder):
    """Every file below folder, relative, sorted; symbolic links count as files (and fail the
    check, which wants regular files)."""
    found = []
    for top, dirs, names in os.walk(folder):
        dirs.sort()
        for name in names:
            found.append(Path(top, name).relative_to(folder).as_posix())
    return sorted(p for p in found if p != MANIFEST and not p.startswith(MANIFEST + "."))


def write(folder, pairs):
    folder = Path(folder)
    entries = [{"path": p, "size": (folder / p).stat().st_size, "sha256": sha256(folder / p)}
               for p in files_under(folder)]
    manifest = {"format": FORMAT,
                "created": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
                **pairs,
                "files": entries}
    partial = folder / (MANIFEST + ".partial")
    fd = os.open(partial, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=1, ensure_ascii=False)
        f.write("\n")
        f.flush()
        os.fsync(f.fileno())
    os.replace(partial, folder / MANIFEST)
    return entries


def load(folder):
    path = Path(folder) / MANIFEST
    if not path.is_file():
        raise ValueError(f"no {MANIFEST} in {folder}: not a backup, or one that did not finish")
    try:
        manifest = json.loads(path.read_text(encoding="utf-8"))
        files = manifest["files"]
        if manifest.get("format") != FORMAT:
            raise ValueError(f"format {manifest.get('format')!r}, expected {FORMAT}")
        for entry in files:
            int(entry["size"]), str(entry["sha256"]), str(entry["path"])
    except (ValueError, KeyError, TypeError) as e:
        raise ValueError(f"{MANIFEST} is damaged: {e}") from None
    return manifest


def safe(relative):
    p = Path(relative)
    return not p.is_absolute() and ".." not in p.parts and relative == p.as_posix()


def problems(folder):
    """Every reason not to trust the backup in folder (empty: it is whole)."""
    folder = Path(folder)
    try:
        manifest = load(folder)
    except ValueError as e:
        return [str(e)]
    found = []
    listed = set()
    for entry in manifest["files"]:
        rel = entry["path"]
        listed.add(rel)
        path = folder / rel
        if not safe(rel):
            found.append(f"{rel}: not a path inside the backup")
        elif path.is_symlink() or not path.is_file():
            found.append(f"{rel}: missing")
        elif path.stat().st_size != entry["size"]:
            found.append(f"{rel}: {path.stat().st_size} bytes, the manifest says {entry['size']}")
        elif sha256(path) != entry["sha256"]:
            found.append(f"{rel}: checksum differs from the manifest")
    for rel in files_under(folder):
        if rel not in listed:
            found.append(f"{rel}: not in the manifest")
    for rel in REQUIRED:
        if rel not in listed:
            found.append(f"{rel}: not in the backup (a restore needs it)")
    key = folder / AES_KEY
    if AES_KEY in listed and key.is_file() and not found:
        lines = key.read_bytes().splitlines()
        if not lines or len(lines[0]) != AES_KEY_LENGTH:
            found.append(f"{AES_KEY}: not a {AES_KEY_LENGTH}-byte key")
    return found


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("write", "check"):
        sys.exit(__doc__.strip())
    command, folder = sys.argv[1], sys.argv[2]
    if command == "write":
        pairs = dict(arg.split("=", 1) for arg in sys.argv[3:])
        entries = write(folder, pairs)
        print(f"{MANIFEST}: {len(entries)} files, {sum(e['size'] for e in entries)} bytes")
        return
    found = problems(folder)
    for problem in found:
        print(f"backup refused: {problem}", file=sys.stderr)
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
