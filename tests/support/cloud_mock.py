#!/usr/bin/python3
"""Local stand-ins for the photo services, for tests and benchmarks.

Usage: cloud_mock.py SERVICE [SERVICE ...]   (google, flickr, facebook, dropbox)

Listens on 127.0.0.1, port 0, and prints "PORT <n>" once ready. Each service answers under the real
host name as the first path part ("/photoslibrary.googleapis.com/v1/albums"), which is what the
program's LUMETRA_CLOUD_BASE rewriting produces. Control endpoints under /_mock/ (see cloudmock/base.py).
Standard library only: run it with Debian's /usr/bin/python3.
"""
import importlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from cloudmock import base  # noqa: E402


def main():
    services = sys.argv[1:]
    if not services:
        sys.exit(__doc__)
    for name in services:
        importlib.import_module("cloudmock." + name).register(base.SERVER)
    base.serve()


if __name__ == "__main__":
    main()
