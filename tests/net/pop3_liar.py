#!/usr/bin/python3
# A POP3 server over implicit TLS that lists its one message as 100 bytes and then sends SIZE bytes
# for it: for the test that a client stops a message growing past its bound. One connection, then out.
# Usage: pop3_liar.py HOST PORT CERT KEY SIZE; prints "ready" when listening.
import socket
import ssl
import sys

host, port, cert, key, size = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], int(sys.argv[5])
context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
server = socket.create_server((host, port))
server.settimeout(60)
print("ready", flush=True)

line = b"x" * 76 + b"\r\n"
body = b"Subject: big\r\n\r\n" + line * (size // len(line) + 1)
answers = {
    b"CAPA": b"+OK\r\nUSER\r\nUIDL\r\n.\r\n",
    b"STAT": b"+OK 1 100\r\n",
    b"LIST": b"+OK\r\n1 100\r\n.\r\n",
    b"UIDL": b"+OK\r\n1 liar-1\r\n.\r\n",
    b"NOOP": b"+OK\r\n",
    b"RETR 1": b"+OK 100 octets\r\n" + body + b".\r\n",
}
connection, _ = server.accept()
stream = context.wrap_socket(connection, server_side=True).makefile("rwb")
try:
    stream.write(b"+OK liar ready\r\n")
    stream.flush()
    for request in stream:
        command = request.strip()
        if command.upper() == b"QUIT":
            stream.write(b"+OK bye\r\n")
            stream.flush()
            break
        if command.upper().startswith((b"USER", b"PASS")):
            stream.write(b"+OK\r\n")
        else:
            stream.write(answers.get(command.upper(), b"-ERR unknown\r\n"))
        stream.flush()
except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
    pass
