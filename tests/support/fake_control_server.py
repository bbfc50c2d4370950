#!/usr/bin/env python3
"""A snapserver control port (TCP, one JSON message a line) that behaves as
asked, for what a real server does not do: talk nonsense, go quiet, ask
for authentication. It lists one client, CLIENT_ID, while it behaves well.

usage: fake_control_server.py MODE PORT RECORD CLIENT_ID
  MODE: connected  lists the client, connected, and answers its requests
        garbage    answers with a line that is not JSON
        huge       sends a line of 10 MiB
        wrongtypes answers Server.GetStatus with groups that are not a list
        silent     accepts and says nothing
        auth       answers every request with error 401
        slow       as connected, but answers Client.SetVolume after 300 ms
        hostile    as connected, but follows its answer to Server.GetStatus
                   with the stream's metadata as a hostile server would
                   send it (see hostile_metadata), then "Naima"
        player     as connected, with a player on the stream that can be
                   controlled: three tracks with a cover, the first one
                   playing. It
                   answers Stream.Control "ok", then tells the connection
                   that asked the new properties in Stream.OnProperties.
RECORD gets a line for each connection ("connection"), each request and
each answer to Client.SetVolume ("answered"), after the time it came.
"""

import base64
import json
import os
import socket
import struct
import sys
import threading
import time
import zlib

mode, port, record_path, client_id = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
# The times it records are when requests came: ahead of the busy test
# processes (sanitizers, compilers) beside it, so that it reads them at once.
try:
    os.nice(-15)
except OSError:
    pass
lock = threading.Lock()
volume = {"percent": 40, "muted": False}
name = ""
# The player's tracks, as tests/support/player_script.py plays them.
tracks = [("So What", "Miles Davis"), ("Blue in Green", "Bill Evans"),
          ("Naima", "John Coltrane")]
player = {"track": 0, "playing": True}
# Its cover: red, green, blue and yellow quarters.
cover_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "fixtures",
                          "cover", "quadrants.png")


def record(line):
    with lock, open(record_path, "a") as f:
        f.write("%.3f %s\n" % (time.monotonic(), line))


def properties():
    metadata = {"title": "Blue in Green", "artist": ["Bill Evans"]}
    if mode != "player":
        return {"metadata": metadata}
    with lock:
        track, playing = player["track"], player["playing"]
    title, artist = tracks[track]
    with open(cover_path, "rb") as f:
        cover = {"data": base64.b64encode(f.read()).decode(), "extension": "png"}
    return {"playbackStatus": "playing" if playing else "paused",
            "canControl": True, "canGoNext": track < len(tracks) - 1,
            "canGoPrevious": track > 0, "canPlay": True, "canPause": True, "canSeek": False,
            "metadata": {"title": title, "artist": [artist], "artData": cover}}


def control(command):
    with lock:
        if command == "next":
            player["track"] = min(player["track"] + 1, len(tracks) - 1)
        elif command == "previous":
            player["track"] = max(player["track"] - 1, 0)
        elif command in ("pause", "play"):
            player["playing"] = command == "play"


def png_declaring(width, height):
    """A PNG's signature and header alone, for an image of that size."""
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    chunk = b"IHDR" + header
    return (b"\x89PNG\r\n\x1a\n" + struct.pack(">I", len(header)) + chunk +
            struct.pack(">I", zlib.crc32(chunk)))


def hostile_metadata():
    """Each a message's metadata: what no server should send, then a track."""
    b64 = lambda data: base64.b64encode(data).decode()
    huge = {"data": b64(png_declaring(100000, 100000)), "extension": "png"}
    return [
        {"title": "\x1b[2J\u202e" + "evil\u0007\u2066" * 60000, "artist": 42},
        {"title": ["So What"], "artist": [1, None, {"a": 1}, "Miles Davis"]},
        {"title": "A", "artData": {"data": "!" * (6 << 20), "extension": "png"}},
        {"title": "B", "artData": {"data": "%" * (1 << 20), "extension": "png"}},
        {"title": "C", "artData": {"data": b64(b"\0" * 1000), "extension": "jpg"}},
        {"title": "D", "artData": huge},
        {"title": "Naima", "artist": ["John Coltrane"], "artData": huge},
    ]


def status():
    client = {"id": client_id, "connected": True,
              "config": {"instance": 1, "latency": 0, "name": name, "volume": volume},
              "host": {"arch": "x86_64", "ip": "127.0.0.1", "mac": "00:00:00:00:00:00",
                       "name": "fake", "os": "Linux"},
              "lastSeen": {"sec": 0, "usec": 0},
              "snapclient": {"name": "Snapclient", "protocolVersion": 2, "version": "0.26.0"}}
    stream = {"id": "default", "status": "playing",
              "uri": {"raw": "pipe:///tmp/fifo?name=default", "scheme": "pipe", "host": "",
                      "path": "/tmp/fifo", "fragment": "", "query": {"name": "default"}},
              "properties": properties()}
    return {"server": {"groups": [{"id": "g1", "name": "", "muted": False, "stream_id": "default",
                                   "clients": [client]}],
                       "server": {"host": {"name": "fake"}, "snapserver": {"version": "0.26.0"}},
                       "streams": [stream]}}


def answer(request):
    global name
    method, rid = request.get("method"), request.get("id")
    if mode == "auth":
        return {"id": rid, "jsonrpc": "2.0", "error": {"code": 401, "message": "Unauthorized"}}
    if mode == "wrongtypes":
        return {"id": rid, "jsonrpc": "2.0",
                "result": {"server": {"groups": "many", "streams": []}}}
    if method == "Server.GetStatus":
        return {"id": rid, "jsonrpc": "2.0", "result": status()}
    if method == "Client.SetVolume":
        with lock:
            volume.update(request["params"]["volume"])
        return {"id": rid, "jsonrpc": "2.0", "result": {"volume": dict(volume)}}
    if method == "Client.SetName":
        name = request["params"]["name"]
        return {"id": rid, "jsonrpc": "2.0", "result": {"name": name}}
    if method == "Stream.Control" and mode == "player":
        control(request["params"]["command"])
        return {"id": rid, "jsonrpc": "2.0", "result": "ok"}
    return {"id": rid, "jsonrpc": "2.0", "error": {"code": -32601, "message": "Method not found"}}


def serve(connection):
    record("connection")
    reader = connection.makefile("rb")
    try:
        for line in reader:
            record(line.decode().strip())
            if mode == "silent":
                continue
            if mode == "garbage":
                connection.sendall(b"this is not json {\n")
            elif mode == "huge":
                connection.sendall(b'{"jsonrpc":"2.0","method":"Stream.OnUpdate","params":"' +
                                   b"x" * (10 << 20) + b'"}\n')
            else:
                request = json.loads(line)
                volume_set = request.get("method") == "Client.SetVolume"
                if volume_set and mode == "slow":
                    time.sleep(0.3)
                connection.sendall((json.dumps(answer(request)) + "\n").encode())
                if mode == "hostile" and request.get("method") == "Server.GetStatus":
                    for metadata in hostile_metadata():
                        told = {"jsonrpc": "2.0", "method": "Stream.OnProperties",
                                "params": {"id": "default", "properties": {"metadata": metadata}}}
                        connection.sendall((json.dumps(told) + "\n").encode())
                if volume_set:
                    record("answered")
                if request.get("method") == "Stream.Control" and mode == "player":
                    told = {"jsonrpc": "2.0", "method": "Stream.OnProperties",
                            "params": {"id": "default", "properties": properties()}}
                    connection.sendall((json.dumps(told) + "\n").encode())
    except OSError:
        pass
    connection.close()


listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", port))
listener.listen(8)
record("listening")
while True:
    conn, _ = listener.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
