#!/usr/bin/env bash
# Includes run one way, and only the folder that owns a library includes it:
# rootView -> toolkit -> text; platform -> toolkit, text and access;
# access -> toolkit and text; settings, launcher, sound, instance, discovery,
# status and cover know no screen, only discovery includes Avahi, only the
# control port's library the network's, and only cover libpng and libjpeg.
set -u
src="$1"
failed=0

# forbid FOLDER_OR_FILES... -- PATTERN WHY
forbid() {
    local pattern="$1" why="$2"
    shift 2
    local hits
    hits=$(grep -nE "^#include [<\"]($pattern)" "$@" 2>/dev/null)
    if [ -n "$hits" ]; then
        echo "$why:"
        echo "$hits"
        failed=1
    fi
}

screen='imgui|SDL|GL/|X11/|xkbcommon/|wayland-|atk|atspi|glib|gio/|dbus/|fontconfig/|window/'
forbid "$screen" "settings, launcher, sound, instance, discovery, status, cover and core know no screen" \
    "$src"/core/* "$src"/settings/* "$src"/launcher/* "$src"/instance/* "$src"/discovery/* \
    "$src"/status/* "$src"/autostart/* "$src"/sound/* "$src"/cover/*
# What links OpenSSL and the network libraries lives in the private library
# that the window's side of status/ loads.
forbid 'boost/(asio|beast|json)|openssl/' "only the control port's library includes Asio, Beast, Boost.JSON or OpenSSL" \
    "$src"/core/* "$src"/settings/* "$src"/launcher/* "$src"/instance/* "$src"/discovery/* \
    "$src"/window/* "$src"/window/*/* "$src"/main.cpp "$src"/cover/* \
    "$src"/status/server_watch.* "$src"/status/control_loader.* "$src"/status/status_channel.* \
    "$src"/status/client_status.*
forbid 'png\.h|jpeglib\.h|jerror\.h' "only cover includes libpng or libjpeg" \
    "$src"/core/* "$src"/settings/* "$src"/launcher/* "$src"/instance/* "$src"/discovery/* \
    "$src"/status/* "$src"/autostart/* "$src"/sound/* "$src"/window/* "$src"/window/*/* \
    "$src"/main.cpp
forbid 'avahi' "only discovery includes Avahi" \
    "$src"/core/* "$src"/settings/* "$src"/launcher/* "$src"/instance/* "$src"/window/* \
    "$src"/window/*/* "$src"/main.cpp
forbid 'discovery/avahi' "the window knows the servers found, not how they are found" \
    "$src"/window/* "$src"/window/*/* "$src"/main.cpp
forbid 'window/(platform|access)/|SDL|GL/|X11/|xkbcommon/|wayland-|atk|atspi|glib|dbus/' \
    "the toolkit includes neither the platform nor the bridge" "$src"/window/toolkit/*
forbid 'window/platform/|SDL|GL/|X11/|xkbcommon/|wayland-|imgui' \
    "the bridge includes only the toolkit's plain headers" "$src"/window/access/*
forbid 'atk|atspi|glib|gio/' "only the bridge includes ATK or GLib" "$src"/window/platform/*
forbid 'window/(toolkit|platform|access)/|imgui|SDL|GL/|X11/|xkbcommon/|wayland-|atk|atspi|glib|dbus/' \
    "the text engine knows no toolkit, platform or bridge" "$src"/window/text/*
forbid 'window/(platform|access)/|imgui|SDL|atk|glib' \
    "rootView speaks the toolkit alone" "$src"/window/root_view.*

[ "$failed" -eq 0 ] && echo "includes run one way"
exit "$failed"
