#!/usr/bin/env bash
# Builds the .deb, checks what it holds and needs, validates its desktop
# entry and metainfo, unpacks it into a clean root and runs the packaged
# binary under Xvfb until its window shows with the right WM_CLASS.
# usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package test: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null
deb=$(ls "$work"/out/vantomel_*.deb)
echo "package: $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libsdl2-2.0-0 libfontconfig1 libfreetype6 libboost-url1.81.0 libstdc++6 \
              libxkbcommon0 libgl1 fonts-dejavu-core snapclient; do
  grep -q "\b$needed\b" <<<"$depends" || fail "Depends lacks $needed"
done

dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/vantomel usr/share/applications/vantomel.desktop \
            usr/share/icons/hicolor/scalable/apps/vantomel.svg \
            usr/share/metainfo/io.github.vantomel.metainfo.xml usr/share/man/man1/vantomel.1; do
  [ -f "$work/root/$file" ] || fail "missing /$file"
done
desktop-file-validate "$work/root/usr/share/applications/vantomel.desktop"
appstreamcli validate --no-net --pedantic "$work/root/usr/share/metainfo/io.github.vantomel.metainfo.xml"
man -l "$work/root/usr/share/man/man1/vantomel.1" >/dev/null 2>&1 || fail "the man page does not render"

exec {ready}<> <(:)
Xvfb -displayfd "$ready" -screen 0 1024x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -u "$ready" number
export DISPLAY=":$number"
unset WAYLAND_DISPLAY
XDG_DATA_DIR="$work/settings" "$work/root/usr/bin/vantomel" 2>"$work/log" &
app=$!
window=""
for _ in $(seq 200); do
  window=$(xdotool search --name '^vantomel v' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.05
done
[ -n "$window" ] || fail "the packaged binary showed no window: $(cat "$work/log")"
wmclass=$(xprop -id "$window" WM_CLASS)
echo "$wmclass"
grep -q '"vantomel", "vantomel"' <<<"$wmclass" || fail "WM_CLASS is not the app id"
echo "package test: ok"
