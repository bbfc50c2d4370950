#!/usr/bin/env bash
# Builds the .deb, has lintian check it, checks what it holds and needs and
# how its ELF files are built, validates its desktop entry and metainfo,
# unpacks it into a clean root and runs the packaged binary under Xvfb until
# its window shows with the right WM_CLASS.
# usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$(dirname "$0")/..")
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

# Debian's own check: no error and no warning; the notes it leaves are shown.
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian" 2>&1 || {
  cat "$work/lintian" >&2; fail "lintian finds errors or warnings"; }
grep -E '^[EW]: ' "$work/lintian" && fail "lintian finds errors or warnings"
grep -E '^[A-Z]: ' "$work/lintian" || echo "lintian: no tags"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# The package names alone, one a line: "a (>= 1), b | c" gives a, b and c.
depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed -E 's/^ *([^ (]+).*/\1/')
for needed in libsdl2-2.0-0 libfontconfig1 libfreetype6 libboost-url1.81.0 libstdc++6 \
              libxkbcommon0 fonts-dejavu-core snapclient; do
  grep -qx -- "$needed" <<<"$depends_names" || fail "Depends lacks $needed"
done
# The window is drawn in software and nothing of GL is loaded: any of these
# would come from a list made by hand, since SDL's package needs none.
for unwanted in libgl1 libegl1 libgl1-mesa-dri libegl-mesa0; do
  grep -qx -- "$unwanted" <<<"$depends_names" && fail "Depends holds $unwanted"
done
for script in preinst postinst prerm postrm; do
  dpkg-deb --info "$deb" "$script" >/dev/null 2>&1 && fail "the package has a $script script"
done

dpkg-deb -x "$deb" "$work/root"
doc="$work/root/usr/share/doc/vantomel"
for file in usr/bin/vantomel usr/share/applications/vantomel.desktop \
            usr/share/icons/hicolor/scalable/apps/vantomel.svg \
            usr/share/metainfo/io.github.vantomel.metainfo.xml usr/share/man/man1/vantomel.1.gz \
            usr/share/doc/vantomel/copyright usr/share/doc/vantomel/changelog.gz \
            usr/lib/vantomel/libvantomel-control.so \
            usr/share/locale/de/LC_MESSAGES/vantomel.mo usr/share/locale/he/LC_MESSAGES/vantomel.mo; do
  [ -f "$work/root/$file" ] || fail "missing /$file"
done
# Every catalog, and the desktop entry's and AppStream file's translations.
[ "$(find "$work/root/usr/share/locale" -name vantomel.mo | wc -l)" -eq \
  "$(grep -c '^[^#]' "$(dirname "$0")/../po/LINGUAS")" ] || fail "not every catalog is installed"
grep -qx 'Comment\[de\]=.*' "$work/root/usr/share/applications/vantomel.desktop" ||
  fail "the desktop entry has no German comment"
grep -q '<summary xml:lang="ja">' "$work/root/usr/share/metainfo/io.github.vantomel.metainfo.xml" ||
  fail "the AppStream file has no Japanese summary"
[ -e "$work/root/usr/share/man/man1/vantomel.1" ] && fail "the man page is there uncompressed too"
desktop-file-validate "$work/root/usr/share/applications/vantomel.desktop"
appstreamcli validate --no-net --pedantic "$work/root/usr/share/metainfo/io.github.vantomel.metainfo.xml"
man -l "$work/root/usr/share/man/man1/vantomel.1.gz" >/dev/null 2>&1 || fail "the man page does not render"

# Compressed as dh_compress does: the most, with no file name or time stamp.
for file in usr/share/man/man1/vantomel.1.gz usr/share/doc/vantomel/changelog.gz; do
  kind=$(file -b "$work/root/$file")
  grep -q 'max compression' <<<"$kind" || fail "/$file is not gzip -9: $kind"
  grep -qE 'was "|last modified' <<<"$kind" && fail "/$file keeps a name or time stamp: $kind"
done

# The changelog's latest entry is this version's, signed by the maintainer.
zcat "$doc/changelog.gz" >"$work/changelog"
version=$(dpkg-deb -f "$deb" Version)
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] ||
  fail "the changelog's latest entry is not for $version"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Maintainer)" = "$(dpkg-deb -f "$deb" Maintainer)" ] ||
  fail "the changelog's latest entry is not signed by the Maintainer"

# A machine-readable copyright file whose licence is LICENSE's, word for word.
copyright="$doc/copyright"
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
grep -qx 'Files: \*' "$copyright" || fail "the copyright file has no Files: * paragraph"
grep -qxF "Copyright: $(sed -nE 's/^Copyright \(c\) //p' "$source/LICENSE")" "$copyright" ||
  fail "the copyright file's Copyright is not LICENSE's"
grep -qx 'License: Expat' "$copyright" || fail "the copyright file's licence is not Expat"
diff <(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed -E 's/^ \.$//; s/^ //') \
     <(sed -n '/^Copyright (c) /,$p' "$source/LICENSE" | tail -n +3) >&2 ||
  fail "the copyright file's licence text differs from LICENSE"

# Every ELF file as Debian's hardening builds it: bound at start with a
# read-only relocation table, without the compiler's .comment; the program
# position-independent, with the stack protector and fortified calls.
elf_files=$(find "$work/root" -type f -exec sh -c 'head -c 4 "$1" | grep -q "^.ELF"' _ {} \; -print)
[ -n "$elf_files" ] || fail "the package holds no ELF file"
# (readelf's output is kept before grep -q reads it: under pipefail a grep
# that stops at its first match would fail the pipe.)
for elf in $elf_files; do
  name=${elf#"$work/root"}
  headers=$(readelf -lW "$elf"); dynamic=$(readelf -dW "$elf"); sections=$(readelf -SW "$elf")
  grep -q GNU_RELRO <<<"$headers" || fail "$name has no RELRO"
  grep -q 'BIND_NOW' <<<"$dynamic" || fail "$name is not bound at start (-z now)"
  grep -qE '\] \.comment ' <<<"$sections" && fail "$name keeps a .comment section"
  grep -qE '\] \.(symtab|debug_info) ' <<<"$sections" && fail "$name is not stripped"
done
program="$work/root/usr/bin/vantomel"
dynamic=$(readelf -dW "$program"); symbols=$(readelf --dyn-syms -W "$program")
grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || fail "/usr/bin/vantomel is not a PIE"
grep -q '__stack_chk_fail' <<<"$symbols" || fail "/usr/bin/vantomel has no stack protector"
grep -qE '__[a-z0-9_]+_chk@' <<<"$symbols" || fail "/usr/bin/vantomel has no fortified calls"
# Private libraries are mapped, never run: not executable.
for library in $(find "$work/root/usr/lib/vantomel" -type f -name '*.so*' 2>/dev/null); do
  [ "$(stat -c %a "$library")" = 644 ] || fail "${library#"$work/root"} is not 0644"
done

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
