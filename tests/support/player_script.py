#!/usr/bin/env python3
"""A stream's control script, as snapserver runs one (its stream plugin):
JSON-RPC a line on stdin and stdout. It plays a list of three tracks that
Next and Previous move through, pauses and plays, logs each command it gets
to $PLAYER_LOG, and tells the server its new properties after each.

PLAYER_CAN (optional, in the environment): "none" for a player that
cannot be controlled at all.
PLAYER_COVER (optional): an image file sent as every track's artData.
PLAYER_ART_URL (optional): the tracks' artUrls, separated by spaces; the
last one stands for the tracks after it.
"""

import base64
import json
import os
import sys

tracks = [("So What", "Miles Davis"), ("Blue in Green", "Bill Evans"),
          ("Naima", "John Coltrane")]
track, playing = 0, True
controllable = os.environ.get("PLAYER_CAN") != "none"
cover = os.environ.get("PLAYER_COVER")
art_urls = os.environ.get("PLAYER_ART_URL", "").split()


def send(message):
    sys.stdout.write(json.dumps(message) + "\n")
    sys.stdout.flush()


def properties():
    title, artist = tracks[track]
    metadata = {"title": title, "artist": [artist]}
    if cover:
        with open(cover, "rb") as f:
            metadata["artData"] = {"data": base64.b64encode(f.read()).decode(),
                                   "extension": os.path.splitext(cover)[1][1:]}
    if art_urls:
        metadata["artUrl"] = art_urls[min(track, len(art_urls) - 1)]
    return {"playbackStatus": "playing" if playing else "paused",
            "canControl": controllable, "canGoNext": controllable and track < len(tracks) - 1,
            "canGoPrevious": controllable and track > 0, "canPlay": controllable,
            "canPause": controllable, "canSeek": False,
            "metadata": metadata}


def log(line):
    path = os.environ.get("PLAYER_LOG")
    if path:
        with open(path, "a") as f:
            f.write(line + "\n")


send({"jsonrpc": "2.0", "method": "Plugin.Stream.Ready"})
for line in sys.stdin:
    try:
        request = json.loads(line)
    except ValueError:
        continue
    method, rid = request.get("method"), request.get("id")
    if method == "Plugin.Stream.Player.GetProperties":
        send({"id": rid, "jsonrpc": "2.0", "result": properties()})
    elif method == "Plugin.Stream.Player.Control":
        command = request.get("params", {}).get("command")
        log(command)
        if command == "next":
            track = min(track + 1, len(tracks) - 1)
        elif command == "previous":
            track = max(track - 1, 0)
        elif command == "pause":
            playing = False
        elif command == "play":
            playing = True
        send({"id": rid, "jsonrpc": "2.0", "result": "ok"})
        send({"jsonrpc": "2.0", "method": "Plugin.Stream.Player.Properties",
              "params": properties()})
    elif rid is not None:
        send({"id": rid, "jsonrpc": "2.0", "result": "ok"})
