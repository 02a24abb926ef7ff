"""Google Photos stand-in: OAuth 2 (accounts.google.com, oauth2.googleapis.com), the Library API
(photoslibrary.googleapis.com), the Picker API (photospicker.googleapis.com), the picture host
(lh3.googleusercontent.com) and the page the user picks photos on (photos.google.com/picker/...).

Answers use the documented JSON shapes: int64 counts as strings, empty lists left out, opaque page
tokens, errors as {"error": {"code", "message", "status"}}.

Test set-up (not part of the service):
  POST /_google/seed   {"albums": N, "photos": M, "videos": V}  N albums "Album 001"...; the first holds
                       M photos and V videos
  POST /_google/config {"poll_interval": "0.2s", "timeout_in": "1800s", "picked": K,
                        "item_status": {"code": 8, "message": "..."}}   item_status: the next batchCreate
                       items fail with it
  GET  /_google/state  {"revoked": [...], "sessions": {...}}
  GET  /lh3.googleusercontent.com/size/N   N bytes of image/jpeg (for size caps)
"""
import base64
import re
import secrets
import threading

from . import base

LIBRARY = "/photoslibrary\\.googleapis\\.com/v1"
PICKER = "/photospicker\\.googleapis\\.com/v1"
PICTURES = "https://lh3.googleusercontent.com/"

# A small real JPEG (8x8 grey), served for seeded photos and reduced sizes.
SMALL_JPEG = base64.b64decode(
    "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDABALDA4MChAODQ4SERATGCgaGBYWGDEjJR0oOjM9PDkzODdASFxOQERXRTc4UG1RV19iZ2hnPk1xeXBk"
    "eFxlZ2P/wAALCAAIAAgBAREA/8QAFAABAAAAAAAAAAAAAAAAAAAAAf/EABQQAQAAAAAAAAAAAAAAAAAAAAD/2gAIAQEAAD8AH//Z")
THUMB_MARK = b"reduced:"  # prefix of what a base address without "=d" gives: a different, smaller picture

LOCK = threading.Lock()
STATE = {}


def clear():
    with LOCK:
        STATE.clear()
        STATE.update({
            "albums": [],  # dicts: id, title, items (list of media ids)
            "media": {},  # id -> dict: id, filename, description, mimeType, bytes, video, created
            "uploads": {},  # upload token -> (bytes, mime)
            "sessions": {},  # picker session id -> dict
            "picked": {},  # picker media id -> media dict (baseUrl needs the bearer)
            "revoked": [],
            "poll_interval": "5s",
            "timeout_in": "1800s",
            "picked_count": 3,
            "item_status": None,
        })


clear()


def error(code, message, status):
    return base.Response(code, {"error": {"code": code, "message": message, "status": status}})


def unauthenticated():
    return error(401, "Request had invalid authentication credentials. Expected OAuth 2 access token, login "
                      "cookie or other valid authentication credential.", "UNAUTHENTICATED")


def page(items, req_token, size):
    """One page of items. Tokens are opaque and, as Google's are, hold "+", "/" and "=": a client that
    does not encode them loses its place."""
    start = 0
    if req_token:
        match = re.fullmatch(r"Cg\+(\d+)/[0-9a-f]+==", req_token)
        if not match:
            return None, None
        start = int(match.group(1))
    chunk = items[start:start + size]
    following = None
    if start + size < len(items):
        following = "Cg+%d/%s==" % (start + size, secrets.token_hex(4))
    return chunk, following


def album_json(album):
    answer = {"id": album["id"], "title": album["title"],
              "productUrl": "https://photos.google.com/lr/album/" + album["id"], "isWriteable": True}
    if album["items"]:
        answer["mediaItemsCount"] = str(len(album["items"]))
        first = STATE["media"][album["items"][0]]
        answer["coverPhotoBaseUrl"] = PICTURES + "lib/" + first["id"]
        answer["coverPhotoMediaItemId"] = first["id"]
    return answer


def media_json(item):
    metadata = {"creationTime": item["created"], "width": "8", "height": "8"}
    if item["video"]:
        metadata["video"] = {"fps": 30, "status": "READY"}
    else:
        metadata["photo"] = {"cameraMake": "Mock", "cameraModel": "One"}
    answer = {"id": item["id"], "productUrl": "https://photos.google.com/lr/photo/" + item["id"],
              "baseUrl": PICTURES + "lib/" + item["id"], "mimeType": item["mimeType"],
              "mediaMetadata": metadata, "filename": item["filename"]}
    if item["description"]:
        answer["description"] = item["description"]
    return answer


def new_media(filename, mime, data, video=False, description=""):
    item = {"id": "m" + secrets.token_hex(8), "filename": filename, "description": description, "mimeType": mime,
            "bytes": data, "video": video, "created": "2024-03-0%dT10:11:12.345678Z" % (1 + len(STATE["media"]) % 9)}
    STATE["media"][item["id"]] = item
    return item


def register(server):
    server.on_reset(clear)

    # OAuth 2 -------------------------------------------------------------------------------------------
    server.route("GET", r"/accounts\.google\.com/o/oauth2/v2/auth")(server.authorize)
    server.route("POST", r"/oauth2\.googleapis\.com/token")(server.token)

    @server.route("POST", r"/oauth2\.googleapis\.com/revoke")
    def revoke(req):
        token = req.form().get("token") or req.query.get("token", "")
        with server.lock:
            known = token in server.access or token in server.refresh
        if not known:
            return base.Response(400, {"error": "invalid_token", "error_description": "Token expired or revoked"})
        server.revoke(token)
        with LOCK:
            STATE["revoked"].append(token)
        return base.Response(200, b"", "text/html")

    # Library API ---------------------------------------------------------------------------------------
    @server.route("GET", LIBRARY + r"/albums")
    def list_albums(req):
        if not server.authorized(req):
            return unauthenticated()
        size = int(req.query.get("pageSize", "20"))
        if size > 50:
            return error(400, "Invalid page size: maximum is 50.", "INVALID_ARGUMENT")
        with LOCK:
            chunk, following = page(STATE["albums"], req.query.get("pageToken"), size)
            if chunk is None:
                return error(400, "Invalid page token.", "INVALID_ARGUMENT")
            answer = {}
            if chunk:
                answer["albums"] = [album_json(a) for a in chunk]
        if following:
            answer["nextPageToken"] = following
        return base.Response(200, answer)

    @server.route("POST", LIBRARY + r"/albums")
    def create_album(req):
        if not server.authorized(req):
            return unauthenticated()
        title = (req.json().get("album") or {}).get("title", "")
        if not title or len(title) > 500:
            return error(400, "Invalid album title.", "INVALID_ARGUMENT")
        with LOCK:
            album = {"id": "A" + secrets.token_hex(10), "title": title, "items": []}
            STATE["albums"].append(album)
            return base.Response(200, album_json(album))

    @server.route("POST", LIBRARY + r"/mediaItems:search")
    def search(req):
        if not server.authorized(req):
            return unauthenticated()
        body = req.json()
        size = int(body.get("pageSize", 25))
        if size > 100:
            return error(400, "Invalid page size: maximum is 100.", "INVALID_ARGUMENT")
        with LOCK:
            album = next((a for a in STATE["albums"] if a["id"] == body.get("albumId")), None)
            if album is None:
                return error(400, "Invalid album ID.", "INVALID_ARGUMENT")
            chunk, following = page(album["items"], body.get("pageToken"), size)
            if chunk is None:
                return error(400, "Invalid page token.", "INVALID_ARGUMENT")
            answer = {}
            if chunk:
                answer["mediaItems"] = [media_json(STATE["media"][i]) for i in chunk]
        if following:
            answer["nextPageToken"] = following
        return base.Response(200, answer)

    @server.route("POST", LIBRARY + r"/uploads")
    def upload(req):
        if not server.authorized(req):
            return unauthenticated()
        if req.headers.get("X-Goog-Upload-Protocol") != "raw":
            return error(400, "Unsupported upload protocol.", "INVALID_ARGUMENT")
        mime = req.headers.get("X-Goog-Upload-Content-Type", "")
        if not req.body:
            return error(400, "The upload is empty.", "INVALID_ARGUMENT")
        token = "CAIS" + secrets.token_urlsafe(24)
        with LOCK:
            STATE["uploads"][token] = (req.body, mime)
        return base.Response(200, token, "text/plain")

    @server.route("POST", LIBRARY + r"/mediaItems:batchCreate")
    def batch_create(req):
        if not server.authorized(req):
            return unauthenticated()
        body = req.json()
        results = []
        with LOCK:
            album = None
            if body.get("albumId"):
                album = next((a for a in STATE["albums"] if a["id"] == body["albumId"]), None)
                if album is None:
                    return error(400, "Invalid album ID.", "INVALID_ARGUMENT")
            for new in body.get("newMediaItems", []):
                simple = new.get("simpleMediaItem", {})
                token = simple.get("uploadToken", "")
                result = {"uploadToken": token}
                uploaded = STATE["uploads"].pop(token, None)
                if STATE["item_status"] is not None:
                    result["status"] = dict(STATE["item_status"])
                elif uploaded is None:
                    result["status"] = {"code": 3, "message": "Failed: There was an error while trying to create "
                                                              "this media item."}
                else:
                    data, mime = uploaded
                    item = new_media(simple.get("fileName", ""), mime or "application/octet-stream", data,
                                     mime.startswith("video/"), new.get("description", ""))
                    if album is not None:
                        album["items"].append(item["id"])
                    result["status"] = {"message": "Success"}
                    result["mediaItem"] = media_json(item)
                results.append(result)
        failed = any("mediaItem" not in r for r in results)
        return base.Response(207 if failed and len(results) > 1 else 200, {"newMediaItemResults": results})

    # Pictures ------------------------------------------------------------------------------------------
    @server.route("GET", r"/lh3\.googleusercontent\.com/(lib|pick)/([^=/]+)(=.*)?")
    def picture(req):
        _, _, kind, tail = req.path.split("/", 3)
        media_id, _, params = tail.partition("=")
        with LOCK:
            item = (STATE["media"] if kind == "lib" else STATE["picked"]).get(media_id)
        if item is None:
            return base.Response(404, b"<html><body>Not Found</body></html>", "text/html")
        if kind == "pick" and not server.authorized(req):
            return base.Response(403, b"<html><body>Forbidden</body></html>", "text/html")
        if item["video"]:
            if params == "dv":
                return base.Response(200, item["bytes"], item["mimeType"])
            return base.Response(200, SMALL_JPEG, "image/jpeg")
        if params == "d":
            return base.Response(200, item["bytes"], item["mimeType"])
        return base.Response(200, THUMB_MARK + SMALL_JPEG, "image/jpeg")

    @server.route("GET", r"/lh3\.googleusercontent\.com/size/(\d+)")
    def sized(req):
        return base.Response(200, b"\xff" * int(req.path.rsplit("/", 1)[1]), "image/jpeg")

    # Picker API ----------------------------------------------------------------------------------------
    def session_json(session):
        return {"id": session["id"], "pickerUri": "https://photos.google.com/picker/" + session["id"],
                "pollingConfig": {"pollInterval": STATE["poll_interval"], "timeoutIn": STATE["timeout_in"]},
                "expireTime": "2030-01-01T00:00:00Z", "mediaItemsSet": session["set"]}

    @server.route("POST", PICKER + r"/sessions")
    def create_session(req):
        if not server.authorized(req):
            return unauthenticated()
        with LOCK:
            session = {"id": secrets.token_hex(8), "set": False, "items": [], "deleted": False}
            STATE["sessions"][session["id"]] = session
            return base.Response(200, session_json(session))

    def find_session(req):
        session_id = req.path.rsplit("/", 1)[1]
        return STATE["sessions"].get(session_id)

    @server.route("GET", PICKER + r"/sessions/[^/]+")
    def get_session(req):
        if not server.authorized(req):
            return unauthenticated()
        with LOCK:
            session = find_session(req)
            if session is None or session["deleted"]:
                return error(404, "Requested entity was not found.", "NOT_FOUND")
            return base.Response(200, session_json(session))

    @server.route("DELETE", PICKER + r"/sessions/[^/]+")
    def delete_session(req):
        if not server.authorized(req):
            return unauthenticated()
        with LOCK:
            session = find_session(req)
            if session is None or session["deleted"]:
                return error(404, "Requested entity was not found.", "NOT_FOUND")
            session["deleted"] = True
        return base.Response(200, {})

    @server.route("GET", PICKER + r"/mediaItems")
    def picked_items(req):
        if not server.authorized(req):
            return unauthenticated()
        size = int(req.query.get("pageSize", "25"))
        if size > 100:
            return error(400, "Invalid page size: maximum is 100.", "INVALID_ARGUMENT")
        with LOCK:
            session = STATE["sessions"].get(req.query.get("sessionId", ""))
            if session is None or session["deleted"]:
                return error(404, "Requested entity was not found.", "NOT_FOUND")
            if not session["set"]:
                return error(400, "The user has not picked media items yet.", "FAILED_PRECONDITION")
            chunk, following = page(session["items"], req.query.get("pageToken"), size)
            if chunk is None:
                return error(400, "Invalid page token.", "INVALID_ARGUMENT")
            items = []
            for media_id in chunk:
                item = STATE["picked"][media_id]
                items.append({"id": item["id"], "createTime": item["created"],
                              "type": "VIDEO" if item["video"] else "PHOTO",
                              "mediaFile": {"baseUrl": PICTURES + "pick/" + item["id"], "mimeType": item["mimeType"],
                                            "filename": item["filename"],
                                            "mediaFileMetadata": {"width": 8, "height": 8}}})
        answer = {"mediaItems": items}
        if following:
            answer["nextPageToken"] = following
        return base.Response(200, answer)

    # The user's visit to the picker page: the photos they pick.
    @server.route("GET", r"/photos\.google\.com/picker/([^/]+)(/autoclose)?")
    def pick(req):
        session_id = req.path.split("/")[3]
        with LOCK:
            session = STATE["sessions"].get(session_id)
            if session is None:
                return base.Response(404, b"<html><body>No such session</body></html>", "text/html")
            session["items"] = []
            for i in range(STATE["picked_count"]):
                video = i % 4 == 3
                item = {"id": "p" + secrets.token_hex(8), "filename": "picked-%03d.%s" % (i, "mp4" if video else "jpg"),
                        "description": "", "mimeType": "video/mp4" if video else "image/jpeg",
                        "bytes": (b"video %d" % i) if video else SMALL_JPEG + (b"%d" % i), "video": video,
                        "created": "2023-07-0%dT08:00:00Z" % (1 + i % 9)}
                STATE["picked"][item["id"]] = item
                session["items"].append(item["id"])
            session["set"] = True
        return base.Response(200, b"<html><body>Done</body></html>", "text/html")

    # Test set-up -----------------------------------------------------------------------------------------
    @server.route("POST", r"/_google/seed")
    def seed(req):
        body = req.json()
        with LOCK:
            for i in range(int(body.get("albums", 0))):
                STATE["albums"].append({"id": "A%03d%s" % (i + 1, secrets.token_hex(6)),
                                        "title": "Album %03d" % (i + 1), "items": []})
            if STATE["albums"]:
                first = STATE["albums"][0]
                for i in range(int(body.get("photos", 0))):
                    item = new_media("photo-%03d.jpg" % (i + 1), "image/jpeg", SMALL_JPEG + (b"%d" % i),
                                     description="Photo %d" % (i + 1))
                    first["items"].append(item["id"])
                for i in range(int(body.get("videos", 0))):
                    item = new_media("video-%03d.mp4" % (i + 1), "video/mp4", b"video bytes %d" % i, True)
                    first["items"].append(item["id"])
            return base.Response(200, {"albums": [album_json(a) for a in STATE["albums"]]})

    @server.route("POST", r"/_google/config")
    def config(req):
        body = req.json()
        with LOCK:
            if "poll_interval" in body:
                STATE["poll_interval"] = body["poll_interval"]
            if "timeout_in" in body:
                STATE["timeout_in"] = body["timeout_in"]
            if "picked" in body:
                STATE["picked_count"] = int(body["picked"])
            if "item_status" in body:
                STATE["item_status"] = body["item_status"]
        return base.Response(200, {})

    @server.route("GET", r"/_google/state")
    def state(req):
        with LOCK:
            sessions = {k: {"set": v["set"], "deleted": v["deleted"], "items": len(v["items"])}
                        for k, v in STATE["sessions"].items()}
            return base.Response(200, {"revoked": list(STATE["revoked"]), "sessions": sessions})

