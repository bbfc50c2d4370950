#!/usr/bin/env bash
# The catalogs: each one complete and checked by msgfmt, and the template
# what the sources say now, so that no text is left unmarked or stale.
set -uo pipefail
root="$1"
failed=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

bash "$root/scripts/update-pot" "$tmp/vantomel.pot"
# The creation date is the one line that differs from run to run.
if ! diff <(grep -v '^"POT-Creation-Date' "$root/po/vantomel.pot") \
          <(grep -v '^"POT-Creation-Date' "$tmp/vantomel.pot") > "$tmp/diff"; then
  echo "po/vantomel.pot is not what the sources say (run make pot):"
  cat "$tmp/diff"
  failed=1
fi
while read -r lang; do
  case "$lang" in ''|'#'*) continue ;; esac
  po="$root/po/$lang.po"
  stats=$(msgfmt --check --statistics -o /dev/null "$po" 2>&1) || { echo "$po: $stats"; failed=1; }
  case "$stats" in
    *untranslated*|*fuzzy*) echo "$po is not complete: $stats"; failed=1 ;;
  esac
  msgcmp "$po" "$tmp/vantomel.pot" || { echo "$po lacks texts of the template"; failed=1; }
done < "$root/po/LINGUAS"
[ "$failed" -eq 0 ] && echo "every catalog is complete and the template is up to date"
exit "$failed"
