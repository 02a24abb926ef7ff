"""Plain HTTP behaviours for the cloud HTTP client's and the sign-in's own tests, under the made-up
hosts "web.test" and "auth.test":

  GET  /web.test/json?size=N      a JSON answer of about N bytes, with its length
  GET  /web.test/chunked?size=N   the same without a length, in chunks
  GET  /web.test/hops/K           K redirects, then 200
  GET  /web.test/loop             redirects to itself for ever
  ANY  /web.test/to?location=X[&status=307]   one redirect to X, whatever its scheme
  ANY  /web.test/echo, /other.test/echo       what arrived: method, length, SHA-256 of the body, some headers
  GET  /auth.test/authorize       OAuth 2 authorize with PKCE (base.Server.authorize)
  POST /auth.test/token           code and refresh grants (base.Server.token)
"""
import hashlib
import json

from cloudmock.base import Response, redirect


def _sized(size):
    size = max(16, int(size))
    filler = "x" * (size - 12)
    return json.dumps({"data": filler}).encode("utf-8")


def register(server):
    @server.route("GET", r"/web\.test/json")
    def sized(req):
        return Response(200, _sized(req.query.get("size", "100")))

    @server.route("GET", r"/web\.test/chunked")
    def chunked(req):
        return Response(200, _sized(req.query.get("size", "100")), headers={"Transfer-Encoding": "chunked"})

    @server.route("GET", r"/web\.test/hops/\d+")
    def hops(req):
        left = int(req.path.rsplit("/", 1)[1])
        if left == 0:
            return Response(200, {"arrived": True})
        return redirect("/web.test/hops/%d" % (left - 1))

    @server.route("GET", r"/web\.test/loop")
    def loop(req):
        return redirect("/web.test/loop")

    def to(req):
        answer = redirect(req.query.get("location", ""))
        answer.status = int(req.query.get("status", "302"))
        return answer

    def echo(req):
        return Response(200, {"method": req.method, "length": len(req.body),
                              "sha256": hashlib.sha256(req.body).hexdigest(),
                              "content_type": req.headers.get("Content-Type", ""),
                              "authorization": req.headers.get("Authorization", "")})

    for method in ("GET", "POST", "PUT", "DELETE", "PATCH"):
        server.route(method, r"/(web|other)\.test/echo")(echo)
        server.route(method, r"/web\.test/to")(to)

    server.route("GET", r"/auth\.test/authorize")(server.authorize)
    server.route("POST", r"/auth\.test/token")(server.token)
