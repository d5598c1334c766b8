#!/usr/bin/env python3
"""The player's memory while it plays, as a user runs it: the release program on a
private desktop of its own (Xvfb, openbox, a session bus, PulseAudio with a null
sink: scripts/soak's), the strip shown, a typical song playing on the built-in
synthesizer with its default SoundFont, read from /proc after 20 s:

    program_rss_playing_mb        resident memory (VmRSS), what the user sees
    program_pss_playing_mb        the same with pages shared with other processes divided
    program_rss_anon_mb           of the resident memory: the program's own (heap, stacks)
    program_rss_files_mb          of the resident memory: libraries, fonts, the program file

    bench/program_memory.py [PROGRAM] [SONG]

PROGRAM defaults to build/release/app/vendrel, SONG to a corpus song
(../shared/corpus/files), else the demo song. Run as root, the player gets what a
desktop user has: no CAP_IPC_LOCK and 8 MB of lockable memory (root may lock any
amount, and the player locks its code as far as it may). Where the desktop cannot
be set up, each figure prints "name skipped reason".
"""

import importlib.machinery
import importlib.util
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIGURES = ("program_rss_playing_mb", "program_pss_playing_mb", "program_rss_anon_mb", "program_rss_files_mb")
SONG = "simutrans__02-Gotta-catch-that-train.mid"
PLAY_S = 20
USER_MEMLOCK = 8 << 20


def skip(reason):
    for name in FIGURES:
        print("%s skipped %s" % (name, reason))
    sys.exit(0)


def soak_module():
    loader = importlib.machinery.SourceFileLoader("soak", os.path.join(ROOT, "scripts", "soak"))
    spec = importlib.util.spec_from_loader("soak", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def kb(text, key):
    m = re.search(r"^%s:\s+(\d+) kB" % key, text, re.M)
    return int(m.group(1)) if m else None


def playback_status(env):
    r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.vendrel",
                        "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
                        "string:org.mpris.MediaPlayer2.Player", "string:PlaybackStatus"],
                       env=env, capture_output=True, text=True, timeout=5)
    m = re.search(r'string "(\w+)"', r.stdout)
    return m.group(1) if m else "no answer"


def as_desktop_user():
    # Before the exec: the limit of a desktop session; the capability goes with setpriv.
    soft, hard = resource.getrlimit(resource.RLIMIT_MEMLOCK)
    wanted = USER_MEMLOCK if hard == resource.RLIM_INFINITY else min(USER_MEMLOCK, hard)
    resource.setrlimit(resource.RLIMIT_MEMLOCK, (wanted, hard))


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/release/app/vendrel")
    song = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(ROOT), "shared/corpus/files", SONG)
    if not os.path.exists(song):
        song = os.path.join(ROOT, "examples/ode-to-joy.kar")
    for tool in ("Xvfb", "openbox", "pulseaudio", "pactl", "dbus-daemon", "dbus-send"):
        if not shutil.which(tool):
            skip("no %s (scripts/install-deps installs it)" % tool)
    if not os.access(program, os.X_OK):
        skip("no program at %s" % program)
    prefix = []
    if os.geteuid() == 0:
        if not shutil.which("setpriv"):
            skip("run as root without setpriv, which would give the player a desktop user's rights")
        prefix = ["setpriv", "--bounding-set=-ipc_lock", "--inh-caps=-ipc_lock"]
    folder = tempfile.mkdtemp(prefix="memory-desktop-")
    desktop = soak_module().Desktop(folder)
    # A copy of its own: its settings file (started at once, no file types) lands
    # beside it, and no cleanup by the program's name elsewhere ends it.
    copy = os.path.join(folder, "bin", "memory-player")
    os.makedirs(os.path.dirname(copy))
    shutil.copy2(program, copy)
    with open(os.path.join(folder, "bin", "QuorvanSoloMidiPlayer.ini"), "w") as ini:
        ini.write("[Start]\r\nAuto=1\r\nRegisterFileTypes=0\r\n")
    player = None
    try:
        try:
            desktop.start()
        except SystemExit as e:
            skip("the private desktop did not start (%s)" % e)
        player = subprocess.Popen(prefix + [copy, song], env=desktop.env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, preexec_fn=as_desktop_user if prefix else None)
        time.sleep(PLAY_S)
        if player.poll() is not None:
            skip("the player ended by itself (exit %s)" % player.returncode)
        if playback_status(desktop.env) != "Playing":
            skip("the player does not say it plays (MPRIS: %s)" % playback_status(desktop.env))
        status = open("/proc/%d/status" % player.pid).read()
        rollup = open("/proc/%d/smaps_rollup" % player.pid).read()
    finally:
        if player and player.poll() is None:
            player.terminate()
            try:
                player.wait(10)
            except subprocess.TimeoutExpired:
                player.kill()
        desktop.stop()
        shutil.rmtree(folder, ignore_errors=True)
    rss, anon, files = kb(status, "VmRSS"), kb(status, "RssAnon"), kb(status, "RssFile")
    shmem = kb(status, "RssShmem") or 0
    pss = kb(rollup, "Pss")
    print("%s: %s playing %s" % (os.path.basename(__file__), program, os.path.basename(song)), file=sys.stderr)
    print("program_rss_playing_mb %.1f MB" % (rss / 1024))
    print("program_pss_playing_mb %.1f MB" % (pss / 1024))
    print("program_rss_anon_mb %.1f MB" % (anon / 1024))
    print("program_rss_files_mb %.1f MB" % ((files + shmem) / 1024))


if __name__ == "__main__":
    main()
