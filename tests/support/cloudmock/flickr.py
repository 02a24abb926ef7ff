"""flickr's stand-in: OAuth 1.0a sign-in, the REST methods the program calls, the upload endpoint and the
picture host.

Every request's HMAC-SHA1 signature is checked here, computed independently of the program from the
consumer secret and the token secrets this stand-in issued (RFC 5849: parameters from the query, a
form body, the non-file fields of a multipart upload and the Authorization header). A used nonce is
refused. Answers follow flickr's documented shapes: OAuth endpoints answer form-encoded text (errors as
401 "oauth_problem=..."), REST answers {"stat": "ok", ...} or {"stat": "fail", "code": N, "message": ...}
with status 200, the upload answers <rsp stat="ok"><photoid>N</photoid></rsp> or <rsp stat="fail"><err/>.

The registered application: key "flickr-test-key", secret "flickr-test-secret".
Seeded account: 503 sets (two pages of getList at per_page=500); the first, "Summer Trip", holds 1001
photos and videos (three pages of getPhotos), some with a location, some with tags.
"""
import base64
import email.parser
import email.policy
import hashlib
import hmac
import json
import re
import secrets
import threading
import urllib.parse

from cloudmock.base import Response, redirect

CONSUMERS = {"flickr-test-key": "flickr-test-secret"}
USER = {"user_nsid": "12037949754@N01", "username": "lumetra-tester", "fullname": "Lumetra Tester"}
FIRST_SET = "72157700000000001"
SET_COUNT = 503
FIRST_SET_PHOTOS = 1001
PHOTO_BASE = 53000000000
MAX_PER_PAGE = 500

ERRORS = {
    95: "SSL is required",
    96: "Invalid signature",
    98: "Invalid auth token",
    99: "Insufficient permissions. Method requires write privileges; read granted.",
    100: "Invalid API Key (Key not found)",
    112: "Method \"%s\" not found",
}

lock = threading.Lock()
state = {}


def seed():
    photos = {}
    sets = {}
    first = []
    for i in range(FIRST_SET_PHOTOS):
        pid = str(PHOTO_BASE + i)
        located = i % 3 == 0
        photos[pid] = {
            "title": "IMG_%04d" % i, "description": "Photo %d of the trip" % i,
            "tags": ["beach", "sea"] if i % 2 == 0 else [],
            "latitude": 48.8584 + i / 10000.0 if located else 0, "longitude": 2.2945 if located else 0,
            "media": "video" if i % 10 == 9 else "photo",
            "original": i % 4 != 1,  # without "Original" the largest is "Large 2048"
            "bytes": None, "dateupload": 1600000000 + i,
        }
        first.append(pid)
    sets[FIRST_SET] = {"title": "Summer Trip", "description": "Two weeks by the sea", "primary": first[0],
                       "photos": first}
    for n in range(2, SET_COUNT + 1):
        pid = str(PHOTO_BASE + FIRST_SET_PHOTOS + n)
        photos[pid] = {"title": "Cover %d" % n, "description": "", "tags": [], "latitude": 0, "longitude": 0,
                       "media": "photo", "original": True, "bytes": None, "dateupload": 1600100000 + n}
        sets["72157700000%06d" % n] = {"title": "Set %d" % n, "description": "Set number %d" % n,
                                      "primary": pid, "photos": [pid]}
    with lock:
        state["photos"] = photos
        state["sets"] = sets
        state["set_order"] = list(sets)
        state["next_id"] = PHOTO_BASE + 100000


with lock:
    state["request_tokens"] = {}  # token -> dict(secret, callback, verifier, perms, key)
    state["access_tokens"] = {}  # token -> dict(secret, perms, key)
    state["nonces"] = set()


# Signatures ------------------------------------------------------------------------------------------

def enc(text):
    return urllib.parse.quote(text, safe="~")


def header_params(req):
    value = req.headers.get("Authorization", "")
    if not value.startswith("OAuth "):
        return []
    found = []
    for item in re.findall(r'([A-Za-z0-9_]+)="([^"]*)"', value[6:]):
        if item[0] != "realm":
            found.append((urllib.parse.unquote(item[0]), urllib.parse.unquote(item[1])))
    return found


def multipart_fields(req):
    """The non-file fields of a multipart body, and the file part's bytes."""
    content_type = req.headers.get("Content-Type", "")
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + req.body)
    fields, photo = [], None
    if not message.is_multipart():
        return fields, photo
    for part in message.iter_parts():
        name = part.get_param("name", header="content-disposition")
        if name == "photo":
            photo = part.get_payload(decode=True) or b""
        elif name is not None:
            fields.append((name, part.get_payload(decode=True).decode("utf-8")))
    return fields, photo


def request_params(req, fields=None):
    params = list(req.query.items())
    if fields is not None:
        params += fields
    elif req.headers.get("Content-Type", "").startswith("application/x-www-form-urlencoded"):
        params += urllib.parse.parse_qsl(req.body.decode("utf-8"), keep_blank_values=True)
    params += header_params(req)
    return params


def check_signature(req, params, token_secret_of):
    """None when good, else the OAuth problem ("signature_invalid", "token_rejected", ...)."""
    values = dict(params)
    secret = CONSUMERS.get(values.get("oauth_consumer_key", ""))
    if secret is None:
        return "consumer_key_unknown"
    if values.get("oauth_signature_method") != "HMAC-SHA1":
        return "signature_method_rejected"
    if not values.get("oauth_nonce") or not values.get("oauth_timestamp", "").isdigit():
        return "parameter_absent"
    token = values.get("oauth_token", "")
    token_secret = token_secret_of(token) if token else ""
    if token_secret is None:
        return "token_rejected"
    signed = sorted((enc(k), enc(v)) for k, v in params if k != "oauth_signature")
    normalized = "&".join(k + "=" + v for k, v in signed)
    base = "&".join([req.method, enc("https:/" + req.path), enc(normalized)])
    key = (enc(secret) + "&" + enc(token_secret)).encode("utf-8")
    expected = base64.b64encode(hmac.new(key, base.encode("utf-8"), hashlib.sha1).digest()).decode()
    if not hmac.compare_digest(expected, values.get("oauth_signature", "")):
        return "signature_invalid"
    with lock:
        nonce = (values["oauth_nonce"], values["oauth_timestamp"])
        if nonce in state["nonces"]:
            return "nonce_used"
        state["nonces"].add(nonce)
    return None


def request_secret(token):
    with lock:
        entry = state["request_tokens"].get(token)
        return entry["secret"] if entry else None


def access_secret(token):
    with lock:
        entry = state["access_tokens"].get(token)
        return entry["secret"] if entry else None


def oauth_problem(problem):
    return Response(401, "oauth_problem=" + problem, "text/plain;charset=UTF-8")


def form_answer(values):
    return Response(200, urllib.parse.urlencode(values, quote_via=urllib.parse.quote),
                    "text/plain;charset=UTF-8")


# Sign-in ---------------------------------------------------------------------------------------------

def request_token(req):
    params = request_params(req)
    problem = check_signature(req, params, request_secret)
    if problem:
        return oauth_problem(problem)
    callback = dict(params).get("oauth_callback", "")
    if not callback:
        return oauth_problem("parameter_absent&oauth_parameters_absent=oauth_callback")
    token, secret = "72157" + secrets.token_hex(8) + "-" + secrets.token_hex(8), secrets.token_hex(8)
    with lock:
        state["request_tokens"][token] = {"secret": secret, "callback": callback, "verifier": None,
                                          "perms": None}
    return form_answer({"oauth_callback_confirmed": "true", "oauth_token": token,
                        "oauth_token_secret": secret})


def authorize(req):
    """The browser's visit; the user agrees at once."""
    token = req.query.get("oauth_token", "")
    perms = req.query.get("perms", "")
    with lock:
        entry = state["request_tokens"].get(token)
        if entry is None:
            return Response(400, "<html><body>Oops! Flickr can't find a valid callback URL.</body></html>",
                            "text/html")
        if perms not in ("read", "write", "delete"):
            return Response(400, "<html><body>Invalid perms</body></html>", "text/html")
        entry["verifier"] = secrets.token_hex(8)
        entry["perms"] = perms
        callback = entry["callback"]
    query = urllib.parse.urlencode({"oauth_token": token, "oauth_verifier": entry["verifier"]})
    return redirect(callback + ("&" if "?" in callback else "?") + query)


def access_token(req):
    params = request_params(req)
    problem = check_signature(req, params, request_secret)
    if problem:
        return oauth_problem(problem)
    values = dict(params)
    with lock:
        entry = state["request_tokens"].get(values.get("oauth_token", ""))
        if entry is None or entry["verifier"] is None or entry["verifier"] != values.get("oauth_verifier"):
            return oauth_problem("verifier_invalid")
        del state["request_tokens"][values["oauth_token"]]
        answer = issue(entry["perms"])
    return form_answer(answer)


def issue(perms):
    token, secret = "72157" + secrets.token_hex(8) + "-" + secrets.token_hex(8), secrets.token_hex(8)
    state["access_tokens"][token] = {"secret": secret, "perms": perms}
    return dict(USER, oauth_token=token, oauth_token_secret=secret)


# REST ------------------------------------------------------------------------------------------------

def fail(code, *args):
    message = ERRORS.get(code, "")
    return {"stat": "fail", "code": code, "message": message % args if args else message}


def text(value):
    return {"_content": value}


def page_of(items, query):
    per_page = min(max(int(query.get("per_page") or 100), 1), MAX_PER_PAGE)
    page = max(int(query.get("page") or 1), 1)
    pages = max((len(items) + per_page - 1) // per_page, 1)
    return items[(page - 1) * per_page:page * per_page], page, pages, per_page


def size_list(pid, photo):
    stem = "https://live.staticflickr.com/65535/%s_abc123" % pid
    sizes = [
        # Original first, its dimensions as text (as flickr sends them for some sizes).
        ("Original", "4000", "2667", "o") if photo["original"] else None,
        ("Square", 75, 75, "s"), ("Large Square", 150, 150, "q"), ("Thumbnail", 100, 67, "t"),
        ("Large 2048", 2048, 1365, "k"), ("Small", 240, 160, "m"), ("Medium", 500, 333, "z"),
        ("Large", 1024, 683, "b"),
    ]
    answer = []
    for size in sizes:
        if size is None:
            continue
        label, width, height, suffix = size
        answer.append({"label": label, "width": width, "height": height, "source": stem + "_" + suffix + ".jpg",
                       "url": "https://www.flickr.com/photos/lumetra/%s/sizes/%s/" % (pid, suffix),
                       "media": "photo"})
    if photo["media"] == "video":
        answer.append({"label": "Video Original", "width": 3840, "height": 2160,
                       "source": stem + "_vo.mp4", "url": "", "media": "video"})
    return answer


def method_test_login(query, perms):
    return {"user": {"id": USER["user_nsid"], "username": text(USER["username"]),
                     "path_alias": None}, "stat": "ok"}


def method_get_list(query, perms):
    with lock:
        listed = [(sid, state["sets"][sid]) for sid in state["set_order"]]
        photos = state["photos"]
        rows, page, pages, per_page = page_of(listed, query)
        sets = []
        for sid, entry in rows:
            videos = sum(1 for p in entry["photos"] if photos[p]["media"] == "video")
            sets.append({"id": sid, "owner": USER["user_nsid"], "username": USER["username"],
                         "primary": entry["primary"], "secret": "abc123", "server": "65535", "farm": 66,
                         "count_views": "0", "count_comments": "0", "count_photos": len(entry["photos"]) - videos,
                         "count_videos": videos, "title": text(entry["title"]),
                         "description": text(entry["description"]), "can_comment": 1,
                         "date_create": "1600000000", "date_update": "1600000000",
                         "photos": len(entry["photos"]) - videos, "videos": videos, "visibility_can_see_set": 1,
                         "needs_interstitial": 0})
    return {"photosets": {"page": page, "pages": pages, "perpage": per_page, "total": len(listed),
                          "photoset": sets}, "stat": "ok"}


def method_get_photos(query, perms):
    extras = set(filter(None, query.get("extras", "").split(",")))
    with lock:
        entry = state["sets"].get(query.get("photoset_id", ""))
        if entry is None:
            return {"stat": "fail", "code": 1, "message": "Photoset not found"}
        rows, page, pages, per_page = page_of(entry["photos"], query)
        photos = []
        for pid in rows:
            photo = state["photos"][pid]
            row = {"id": pid, "secret": "abc123", "server": "65535", "farm": 66, "title": photo["title"],
                   "isprimary": "1" if pid == entry["primary"] else "0", "ispublic": 1, "isfriend": 0,
                   "isfamily": 0}
            if "description" in extras:
                row["description"] = text(photo["description"])
            if "date_upload" in extras:
                row["dateupload"] = str(photo["dateupload"])
            if "tags" in extras:
                row["tags"] = " ".join(clean_tag(tag) for tag in photo["tags"])
            if "geo" in extras:
                if photo["latitude"] or photo["longitude"]:
                    row.update({"latitude": "%.6f" % photo["latitude"], "longitude": "%.6f" % photo["longitude"],
                                "accuracy": "16", "context": 0, "place_id": "", "woeid": "",
                                "geo_is_public": 1, "geo_is_contact": 0, "geo_is_friend": 0,
                                "geo_is_family": 0})
                else:
                    row.update({"latitude": 0, "longitude": 0, "accuracy": 0})
            if "media" in extras:
                row.update({"media": photo["media"], "media_status": "ready"})
            photos.append(row)
    return {"photoset": {"id": query["photoset_id"], "primary": entry["primary"], "owner": USER["user_nsid"],
                         "ownername": USER["username"], "photo": photos, "page": page, "per_page": per_page,
                         "perpage": per_page, "pages": pages, "title": entry["title"],
                         "total": len(entry["photos"])}, "stat": "ok"}


def method_get_sizes(query, perms):
    with lock:
        photo = state["photos"].get(query.get("photo_id", ""))
        if photo is None:
            return {"stat": "fail", "code": 1, "message": "Photo not found"}
        sizes = size_list(query["photo_id"], photo)
    return {"sizes": {"canblog": 0, "canprint": 0, "candownload": 1 if photo["original"] else 0,
                      "size": sizes}, "stat": "ok"}


def method_create(query, perms):
    if perms == "read":
        return fail(99)
    title = query.get("title", "")
    if not title:
        return {"stat": "fail", "code": 1, "message": "No title specified"}
    with lock:
        primary = query.get("primary_photo_id", "")
        if primary not in state["photos"]:
            return {"stat": "fail", "code": 2, "message": "Photo not found"}
        sid = "7215770%010d" % (len(state["sets"]) + 1000)
        state["sets"][sid] = {"title": title, "description": query.get("description", ""), "primary": primary,
                              "photos": [primary]}
        state["set_order"].insert(0, sid)
    return {"photoset": {"id": sid, "url": "https://www.flickr.com/photos/lumetra/sets/%s/" % sid},
            "stat": "ok"}


def method_add_photo(query, perms):
    if perms == "read":
        return fail(99)
    with lock:
        entry = state["sets"].get(query.get("photoset_id", ""))
        if entry is None:
            return {"stat": "fail", "code": 1, "message": "Photoset not found"}
        pid = query.get("photo_id", "")
        if pid not in state["photos"]:
            return {"stat": "fail", "code": 2, "message": "Photo not found"}
        if pid in entry["photos"]:
            return {"stat": "fail", "code": 3, "message": "Photo already in set"}
        entry["photos"].append(pid)
    return {"stat": "ok"}


METHODS = {
    "flickr.test.login": method_test_login,
    "flickr.photosets.getList": method_get_list,
    "flickr.photosets.getPhotos": method_get_photos,
    "flickr.photos.getSizes": method_get_sizes,
    "flickr.photosets.create": method_create,
    "flickr.photosets.addPhoto": method_add_photo,
}
WRITE_METHODS = {"flickr.photosets.create", "flickr.photosets.addPhoto"}


def rest_answer(req, answer):
    if req.query.get("format") != "json":
        return Response(200, '<?xml version="1.0" encoding="utf-8" ?>\n<rsp stat="fail">\n'
                             '\t<err code="111" msg="Format &quot;rest&quot; not found" />\n</rsp>\n', "text/xml")
    if req.query.get("nojsoncallback") != "1":
        return Response(200, "jsonFlickrApi(" + json.dumps(answer) + ")", "text/javascript")
    return Response(200, answer, "application/json")


def rest(req):
    params = request_params(req)
    values = dict(params)
    # format and nojsoncallback may come in the query or the form body
    req.query = dict(req.query, **{k: v for k, v in values.items() if not k.startswith("oauth_")})
    if values.get("oauth_consumer_key", "") not in CONSUMERS:
        return rest_answer(req, fail(100))
    problem = check_signature(req, params, access_secret)
    if problem == "token_rejected":
        return rest_answer(req, fail(98))
    if problem:
        return rest_answer(req, fail(96))
    method = values.get("method", "")
    handler = METHODS.get(method)
    if handler is None:
        return rest_answer(req, fail(112, method))
    if method in WRITE_METHODS and req.method != "POST":
        return rest_answer(req, {"stat": "fail", "code": 0, "message": "Method requires POST"})
    with lock:
        perms = state["access_tokens"][values["oauth_token"]]["perms"]
    return rest_answer(req, handler(req.query, perms))


# Upload ----------------------------------------------------------------------------------------------

def upload_answer(photo_id=None, code=None, message=None):
    if photo_id is not None:
        body = '<?xml version="1.0" encoding="utf-8" ?>\n<rsp stat="ok">\n<photoid>%s</photoid>\n</rsp>\n' % photo_id
    else:
        message = message.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;")
        body = ('<?xml version="1.0" encoding="utf-8" ?>\n<rsp stat="fail">\n\t<err code="%d" msg="%s" />\n'
                "</rsp>\n" % (code, message))
    return Response(200, body, "text/xml; charset=utf-8")


def split_tags(value):
    """flickr's tag syntax: blanks separate tags, double quotes keep a phrase together."""
    return [a or b for a, b in re.findall(r'"([^"]*)"|(\S+)', value) if (a or b).strip()]


def clean_tag(tag):
    return re.sub(r"[^0-9a-z]", "", tag.lower())


def upload(req):
    fields, photo_bytes = multipart_fields(req)
    params = request_params(req, fields)
    values = dict(params)
    if values.get("oauth_consumer_key", "") not in CONSUMERS:
        return upload_answer(code=100, message=ERRORS[100])
    problem = check_signature(req, params, access_secret)
    if problem == "token_rejected":
        return upload_answer(code=98, message=ERRORS[98])
    if problem:
        return upload_answer(code=96, message=ERRORS[96])
    with lock:
        perms = state["access_tokens"][values["oauth_token"]]["perms"]
    if perms == "read":
        return upload_answer(code=99, message="User not logged in / Insufficient permissions")
    if not photo_bytes:
        return upload_answer(code=2, message="No photo specified")
    if not (photo_bytes.startswith(b"\xff\xd8\xff") or photo_bytes.startswith(b"\x89PNG")
            or photo_bytes[:4] in (b"GIF8",)):
        return upload_answer(code=5, message="Filetype was not recognised")
    with lock:
        state["next_id"] += 1
        pid = str(state["next_id"])
        state["photos"][pid] = {"title": values.get("title", ""), "description": values.get("description", ""),
                                "tags": split_tags(values.get("tags", "")), "latitude": 0, "longitude": 0,
                                "media": "photo", "original": True, "bytes": photo_bytes,
                                "dateupload": 1700000000}
    return upload_answer(photo_id=pid)


# Pictures --------------------------------------------------------------------------------------------

def picture(req):
    name = req.path.rsplit("/", 1)[-1]
    match = re.match(r"(\d+)_abc123_([a-z]+)\.(jpg|mp4)$", name)
    with lock:
        photo = state["photos"].get(match.group(1)) if match else None
    if photo is None:
        return Response(404, "<html><body>Not found</body></html>", "text/html")
    label = match.group(2)
    if label == "o" and photo["bytes"] is not None:
        return Response(200, photo["bytes"], "image/jpeg")
    if match.group(3) == "mp4":
        return Response(200, b"\x00\x00\x00\x18ftypmp42 video " + match.group(1).encode(), "video/mp4")
    return Response(200, b"\xff\xd8\xff\xe0 flickr size " + label.encode() + b" of " + match.group(1).encode()
                    + b" \xff\xd9", "image/jpeg")


def issue_tokens_with(original):
    """The shared control /_mock/tokens also hands out flickr tokens (write permission)."""
    def issue_tokens():
        tokens = original()
        with lock:
            tokens.update(issue("write"))
        return tokens
    return issue_tokens


def control_with(original):
    """The shared control /_mock/expire also refuses the flickr tokens issued so far (as when the user
    removed the program's access at flickr)."""
    def control(req):
        if req.path == "/_mock/expire":
            with lock:
                state["access_tokens"].clear()
        return original(req)
    return control


def register(server):
    seed()
    server.on_reset(seed)
    server.issue_tokens = issue_tokens_with(server.issue_tokens)
    server.control = control_with(server.control)
    server.route("GET", r"/www\.flickr\.com/services/oauth/request_token")(request_token)
    server.route("GET", r"/www\.flickr\.com/services/oauth/authorize")(authorize)
    server.route("GET", r"/www\.flickr\.com/services/oauth/access_token")(access_token)
    server.route("GET", r"/api\.flickr\.com/services/rest/?")(rest)
    server.route("POST", r"/api\.flickr\.com/services/rest/?")(rest)
    server.route("POST", r"/up\.flickr\.com/services/upload/?")(upload)
    server.route("GET", r"/live\.staticflickr\.com/\d+/[^/]+")(picture)
