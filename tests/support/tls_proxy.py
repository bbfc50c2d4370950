#!/usr/bin/env python3
"""A TLS front for a plain TCP port, as a reverse proxy puts one before a
snapserver's websocket (its /jsonrpc on the HTTP port).

usage: tls_proxy.py CERT KEY LISTEN_PORT TARGET_PORT READY_FILE

Listens on 127.0.0.1:LISTEN_PORT with the certificate chain CERT and its
key KEY, and passes each connection's bytes to and from 127.0.0.1:TARGET_PORT;
READY_FILE is created once it listens. A handshake that fails (the client
does not trust the certificate) closes that connection alone."""

import selectors
import socket
import ssl
import sys
import threading

cert, key, listen, target, ready = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)


def serve(conn):
    try:
        tls = context.wrap_socket(conn, server_side=True)
    except (ssl.SSLError, OSError):
        conn.close()
        return
    up = socket.create_connection(("127.0.0.1", target))
    # One thread reads and writes both: an SSL object takes one caller at a time.
    with selectors.DefaultSelector() as sel:
        sel.register(tls, selectors.EVENT_READ, up)
        sel.register(up, selectors.EVENT_READ, tls)
        try:
            while True:
                for key_, _ in sel.select():
                    data = key_.fileobj.recv(65536)
                    if not data:
                        return
                    key_.data.sendall(data)
                    # What TLS has decrypted already raises no readiness.
                    while key_.fileobj is tls and tls.pending():
                        up.sendall(tls.recv(65536))
        except OSError:
            return
        finally:
            tls.close()
            up.close()


server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", listen))
server.listen(16)
open(ready, "w").close()
while True:
    conn, _ = server.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
