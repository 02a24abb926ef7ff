"""A picture server for the web fetch tests, on 127.0.0.1 and a free port.

Usage: web_pictures.py FOLDER [--https CERT KEY]
Prints "PORT <n>" once listening. Paths:
  /files/NAME          the file FOLDER/NAME, always as image/jpeg (the type must come from the bytes)
  /redirect/N/NAME     N redirects, then /files/NAME
  /loop/NAME           redirects to itself for ever
  /drip/NAME           promises 4096 bytes and sends one a second
  /stall/NAME          sends the headers, then nothing
  /huge/NAME           declares 100 GB
  /flood/NAME          sends JPEG-looking bytes without a length until the client stops reading
  /status/CODE/NAME    answers with that status
  /_headers            the request headers of the last /files request, as JSON
"""
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FOLDER = sys.argv[1]
last_headers = {}
lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def send_bytes(self, body, status=200, kind="image/jpeg"):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        parts = self.path.split("?")[0].strip("/").split("/")
        try:
            self.route(parts)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    def route(self, parts):
        head = parts[0]
        if head == "files":
            with lock:
                last_headers.clear()
                last_headers.update({k.lower(): v for k, v in self.headers.items()})
            name = os.path.basename("/".join(parts[1:]))
            try:
                with open(os.path.join(FOLDER, name), "rb") as f:
                    self.send_bytes(f.read())
            except OSError:
                self.send_bytes(b"<html><body>missing</body></html>", 404, "text/html")
        elif head == "_headers":
            with lock:
                body = json.dumps(last_headers).encode()
            self.send_bytes(body, 200, "application/json")
        elif head == "redirect":
            left = int(parts[1])
            name = "/".join(parts[2:])
            target = "/files/%s" % name if left <= 1 else "/redirect/%d/%s" % (left - 1, name)
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif head == "loop":
            self.send_response(302)
            self.send_header("Location", self.path)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif head == "drip":
            self.send_response(200)
            self.send_header("Content-Type", "image/jpeg")
            self.send_header("Content-Length", "4096")
            self.end_headers()
            self.wfile.write(b"\xff\xd8\xff")
            self.wfile.flush()
            for _ in range(4096):
                time.sleep(1)
                self.wfile.write(b"\0")
                self.wfile.flush()
        elif head == "stall":
            self.send_response(200)
            self.send_header("Content-Type", "image/jpeg")
            self.send_header("Content-Length", "4096")
            self.end_headers()
            self.wfile.flush()
            time.sleep(3600)
        elif head == "huge":
            self.send_response(200)
            self.send_header("Content-Type", "image/jpeg")
            self.send_header("Content-Length", str(100 * 1000 ** 3))
            self.end_headers()
            self.wfile.write(b"\xff\xd8\xff" + b"\0" * 1024)
            self.wfile.flush()
            time.sleep(30)
        elif head == "flood":
            self.send_response(200)
            self.send_header("Content-Type", "image/jpeg")
            self.end_headers()
            chunk = b"\xff\xd8\xff" + b"\0" * (64 * 1024 - 3)
            while True:
                self.wfile.write(chunk)
        elif head == "status":
            self.send_bytes(b"<html><body>no</body></html>", int(parts[1]), "text/html")
        else:
            self.send_bytes(b"<html><body>?</body></html>", 404, "text/html")


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) >= 5 and sys.argv[2] == "--https":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
