#!/usr/bin/python3
# A loopback SMTP server for tests: one port with TLS from the first byte, one that requires STARTTLS,
# both requiring a login. Every accepted message lands in OUT as NNNN.eml (the exact bytes received)
# beside NNNN.json (envelope and login); the .eml is renamed into place last. Each login attempt is
# appended to OUT/auth.log. Recipients at "refused.test" are refused. Writes OUT/ready when listening.
import argparse
import itertools
import json
import os
import signal
import ssl
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

parser = argparse.ArgumentParser()
parser.add_argument("--out", required=True)
parser.add_argument("--host", default="127.0.0.1")
parser.add_argument("--cert", required=True)
parser.add_argument("--key", required=True)
parser.add_argument("--implicit-port", type=int, required=True)
parser.add_argument("--starttls-port", type=int, required=True)
parser.add_argument("--user", default="alice")
parser.add_argument("--password", default="s3cret-Pass")
args = parser.parse_args()

# Numbering goes on after a restart in the same folder.
counter = itertools.count(1 + max([int(name[:4]) for name in os.listdir(args.out)
                                   if name.endswith(".eml") and name[:4].isdigit()] or [0]))
lock = threading.Lock()


def write_atomically(path, data):
    temporary = path + ".part"
    with open(temporary, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    os.rename(temporary, path)


def log_auth(line):
    with lock, open(os.path.join(args.out, "auth.log"), "a") as f:
        f.write(line + "\n")


def authenticator(server, session, envelope, mechanism, auth_data):
    if not isinstance(auth_data, LoginPassword):
        log_auth("%s ? fail" % mechanism)
        return AuthResult(success=False, handled=False)
    login = auth_data.login.decode("utf-8", "replace")
    good = auth_data.login == args.user.encode() and auth_data.password == args.password.encode()
    log_auth("%s %s %s" % (mechanism, login, "ok" if good else "fail"))
    return AuthResult(success=good, handled=False, auth_data=auth_data)


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().endswith("@refused.test"):
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        with lock:
            number = next(counter)
        base = os.path.join(args.out, "%04d" % number)
        envelope_text = json.dumps({
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "login": (session.auth_data.login.decode("utf-8", "replace")
                      if isinstance(session.auth_data, LoginPassword) else None),
        })
        write_atomically(base + ".json", envelope_text.encode())
        write_atomically(base + ".eml", envelope.original_content)
        return "250 Message accepted for delivery"


context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(args.cert, args.key)

# aiosmtpd 1.4 offers no AUTH over implicit TLS when auth_require_tls is set (and then takes mail
# without a login): the implicit port needs auth_require_tls=False to require a login at all.
implicit = Controller(Handler(), hostname=args.host, port=args.implicit_port, ssl_context=context,
                      authenticator=authenticator, auth_require_tls=False, auth_required=True)
starttls = Controller(Handler(), hostname=args.host, port=args.starttls_port, tls_context=context,
                      require_starttls=True, authenticator=authenticator, auth_required=True)
implicit.start()
starttls.start()
with open(os.path.join(args.out, "ready"), "w") as f:
    f.write("ready\n")

stop = threading.Event()
signal.signal(signal.SIGTERM, lambda *_: stop.set())
signal.signal(signal.SIGINT, lambda *_: stop.set())
while not stop.wait(0.5):
    pass
implicit.stop()
starttls.stop()
