#!/usr/bin/env python3
"""Seeds for the project package target: project files wrapped as package documents.

Usage: project_package_seeds.py OUT_DIR DATABASE_FILE FILE.tws...
Each seed is the target's mode byte (true sizes and digests, format tag set) followed by a
package document holding the project file and one database beside it.
"""
import base64
import json
import os
import sys


def entry(path, data):
    return {"path": path, "size": len(data), "data": base64.b64encode(data).decode(), "sha256": ""}


def main():
    out_dir, database = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    with open(database, "rb") as f:
        database_bytes = f.read()
    database_path = "databases/" + os.path.basename(database)
    for path in sys.argv[3:]:
        with open(path, "rb") as f:
            project = f.read()
        document = {
            "format": "tarvo.tpack",
            "formatVersion": 1,
            "manifest": {"projectFile": "project.tws", "projectName": "seed", "assets": [database_path]},
            "entries": [entry("project.tws", project), entry(database_path, database_bytes)],
        }
        name = os.path.basename(path) + ".package"
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(b"\x03" + json.dumps(document).encode())


if __name__ == "__main__":
    main()
