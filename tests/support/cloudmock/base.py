"""What every service stand-in shares: routing, OAuth 2 with PKCE, bearer checks and the controls a
test uses to make the service fail, stall or count calls.

Controls (JSON bodies):
  POST /_mock/fail   {"path": REGEX, "status": 429, "body": "...", "times": 1}
  POST /_mock/delay  {"path": REGEX, "seconds": 2.0}          wait before answering
  POST /_mock/drip   {"path": REGEX, "bytes_per_second": 1}   send the answer slowly
  POST /_mock/expire {}                                       refuse every access token issued so far
  POST /_mock/reset  {}                                       calls, faults and service state cleared
  GET  /_mock/calls                                           [{"method","path","query","authorization",
                                                                "content_type","length"}]
"""
import base64
import hashlib
import json
import re
import secrets
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Request:
    def __init__(self, method, path, query, headers, body):
        self.method = method
        self.path = path  # without the query, percent-decoded
        self.query = query  # dict of first values
        self.headers = headers
        self.body = body

    def json(self):
        return json.loads(self.body or b"{}")

    def form(self):
        return {k: v[0] for k, v in urllib.parse.parse_qs(self.body.decode("utf-8"), keep_blank_values=True).items()}

    def bearer(self):
        value = self.headers.get("Authorization", "")
        return value[7:] if value.startswith("Bearer ") else None


class Response:
    def __init__(self, status=200, body=b"", content_type="application/json", headers=None):
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode("utf-8")
        elif isinstance(body, str):
            body = body.encode("utf-8")
        self.status = status
        self.body = body
        self.content_type = content_type
        self.headers = headers or {}


def redirect(location):
    return Response(302, b"", "text/plain", {"Location": location})


class Server:
    def __init__(self):
        self.lock = threading.Lock()
        self.routes = []  # (method, compiled regex, handler)
        self.resets = []  # service state clearers
        self.calls = []
        self.faults = []  # dicts: kind, regex, ...
        self.codes = {}  # authorization code -> dict(challenge, redirect_uri, client_id)
        self.access = set()
        self.refresh = set()

    def route(self, method, pattern):
        def add(handler):
            self.routes.append((method, re.compile(pattern + "$"), handler))
            return handler
        return add

    def on_reset(self, clearer):
        self.resets.append(clearer)

    # OAuth 2 with PKCE ------------------------------------------------------------------------------
    def authorize(self, req):
        """The browser's visit: checks the PKCE challenge is there and sends it back with a code."""
        q = req.query
        if q.get("code_challenge_method") != "S256" or not q.get("code_challenge"):
            return Response(400, {"error": "invalid_request", "error_description": "PKCE S256 required"})
        redirect_uri = q.get("redirect_uri", "")
        # A code with the characters that broke double encoding: "/", "+".
        code = "4/0" + secrets.token_urlsafe(12) + "+x/y"
        with self.lock:
            self.codes[code] = {"challenge": q["code_challenge"], "redirect_uri": redirect_uri,
                                "client_id": q.get("client_id", "")}
        params = {"code": code, "state": q.get("state", "")}
        return redirect(redirect_uri + ("&" if "?" in redirect_uri else "?") + urllib.parse.urlencode(params))

    def token(self, req):
        """Exchanges a code (checking the verifier) or a refresh token."""
        form = req.form()
        grant = form.get("grant_type")
        with self.lock:
            if grant == "authorization_code":
                entry = self.codes.pop(form.get("code", ""), None)
                if entry is None:
                    return Response(400, {"error": "invalid_grant", "error_description": "Unknown code"})
                verifier = form.get("code_verifier", "").encode("ascii")
                digest = base64.urlsafe_b64encode(hashlib.sha256(verifier).digest()).rstrip(b"=").decode()
                if digest != entry["challenge"]:
                    return Response(400, {"error": "invalid_grant", "error_description": "PKCE check failed"})
                if form.get("redirect_uri", "") != entry["redirect_uri"]:
                    return Response(400, {"error": "invalid_grant", "error_description": "redirect_uri differs"})
                refresh = "r-" + secrets.token_hex(8)
                self.refresh.add(refresh)
            elif grant == "refresh_token":
                refresh = form.get("refresh_token", "")
                if refresh not in self.refresh:
                    return Response(400, {"error": "invalid_grant", "error_description": "Token revoked"})
            else:
                return Response(400, {"error": "unsupported_grant_type"})
            access = "a-" + secrets.token_hex(8)
            self.access.add(access)
        answer = {"access_token": access, "token_type": "bearer", "expires_in": 3600}
        if grant == "authorization_code":
            answer["refresh_token"] = refresh
        return Response(200, answer)

    def issue_tokens(self):
        """Tokens a test can store before a connect, as if granted in an earlier run."""
        with self.lock:
            access, refresh = "a-" + secrets.token_hex(8), "r-" + secrets.token_hex(8)
            self.access.add(access)
            self.refresh.add(refresh)
        return {"access_token": access, "refresh_token": refresh}

    def authorized(self, req):
        token = req.bearer() or req.query.get("access_token")
        with self.lock:
            return token in self.access

    def revoke(self, token):
        with self.lock:
            self.access.discard(token)
            self.refresh.discard(token)

    # Controls ---------------------------------------------------------------------------------------
    def control(self, req):
        name = req.path[len("/_mock/"):]
        if name == "calls":
            with self.lock:
                return Response(200, list(self.calls))
        if name == "tokens":
            return Response(200, self.issue_tokens())
        body = req.json()
        with self.lock:
            if name in ("fail", "delay", "drip"):
                body["kind"] = name
                body["regex"] = re.compile(body["path"])
                self.faults.append(body)
            elif name == "expire":
                self.access.clear()
            elif name == "reset":
                self.calls.clear()
                self.faults.clear()
                for clearer in self.resets:
                    clearer()
            else:
                return Response(404, {"error": "unknown control"})
        return Response(200, {})

    def fault_for(self, path):
        found = {}
        with self.lock:
            for fault in self.faults:
                if fault["regex"].search(path) and fault["kind"] not in found:
                    if fault["kind"] == "fail":
                        if fault.get("times", 1) <= 0:
                            continue
                        fault["times"] = fault.get("times", 1) - 1
                    found[fault["kind"]] = fault
        return found

    def dispatch(self, req):
        if req.path.startswith("/_mock/"):
            return self.control(req)
        with self.lock:
            self.calls.append({"method": req.method, "path": req.path, "query": req.query,
                               "authorization": req.headers.get("Authorization", ""),
                               "content_type": req.headers.get("Content-Type", ""),
                               "length": len(req.body)})
        faults = self.fault_for(req.path)
        if "delay" in faults:
            time.sleep(float(faults["delay"]["seconds"]))
        if "fail" in faults:
            fault = faults["fail"]
            return Response(int(fault["status"]), fault.get("body", {"error": {"message": "Mock failure"}}),
                            fault.get("content_type", "application/json")), faults
        for method, regex, handler in self.routes:
            if method == req.method and regex.match(req.path):
                return handler(req), faults
        return Response(404, {"error": {"message": "No such endpoint: " + req.path}}), faults


SERVER = Server()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        query = {k: v[0] for k, v in urllib.parse.parse_qs(url.query, keep_blank_values=True).items()}
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        req = Request(self.command, urllib.parse.unquote(url.path), query, self.headers, body)
        answer = SERVER.dispatch(req)
        response, faults = answer if isinstance(answer, tuple) else (answer, {})
        self.send_response(response.status)
        self.send_header("Content-Type", response.content_type)
        # A route may answer without a length, in chunks, as many servers do for generated answers.
        chunked = response.headers.get("Transfer-Encoding") == "chunked"
        if not chunked:
            self.send_header("Content-Length", str(len(response.body)))
        for name, value in response.headers.items():
            self.send_header(name, value)
        self.end_headers()
        try:
            if chunked:
                for i in range(0, len(response.body), 65536):
                    part = response.body[i:i + 65536]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
                self.wfile.write(b"0\r\n\r\n")
            elif "drip" in faults:
                step = max(1, int(faults["drip"]["bytes_per_second"]))
                for i in range(0, len(response.body), step):
                    self.wfile.write(response.body[i:i + step])
                    self.wfile.flush()
                    time.sleep(1)
            else:
                self.wfile.write(response.body)
        except (BrokenPipeError, ConnectionResetError):
            pass

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = handle_any


def serve():
    httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    httpd.daemon_threads = True
    print("PORT", httpd.server_address[1], flush=True)
    try:
        httpd.serve_forever()
    except KeyboardInterrupt:
        pass
    sys.exit(0)
