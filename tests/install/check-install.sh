#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks the tree a desktop reads: the
# program, the desktop entry (validated, its MIME types those the MIME database gives
# MIDI and karaoke files), the icon, the AppStream metainfo (validated).
#   check-install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d /tmp/vendrel-install-test-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

id=io.github.vendrel.Vendrel
entry=$prefix/share/applications/$id.desktop
for f in bin/vendrel "share/applications/$id.desktop" "share/icons/hicolor/scalable/apps/$id.svg" \
         "share/metainfo/$id.metainfo.xml"; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/vendrel" ] || fail "bin/vendrel is not executable"
"$prefix/bin/vendrel" --version | grep -q '^vendrel ' || fail "the installed program does not run"

key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Exec)" = "vendrel %F" ] || fail "Exec is \"$(key Exec)\""
[ "$(key Icon)" = "$id" ] || fail "Icon is \"$(key Icon)\""
[ "$(key Categories)" = "AudioVideo;Audio;Player;Midi;" ] || fail "Categories is \"$(key Categories)\""
[ "$(key StartupWMClass)" = "vendrel" ] || fail "StartupWMClass is \"$(key StartupWMClass)\""
grep -q '^NoDisplay' "$entry" && fail "the entry is hidden from menus"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$id.svg" || fail "the icon is no SVG"

# Every type the MIME database gives our extensions is in MimeType.
globs=/usr/share/mime/globs2
if [ -f "$globs" ]; then
  for ext in mid midi kar rmi; do
    for type in $(awk -F: -v e="*.$ext" 'tolower($3) == e { print $2 }' "$globs" | sort -u); do
      case ";$(key MimeType)" in *";$type;"*) ;; *) fail "MimeType lacks $type (for .$ext)" ;; esac
    done
  done
fi

if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
else
  echo "desktop-file-validate is not installed: entry not validated"
fi
if command -v appstreamcli >/dev/null; then
  out=$(appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" 2>&1) ||
    fail "appstreamcli: $out"
else
  echo "appstreamcli is not installed: metainfo not validated"
fi
echo "install tree in order"
