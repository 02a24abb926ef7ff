"""Dropbox API v2 stand-in: an in-memory tree of folders and files with their real bytes.

Endpoints (shapes as Dropbox documents them):
  GET  /www.dropbox.com/oauth2/authorize           PKCE S256; a refresh token is issued only when
                                                   token_access_type=offline was asked
  POST /api.dropboxapi.com/oauth2/token            authorization_code / refresh_token
  POST /api.dropboxapi.com/2/auth/token/revoke     null -> null; the bearer token stops working
  POST /api.dropboxapi.com/2/users/get_space_usage null -> {"used", "allocation": {".tag", "allocated"}}
  POST /api.dropboxapi.com/2/files/list_folder     {"path", "recursive", "limit"} ->
                                                   {"entries": [Metadata], "cursor", "has_more"}
  POST /api.dropboxapi.com/2/files/list_folder/continue {"cursor"} -> the same
  POST /api.dropboxapi.com/2/files/create_folder_v2     {"path", "autorename"} -> {"metadata": FolderMetadata}
  POST /content.dropboxapi.com/2/files/download         arg {"path"} -> the bytes; Dropbox-API-Result header
  POST /content.dropboxapi.com/2/files/get_thumbnail_v2 arg {"resource": {".tag": "path", "path"},
                                                   "format", "size"} -> the picture (this stand-in cannot scale:
                                                   it answers the file's own bytes)
  POST /content.dropboxapi.com/2/files/upload           arg {"path", "mode", "autorename", "mute"} + bytes
                                                   -> FileMetadata
  POST /content.dropboxapi.com/2/files/upload_session/start      arg {"close"} + bytes -> {"session_id"}
  POST /content.dropboxapi.com/2/files/upload_session/append_v2  arg {"cursor": {"session_id", "offset"},
                                                   "close"} + bytes -> null
  POST /content.dropboxapi.com/2/files/upload_session/finish     arg {"cursor", "commit": {"path", "mode",
                                                   "autorename", "mute"}} + bytes -> FileMetadata

Metadata: {".tag": "folder", "name", "path_lower", "path_display", "id"} or {".tag": "file", "name",
"path_lower", "path_display", "id", "client_modified", "server_modified", "rev", "size", "content_hash"}.
Errors: 409 {"error_summary": "path/not_found/..", "error": {".tag": "path", "path": {".tag": "not_found"}}};
401 {"error_summary": "expired_access_token/..", "error": {".tag": "expired_access_token"}}; a content call
whose Dropbox-API-Arg is not ASCII JSON, or whose Content-Type is not application/octet-stream, gets 400
with a plain-text reason, as Dropbox answers.

Controls (besides those of base.py):
  POST /_mock/dropbox/put   {"path", "base64", "client_modified"?}   a file as if already there
  POST /_mock/dropbox/page  {"size": n}                              at most n entries per list page
  POST /_mock/dropbox/tree  {}    -> [{"path_display", "folder", "size"}]
  POST /_mock/dropbox/file  {"path"} -> {"base64"} (404 when none)
  POST /_mock/dropbox/args  {}    -> [{"endpoint", "arg"}]  every call's argument (header or body), decoded
"""
import base64
import datetime
import hashlib
import json
import re
import secrets
import threading
import urllib.parse

from cloudmock.base import Response

API = "/api.dropboxapi.com"
CONTENT = "/content.dropboxapi.com"


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.clear()

    def clear(self):
        self.nodes = {}  # path_lower -> dict(folder, name, path_display, id, bytes, client_modified, server_modified)
        self.cursors = {}  # cursor -> remaining entries
        self.sessions = {}  # session_id -> bytearray
        self.page = None
        self.args = []
        self.online_codes = set()


STATE = State()


def now():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def error(status, summary, detail):
    return Response(status, {"error_summary": summary, "error": detail})


def not_found(prefix="path"):
    return error(409, prefix + "/not_found/..", {".tag": prefix, prefix: {".tag": "not_found"}})


def content_hash(data):
    """Dropbox's content_hash: SHA-256 over the SHA-256 of each 4 MiB block."""
    blocks = b"".join(hashlib.sha256(data[i:i + 4 * 1024 * 1024]).digest()
                      for i in range(0, len(data), 4 * 1024 * 1024))
    return hashlib.sha256(blocks).hexdigest()


def metadata(node):
    if node["folder"]:
        return {".tag": "folder", "name": node["name"], "path_lower": node["path_display"].lower(),
                "path_display": node["path_display"], "id": node["id"]}
    data = bytes(node["bytes"])
    return {".tag": "file", "name": node["name"], "path_lower": node["path_display"].lower(),
            "path_display": node["path_display"], "id": node["id"],
            "client_modified": node["client_modified"], "server_modified": node["server_modified"],
            "rev": node["rev"], "size": len(data), "content_hash": content_hash(data)}


def valid_path(path):
    return path == "" or (path.startswith("/") and not path.endswith("/") and "//" not in path)


def parent_of(path):
    return path.rsplit("/", 1)[0]


def make_folders(path):
    """Creates path and its missing parents, as upload and create_folder do. Caller holds the lock."""
    if path == "":
        return True
    node = STATE.nodes.get(path.lower())
    if node is not None:
        return node["folder"]
    if not make_folders(parent_of(path)):
        return False
    STATE.nodes[path.lower()] = {"folder": True, "name": path.rsplit("/", 1)[1], "path_display": path,
                                 "id": "id:" + secrets.token_urlsafe(8)}
    return True


def free_name(path):
    """Dropbox's autorename: "a.jpg" -> "a (1).jpg", "a (2).jpg" …"""
    folder, name = path.rsplit("/", 1)
    stem, dot, ext = name.rpartition(".")
    if not dot or not stem:
        stem, ext = name, ""
    n = 1
    while True:
        candidate = folder + "/" + stem + " (" + str(n) + ")" + ("." + ext if ext else "")
        if candidate.lower() not in STATE.nodes:
            return candidate
        n += 1


def store(path, data, mode, autorename, client_modified=None):
    """A new file; returns (metadata, None) or (None, error Response). Caller holds the lock."""
    if not valid_path(path) or path == "":
        return None, error(409, "path/malformed_path/..", {".tag": "path", "reason": {".tag": "malformed_path"}})
    existing = STATE.nodes.get(path.lower())
    mode_tag = mode.get(".tag") if isinstance(mode, dict) else mode
    if existing is not None:
        same = not existing["folder"] and bytes(existing["bytes"]) == bytes(data)
        if same:
            return metadata(existing), None
        if mode_tag == "overwrite" and not existing["folder"]:
            pass
        elif autorename:
            path = free_name(path)
        else:
            kind = "folder" if existing["folder"] else "file"
            return None, error(409, "path/conflict/" + kind + "/..",
                               {".tag": "path", "reason": {".tag": "conflict", "conflict": {".tag": kind}}})
    if not make_folders(parent_of(path)):
        return None, error(409, "path/conflict/file/..",
                           {".tag": "path", "reason": {".tag": "conflict", "conflict": {".tag": "file"}}})
    stamp = now()
    node = {"folder": False, "name": path.rsplit("/", 1)[1], "path_display": path,
            "id": "id:" + secrets.token_urlsafe(8), "bytes": bytes(data),
            "client_modified": client_modified or stamp, "server_modified": stamp,
            "rev": secrets.token_hex(8)}
    STATE.nodes[path.lower()] = node
    return metadata(node), None


def content_arg(req, endpoint):
    """The Dropbox-API-Arg header: ASCII JSON (non-ASCII characters escaped as \\uXXXX)."""
    raw = req.headers.get("Dropbox-API-Arg")
    if raw is None:
        return None, Response(400, "Error in call to API function \"%s\": Must provide HTTP header "
                                   "\"Dropbox-API-Arg\" or URL parameter \"arg\"." % endpoint, "text/plain")
    # http.server reads header bytes as Latin-1: any character above 0x7E means raw bytes were sent.
    if any(ord(c) > 0x7E for c in raw):
        return None, Response(400, "Error in call to API function \"%s\": HTTP header \"Dropbox-API-Arg\": "
                                   "could not decode input as JSON" % endpoint, "text/plain")
    content_type = req.headers.get("Content-Type", "")
    if content_type not in ("", "application/octet-stream", "text/plain; charset=dropbox-cors-hack"):
        return None, Response(400, "Error in call to API function \"%s\": Bad HTTP \"Content-Type\" header: "
                                   "\"%s\".  Expecting one of \"application/octet-stream\", "
                                   "\"text/plain; charset=dropbox-cors-hack\"." % (endpoint, content_type),
                              "text/plain")
    try:
        arg = json.loads(raw)
    except ValueError:
        return None, Response(400, "Error in call to API function \"%s\": HTTP header \"Dropbox-API-Arg\": "
                                   "could not decode input as JSON" % endpoint, "text/plain")
    with STATE.lock:
        STATE.args.append({"endpoint": endpoint, "arg": arg})
    return arg, None


def rpc_arg(req, endpoint):
    if req.headers.get("Content-Type", "").split(";")[0].strip() != "application/json" and req.body:
        return None, Response(400, "Error in call to API function \"%s\": Bad HTTP \"Content-Type\" header: "
                                   "\"%s\".  Expecting one of \"application/json\"."
                              % (endpoint, req.headers.get("Content-Type", "")), "text/plain")
    try:
        arg = json.loads(req.body or b"null")
    except ValueError:
        return None, Response(400, "Error in call to API function \"%s\": request body: could not decode "
                                   "input as JSON" % endpoint, "text/plain")
    with STATE.lock:
        STATE.args.append({"endpoint": endpoint, "arg": arg})
    return arg, None


def register(server):
    def bearer_checked(handler):
        def checked(req):
            if not server.authorized(req):
                tag = "expired_access_token" if req.bearer() else "missing_auth"
                return error(401, tag + "/..", {".tag": tag})
            return handler(req)
        return checked

    def api(path):
        def add(handler):
            server.route("POST", re.escape(API + "/2/" + path))(bearer_checked(handler))
            return handler
        return add

    def content(path):
        def add(handler):
            server.route("POST", re.escape(CONTENT + "/2/" + path))(bearer_checked(handler))
            return handler
        return add

    # OAuth ------------------------------------------------------------------------------------------
    @server.route("GET", r"/www\.dropbox\.com/oauth2/authorize")
    def authorize(req):
        answer = server.authorize(req)
        if answer.status == 302 and req.query.get("token_access_type") != "offline":
            location = urllib.parse.urlsplit(answer.headers["Location"])
            code = urllib.parse.parse_qs(location.query).get("code", [""])[0]
            with STATE.lock:
                STATE.online_codes.add(code)
        return answer

    @server.route("POST", r"/api\.dropboxapi\.com/oauth2/token")
    def token(req):
        form = req.form()
        with STATE.lock:
            online = form.get("code", "") in STATE.online_codes
        answer = server.token(req)
        if answer.status == 200:
            body = json.loads(answer.body)
            body["expires_in"] = 14400
            body["scope"] = "files.content.read files.content.write files.metadata.read"
            body["account_id"] = "dbid:mock"
            body["uid"] = "1"
            if online:
                body.pop("refresh_token", None)
            answer = Response(200, body)
        return answer

    @api("auth/token/revoke")
    def revoke(req):
        server.revoke(req.bearer())
        return Response(200, b"null")

    @api("users/get_space_usage")
    def space_usage(req):
        _, bad = rpc_arg(req, "users/get_space_usage")
        if bad:
            return bad
        with STATE.lock:
            used = sum(len(n["bytes"]) for n in STATE.nodes.values() if not n["folder"])
        return Response(200, {"used": used, "allocation": {".tag": "individual", "allocated": 2 * 1024 ** 3}})

    # Listing ----------------------------------------------------------------------------------------
    def page_of(entries, limit):
        size = limit
        if STATE.page:
            size = min(size, STATE.page)
        first, rest = entries[:size], entries[size:]
        cursor = "AAG" + secrets.token_urlsafe(24)
        STATE.cursors[cursor] = rest
        return {"entries": first, "cursor": cursor, "has_more": bool(rest)}

    @api("files/list_folder")
    def list_folder(req):
        arg, bad = rpc_arg(req, "files/list_folder")
        if bad:
            return bad
        path = arg.get("path", None)
        if path is None or not valid_path(path):
            return error(400, "path/malformed_path/..", {".tag": "path", "path": {".tag": "malformed_path"}})
        limit = int(arg.get("limit", 2000))
        if not 1 <= limit <= 2000:
            return Response(400, "Error in call to API function \"files/list_folder\": request body: limit: "
                                 "%d is not within range [1, 2000]" % limit, "text/plain")
        recursive = bool(arg.get("recursive", False))
        with STATE.lock:
            if path != "":
                node = STATE.nodes.get(path.lower())
                if node is None:
                    return not_found()
                if not node["folder"]:
                    return error(409, "path/not_folder/..", {".tag": "path", "path": {".tag": "not_folder"}})
            prefix = path.lower() + "/"
            found = []
            for key in sorted(STATE.nodes):
                if not key.startswith(prefix):
                    continue
                if not recursive and "/" in key[len(prefix):]:
                    continue
                found.append(metadata(STATE.nodes[key]))
            # A recursive listing of a folder names the folder itself first, as Dropbox does.
            if recursive and path != "":
                found.insert(0, metadata(STATE.nodes[path.lower()]))
            return Response(200, page_of(found, limit))

    @api("files/list_folder/continue")
    def list_continue(req):
        arg, bad = rpc_arg(req, "files/list_folder/continue")
        if bad:
            return bad
        with STATE.lock:
            rest = STATE.cursors.pop(arg.get("cursor", ""), None)
            if rest is None:
                return error(409, "reset/..", {".tag": "reset"})
            return Response(200, page_of(rest, 2000))

    @api("files/create_folder_v2")
    def create_folder(req):
        arg, bad = rpc_arg(req, "files/create_folder_v2")
        if bad:
            return bad
        path = arg.get("path", "")
        if not valid_path(path) or path == "":
            return error(409, "path/malformed_path/..", {".tag": "path", "path": {".tag": "malformed_path"}})
        with STATE.lock:
            if path.lower() in STATE.nodes:
                if arg.get("autorename"):
                    path = free_name(path)
                else:
                    kind = "folder" if STATE.nodes[path.lower()]["folder"] else "file"
                    return error(409, "path/conflict/" + kind + "/..",
                                 {".tag": "path", "path": {".tag": "conflict", "conflict": {".tag": kind}}})
            if not make_folders(path):
                return error(409, "path/conflict/file/..",
                             {".tag": "path", "path": {".tag": "conflict", "conflict": {".tag": "file"}}})
            return Response(200, {"metadata": metadata(STATE.nodes[path.lower()])})

    # Content ----------------------------------------------------------------------------------------
    def file_node(path):
        node = STATE.nodes.get((path or "").lower())
        if node is None:
            return None, not_found()
        if node["folder"]:
            return None, error(409, "path/not_file/..", {".tag": "path", "path": {".tag": "not_file"}})
        return node, None

    @content("files/download")
    def download(req):
        arg, bad = content_arg(req, "files/download")
        if bad:
            return bad
        with STATE.lock:
            node, bad = file_node(arg.get("path"))
            if bad:
                return bad
            result = json.dumps(metadata(node), ensure_ascii=True)
            return Response(200, bytes(node["bytes"]), "application/octet-stream",
                            {"Dropbox-API-Result": result})

    thumbnail_sizes = {"w32h32", "w64h64", "w128h128", "w256h256", "w480h320", "w640h480", "w960h640",
                       "w1024h768", "w2048h1536"}
    thumbnail_types = (".jpg", ".jpeg", ".png", ".tiff", ".tif", ".gif", ".webp", ".ppm", ".bmp", ".heic")

    @content("files/get_thumbnail_v2")
    def thumbnail(req):
        arg, bad = content_arg(req, "files/get_thumbnail_v2")
        if bad:
            return bad
        resource = arg.get("resource", {})
        if resource.get(".tag") != "path" or arg.get("size", "w64h64") not in thumbnail_sizes:
            return Response(400, "Error in call to API function \"files/get_thumbnail_v2\": request body: "
                                 "could not decode input", "text/plain")
        with STATE.lock:
            node, bad = file_node(resource.get("path"))
            if bad:
                return bad
            if not node["name"].lower().endswith(thumbnail_types):
                return error(409, "unsupported_extension/..", {".tag": "unsupported_extension"})
            result = json.dumps({"file_metadata": metadata(node)}, ensure_ascii=True)
            return Response(200, bytes(node["bytes"]), "application/octet-stream",
                            {"Dropbox-API-Result": result})

    @content("files/upload")
    def upload(req):
        arg, bad = content_arg(req, "files/upload")
        if bad:
            return bad
        if len(req.body) > 150 * 1024 * 1024:
            return error(409, "payload_too_large/..", {".tag": "payload_too_large"})
        with STATE.lock:
            meta, bad = store(arg.get("path", ""), req.body, arg.get("mode", "add"), arg.get("autorename", False),
                              arg.get("client_modified"))
        return bad or Response(200, meta)

    @content("files/upload_session/start")
    def session_start(req):
        _, bad = content_arg(req, "files/upload_session/start")
        if bad:
            return bad
        session = "pid_upload_session:" + secrets.token_urlsafe(16)
        with STATE.lock:
            STATE.sessions[session] = bytearray(req.body)
        return Response(200, {"session_id": session})

    def session_append(req, cursor):
        """Appends the body at cursor's offset; an error Response or None. Caller holds the lock."""
        data = STATE.sessions.get(cursor.get("session_id", ""))
        if data is None:
            return error(409, "lookup_failed/not_found/..", {".tag": "lookup_failed", "lookup_failed": {".tag": "not_found"}})
        if int(cursor.get("offset", -1)) != len(data):
            return error(409, "lookup_failed/incorrect_offset/..",
                         {".tag": "lookup_failed", "lookup_failed": {".tag": "incorrect_offset",
                                                                     "correct_offset": len(data)}})
        data.extend(req.body)
        return None

    @content("files/upload_session/append_v2")
    def session_append_v2(req):
        arg, bad = content_arg(req, "files/upload_session/append_v2")
        if bad:
            return bad
        with STATE.lock:
            bad = session_append(req, arg.get("cursor", {}))
        return bad or Response(200, b"null")

    @content("files/upload_session/finish")
    def session_finish(req):
        arg, bad = content_arg(req, "files/upload_session/finish")
        if bad:
            return bad
        commit = arg.get("commit", {})
        with STATE.lock:
            bad = session_append(req, arg.get("cursor", {}))
            if bad:
                return bad
            data = STATE.sessions.pop(arg["cursor"]["session_id"])
            meta, bad = store(commit.get("path", ""), data, commit.get("mode", "add"), commit.get("autorename", False),
                              commit.get("client_modified"))
        return bad or Response(200, meta)

    # Controls ---------------------------------------------------------------------------------------
    base_control = server.control

    def control(req):
        name = req.path[len("/_mock/"):]
        if not name.startswith("dropbox/"):
            return base_control(req)
        name = name[len("dropbox/"):]
        body = req.json() if req.body else {}
        with STATE.lock:
            if name == "put":
                meta, bad = store(body["path"], base64.b64decode(body.get("base64", "")), "add", False,
                                  body.get("client_modified"))
                return bad or Response(200, meta)
            if name == "page":
                STATE.page = int(body.get("size", 0)) or None
                return Response(200, {})
            if name == "tree":
                return Response(200, [{"path_display": n["path_display"], "folder": n["folder"],
                                       "size": 0 if n["folder"] else len(n["bytes"])}
                                      for _, n in sorted(STATE.nodes.items())])
            if name == "file":
                node = STATE.nodes.get(body.get("path", "").lower())
                if node is None or node["folder"]:
                    return Response(404, {"error": "no such file"})
                return Response(200, {"base64": base64.b64encode(bytes(node["bytes"])).decode("ascii")})
            if name == "args":
                return Response(200, list(STATE.args))
        return Response(404, {"error": "unknown control"})

    server.control = control
    server.on_reset(STATE.clear)
