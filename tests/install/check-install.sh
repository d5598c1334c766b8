#!/usr/bin/env bash
# Installs the build into a fresh user's ~/.local and checks the tree a desktop
# reads: the program, the desktop entry (validated, its MIME types those the MIME
# database gives MIDI and karaoke files), the icons, the AppStream metainfo
# (validated), the MIME package (the rebuilt database types a .rmi as ours), the
# manual page and the shell completions; then that the player's first start and
# --unregister leave the installed files alone.
#   check-install.sh BUILD_DIR
set -euo pipefail
build=$1
top=$(mktemp -d /tmp/vendrel-install-test-XXXXXX)
trap 'rm -rf "$top"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
home=$top/home
prefix=$home/.local
mkdir -p "$home"
# A private user: nothing of the caller's desktop is read or written.
export HOME=$home XDG_DATA_DIRS=$prefix/share:/usr/share XDG_CONFIG_DIRS=$top/none PATH=$prefix/bin:$PATH
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_STATE_HOME XDG_CURRENT_DESKTOP DESTDIR
export XDG_RUNTIME_DIR=$top/run
mkdir -m 700 "$XDG_RUNTIME_DIR"

cmake --install "$build" --prefix "$prefix" >/dev/null

id=io.github.vendrel.Vendrel
entry=$prefix/share/applications/$id.desktop
for f in bin/vendrel "share/applications/$id.desktop" "share/icons/hicolor/scalable/apps/$id.svg" \
         "share/metainfo/$id.metainfo.xml" "share/mime/packages/$id.xml" share/man/man1/vendrel.1 \
         share/bash-completion/completions/vendrel share/zsh/site-functions/_vendrel; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/vendrel" ] || fail "bin/vendrel is not executable"
version=$("$prefix/bin/vendrel" --version) && [[ $version == 'vendrel '* ]] || fail "the installed program does not run"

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
png=$prefix/share/icons/hicolor/48x48/apps/$id.png
if command -v rsvg-convert >/dev/null; then
  [ -f "$png" ] || fail "the 48 px PNG icon is not installed"
  [ "$(head -c 24 "$png" | od -An -tx1 -j16 | tr -d ' \n')" = "0000003000000030" ] || fail "the PNG icon is not 48 x 48"
fi
if command -v man >/dev/null; then
  out=$(MANWIDTH=80 man -l "$prefix/share/man/man1/vendrel.1" 2>&1 </dev/null) || fail "man: $out"
  grep -q -- '--unregister' <<<"$out" || fail "the manual page lacks --unregister"
  warn=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/share/man/man1/vendrel.1" 2>&1 >/dev/null) || true
  [ -z "$warn" ] || fail "man --warnings: $warn"
fi
bash -n "$prefix/share/bash-completion/completions/vendrel" || fail "the bash completion does not parse"
# The bash completion offers the options and, where a song goes, only songs.
songs=$top/songs
mkdir -p "$songs/album"
touch "$songs/a.mid" "$songs/b.KAR" "$songs/c.rmi" "$songs/notes.txt"
offered() { (cd "$songs" && bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _vendrel; printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$prefix/share/bash-completion/completions/vendrel" "$@"); }
[ "$(offered vendrel --ren)" = "--render " ] || fail "bash completes --ren to: $(offered vendrel --ren)"
[ "$(offered vendrel "")" = "a.mid album b.KAR c.rmi " ] || fail "bash offers as songs: $(offered vendrel "")"
[ "$(offered vendrel --render a.mid --format "")" = "flac mp3 ogg wav " ] || fail "bash offers as formats: $(offered vendrel --render a.mid --format "")"
if command -v zsh >/dev/null; then
  zsh -n "$prefix/share/zsh/site-functions/_vendrel" || fail "the zsh completion does not parse"
fi

# Installed into the user's own prefix, the MIME database there was rebuilt: a RIFF
# MIDI file is the player's type, by its name and by its bytes.
[ -f "$prefix/share/mime/mime.cache" ] || fail "the install did not run update-mime-database"
printf 'RIFF\032\0\0\0RMIDdata\016\0\0\0MThd\0\0\0\006\0\0\0\001\0\140' >"$top/song.rmi"
cp "$top/song.rmi" "$top/song.bin"
if command -v gio >/dev/null; then
  for f in song.rmi song.bin; do
    type=$(gio info -a standard::content-type "$top/$f" | sed -n 's/.*standard::content-type: //p')
    [ "$type" = audio/x-rmid ] || fail "gio types $f as \"$type\""
  done
  handlers=$(gio mime audio/x-rmid 2>&1)
  grep -q "$id.desktop" <<<"$handlers" || fail "gio offers no handler for audio/x-rmid: $handlers"
fi

# The first start of the installed player doubles nothing, and --unregister keeps
# what the install put in place.
snapshot() { (cd "$prefix" && find . -type f ! -name mimeinfo.cache ! -path './share/mime/*' ! -path './state/*' -exec md5sum {} + | sort); }
before=$(snapshot)
QT_QPA_PLATFORM=offscreen timeout -s TERM 90 "$prefix/bin/vendrel" >/dev/null 2>&1 </dev/null & player=$!
for _ in $(seq 600); do [ -f "$home/.local/state/vendrel/registered" ] && break; sleep 0.1; done
kill "$player" 2>/dev/null || true
wait "$player" 2>/dev/null || true
[ -f "$home/.local/state/vendrel/registered" ] || fail "the installed player did not register at its first start"
[ ! -s "$home/.local/state/vendrel/registered" ] || fail "the first start wrote: $(cat "$home/.local/state/vendrel/registered")"
grep -q "audio/midi=$id.desktop;" "$home/.config/mimeapps.list" || fail "the first start set no default"
[ "$(snapshot)" = "$before" ] || fail "the first start changed the installed files: $(diff <(echo "$before") <(snapshot))"
[ ! -e "$prefix/bin/QuorvanSoloMidiPlayer.ini" ] || fail "the settings file went into bin/"
"$prefix/bin/vendrel" --unregister || fail "--unregister failed"
[ "$(snapshot)" = "$before" ] || fail "--unregister changed the installed files"
grep -q "$id" "$home/.config/mimeapps.list" && fail "--unregister left our defaults"
grep -q '^RegisterFileTypes=0' "$home/.config/vendrel/QuorvanSoloMidiPlayer.ini" || fail "--unregister did not turn the registration off"
echo "install tree in order"
