"""A plain picture host, as the services' picture addresses point to (a CDN answering GET with the
stored bytes). Tests and benchmarks put what it should serve first.

  PUT /pictures.example.com/<path>   stores the body under the path, with its Content-Type
  GET /pictures.example.com/<path>   the bytes with that Content-Type; 404 with an HTML page when none
"""
import threading

from . import base

LOCK = threading.Lock()
STORED = {}  # path -> (content type, bytes)


def clear():
    with LOCK:
        STORED.clear()


def register(server):
    server.on_reset(clear)

    @server.route("PUT", r"/pictures\.example\.com/(.+)")
    def put(req):
        with LOCK:
            STORED[req.path] = (req.headers.get("Content-Type", "application/octet-stream"), req.body)
        return base.Response(201, {})

    @server.route("GET", r"/pictures\.example\.com/(.+)")
    def get(req):
        with LOCK:
            found = STORED.get(req.path)
        if found is None:
            return base.Response(404, "<html><body><h1>404</h1>Not Found</body></html>", "text/html")
        return base.Response(200, found[1], found[0])
