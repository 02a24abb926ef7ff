"""Facebook stand-in: the OAuth dialog (www.facebook.com), the Graph API v19.0 (graph.facebook.com) and the
picture host (scontent.xx.fbcdn.net).

Answers use the Graph API's shapes: {"data": [...], "paging": {"cursors": {"before", "after"}, "next"}} with
"next" left out on the last page, the feed paged by time (until and __paging_token in "next"), token
errors as HTTP 400 {"error": {"message", "type": "OAuthException", "code": 190, "fbtrace_id"}}. The token
answer has no refresh token: Facebook gives none.

Test set-up (not part of the service):
  POST /_facebook/seed {"albums": N, "photos": M, "feed": F}  N albums, the first with M photos; F feed items
"""
import base64
import json
import secrets
import threading
import urllib.parse

from . import base

GRAPH = "/graph\\.facebook\\.com/v19\\.0"
GRAPH_URL = "https://graph.facebook.com/v19.0"
CDN = "https://scontent.xx.fbcdn.net/v/"
SIZES = [(130, 97), (2048, 1536), (720, 540)]  # the largest is not first, as in real answers

LOCK = threading.Lock()
STATE = {}


def clear():
    with LOCK:
        STATE.clear()
        STATE.update({"albums": [], "feed": [], "pictures": {}, "revoked": []})


clear()


def oauth_error(message, code=190, status=400):
    return base.Response(status, {"error": {"message": message, "type": "OAuthException", "code": code,
                                            "fbtrace_id": "A" + secrets.token_hex(6)}})


def refused():
    return oauth_error("Error validating access token: The session has been invalidated because the user "
                       "changed their password or Facebook has changed the session for security reasons.")


def images(key):
    answer = []
    for width, height in SIZES:
        name = "%s_%d.jpg" % (key, width)
        answer.append({"height": height, "width": width, "source": CDN + name + "?_nc_ht=scontent.xx&oh=00_x"})
    return answer


def picture_bytes(name):
    return b"\xff\xd8\xff\xe0 facebook picture " + name.encode()


def cursor(index):
    return base64.b64encode(("c:%d" % index).encode()).decode()


def from_cursor(text):
    try:
        return int(base64.b64decode(text.encode()).decode().split(":")[1])
    except (ValueError, IndexError):
        return None


def cursor_page(req, items, render, path):
    limit = min(int(req.query.get("limit", "25")), 100)
    start = 0
    if req.query.get("after"):
        start = from_cursor(req.query["after"])
        if start is None:
            return oauth_error("(#100) Invalid cursor", 100)
    chunk = items[start:start + limit]
    answer = {"data": [render(i) for i in chunk]}
    if chunk:
        paging = {"cursors": {"before": cursor(start), "after": cursor(start + len(chunk))}}
        if start + limit < len(items):
            query = dict(req.query)
            query["after"] = cursor(start + len(chunk))
            query.pop("before", None)
            paging["next"] = GRAPH_URL + path + "?" + urllib.parse.urlencode(query)
        answer["paging"] = paging
    return base.Response(200, answer)


def fields(req):
    return [f for f in req.query.get("fields", "").replace("{", ",").replace("}", ",").split(",") if f]


def register(server):
    server.on_reset(clear)

    # OAuth ---------------------------------------------------------------------------------------------
    server.route("GET", r"/www\.facebook\.com/v19\.0/dialog/oauth")(server.authorize)

    def access_token(req):
        form = req.form() if req.body else dict(req.query)
        if not form.get("client_secret"):
            return oauth_error("Missing client_secret parameter.", 1)
        req.body = urllib.parse.urlencode(form).encode()
        answer = server.token(req)
        if answer.status != 200:
            error = json.loads(answer.body)
            return oauth_error(error.get("error_description", "Invalid verification code format."), 100)
        body = json.loads(answer.body)
        return base.Response(200, {"access_token": body["access_token"], "token_type": "bearer",
                                   "expires_in": 5183944})

    server.route("POST", GRAPH + r"/oauth/access_token")(access_token)
    server.route("GET", GRAPH + r"/oauth/access_token")(access_token)

    # Graph API -----------------------------------------------------------------------------------------
    @server.route("GET", GRAPH + r"/me")
    def me(req):
        if not server.authorized(req):
            return refused()
        answer = {"id": "10001"}
        if "name" in fields(req):
            answer["name"] = "Ada Lovelace"
        return base.Response(200, answer)

    @server.route("DELETE", GRAPH + r"/me/permissions")
    def permissions(req):
        token = req.bearer() or req.query.get("access_token")
        if not server.authorized(req):
            return refused()
        server.revoke(token)
        with LOCK:
            STATE["revoked"].append(token)
        return base.Response(200, {"success": True})

    def album_json(album, wanted):
        answer = {"id": album["id"]}
        for key in ("name", "description", "updated_time", "count"):
            if key in wanted and album.get(key) is not None:
                answer[key] = album[key]
        if "cover_photo" in wanted and album["photos"]:
            cover = album["photos"][0]
            answer["cover_photo"] = {"id": cover["id"], "images": images(cover["id"])} if "images" in wanted \
                else {"id": cover["id"]}
        return answer

    def photo_json(photo, wanted):
        answer = {"id": photo["id"]}
        if "name" in wanted and photo["name"]:
            answer["name"] = photo["name"]
        if "created_time" in wanted:
            answer["created_time"] = photo["created_time"]
        if "images" in wanted:
            answer["images"] = images(photo["id"])
        return answer

    @server.route("GET", GRAPH + r"/me/albums")
    def albums(req):
        if not server.authorized(req):
            return refused()
        wanted = fields(req)
        with LOCK:
            return cursor_page(req, STATE["albums"], lambda a: album_json(a, wanted), "/me/albums")

    @server.route("GET", GRAPH + r"/[0-9]+/photos")
    def photos(req):
        if not server.authorized(req):
            return refused()
        album_id = req.path.split("/")[3]
        wanted = fields(req)
        with LOCK:
            album = next((a for a in STATE["albums"] if a["id"] == album_id), None)
            if album is None:
                return oauth_error("Unsupported get request. Object with ID '%s' does not exist, cannot be loaded "
                                   "due to missing permissions, or does not support this operation." % album_id, 100)
            return cursor_page(req, album["photos"], lambda p: photo_json(p, wanted), "/%s/photos" % album_id)

    @server.route("GET", GRAPH + r"/me/feed")
    def feed(req):
        if not server.authorized(req):
            return refused()
        limit = min(int(req.query.get("limit", "25")), 100)
        start = 0
        if req.query.get("__paging_token"):
            start = from_cursor(req.query["__paging_token"])
            if start is None:
                return oauth_error("(#100) Invalid paging token", 100)
        with LOCK:
            items = STATE["feed"]
            chunk = items[start:start + limit]
            data = []
            for item in chunk:
                entry = {"id": item["id"], "created_time": item["created_time"], "from": item["from"],
                         "likes": {"data": [], "summary": {"total_count": item["likes"], "can_like": True,
                                                           "has_liked": False}}}
                for key in ("message", "story"):
                    if item.get(key):
                        entry[key] = item[key]
                data.append(entry)
        answer = {"data": data}
        if chunk:
            query = {"fields": req.query.get("fields", ""), "limit": str(limit),
                     "access_token": req.bearer() or req.query.get("access_token", "")}
            answer["paging"] = {"previous": GRAPH_URL + "/me/feed?" + urllib.parse.urlencode(
                dict(query, since=chunk[0]["stamp"], __paging_token=cursor(start), __previous="1"))}
            if start + limit < len(items):
                answer["paging"]["next"] = GRAPH_URL + "/me/feed?" + urllib.parse.urlencode(
                    dict(query, until=chunk[-1]["stamp"], __paging_token=cursor(start + len(chunk))))
        return base.Response(200, answer)

    # Pictures ------------------------------------------------------------------------------------------
    @server.route("GET", r"/scontent\.xx\.fbcdn\.net/v/[^/]+")
    def picture(req):
        name = req.path.rsplit("/", 1)[1]
        return base.Response(200, picture_bytes(name), "image/jpeg")

    # Test set-up ---------------------------------------------------------------------------------------
    @server.route("POST", r"/_facebook/seed")
    def seed(req):
        body = req.json()
        with LOCK:
            for i in range(int(body.get("albums", 0))):
                STATE["albums"].append({"id": str(900000 + len(STATE["albums"]) + 1), "name": "FB Album %03d" % (i + 1),
                                        "description": "About album %d" % (i + 1) if i % 2 == 0 else None,
                                        "updated_time": "2024-02-%02dT09:30:00+0000" % (1 + i % 28),
                                        "count": 0, "photos": []})
            if STATE["albums"]:
                first = STATE["albums"][0]
                for i in range(int(body.get("photos", 0))):
                    first["photos"].append({"id": str(700000 + len(first["photos"]) + 1),
                                            "name": "Caption %d" % (i + 1) if i % 3 else "",
                                            "created_time": "2023-05-%02dT12:00:00+0000" % (1 + i % 28)})
                first["count"] = len(first["photos"])
            for i in range(int(body.get("feed", 0))):
                n = len(STATE["feed"])
                STATE["feed"].append({"id": "10001_%d" % (5000 + n), "stamp": str(1700000000 - n * 60),
                                      "created_time": "2024-01-%02dT10:%02d:00+0000" % (1 + n // 60 % 28, n % 60),
                                      "from": {"name": "Friend %d" % n, "id": str(20000 + n)},
                                      "message": "Post %d" % n if n % 2 == 0 else None,
                                      "story": "Friend %d shared a memory." % n, "likes": n})
        return base.Response(200, {})

    @server.route("GET", r"/_facebook/state")
    def state(req):
        with LOCK:
            return base.Response(200, {"revoked": list(STATE["revoked"])})
