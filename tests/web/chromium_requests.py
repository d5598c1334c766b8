#!/usr/bin/env python3
"""The request page in a real browser against the running player.

Starts the player (vendrel --requests 127.0.0.1:PORT) under its own Xvfb, with a
private PulseAudio null sink where PulseAudio is installed, over a small song
library built here, then drives a phone-sized headless chromium through the
Chrome DevTools protocol: it opens the page at the address the player shows,
searches as it types, requests two songs under two names, withdraws one, and is
refused without the room code. Traffic goes to 127.0.0.1 only.

Exit 0: passed; 77: skipped (no chromium or no Xvfb; the reason is printed);
anything else: failed.  Usage: chromium_requests.py VENDREL
"""

import base64
import json
import os
import random
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77


def skip(reason):
    print("SKIP: " + reason)
    sys.exit(SKIP)


def midi_song(title, notes):
    """A one-track Standard MIDI File whose track name is Title."""
    name = title.encode()
    events = b"\x00\xff\x03" + bytes([len(name)]) + name
    for n in notes:
        events += b"\x00\x90" + bytes([n, 100]) + b"\x83\x60\x80" + bytes([n, 0])
    events += b"\x00\xff\x2f\x00"
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) +
            b"MTrk" + struct.pack(">I", len(events)) + events)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class DevTools:
    """The least of a WebSocket client the DevTools protocol needs (RFC 6455)."""

    def __init__(self, url):
        assert url.startswith("ws://127.0.0.1:"), url
        hostport, path = url[5:].split("/", 1)
        host, port = hostport.split(":")
        self.sock = socket.create_connection((host, int(port)), timeout=30)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET /%s HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (path, hostport, key)).encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += self.sock.recv(1)
        assert b" 101 " in head.split(b"\r\n")[0], head
        self.next_id = 0

    def _send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        n = len(data)
        head = b"\x81" + (bytes([0x80 | n]) if n < 126 else
                          bytes([0x80 | 126]) + struct.pack(">H", n) if n < 65536 else
                          bytes([0x80 | 127]) + struct.pack(">Q", n))
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def _exact(self, n):
        out = b""
        while len(out) < n:
            chunk = self.sock.recv(n - len(out))
            if not chunk:
                raise EOFError("devtools closed")
            out += chunk
        return out

    def _receive(self):
        message = b""
        while True:
            b0, b1 = self._exact(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._exact(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._exact(8))[0]
            payload = self._exact(n)
            if b0 & 0x0F in (1, 0):
                message += payload
                if b0 & 0x80:
                    return json.loads(message)

    def call(self, method, **params):
        self.next_id += 1
        self._send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            answer = self._receive()
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})

    def js(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError("page script failed: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def wait(self, expression, what, seconds=15):
        end = time.time() + seconds
        while time.time() < end:
            value = self.js(expression)
            if value:
                return value
            time.sleep(0.1)
        raise AssertionError("timed out waiting for " + what + "; page: " +
                             str(self.js("document.body.innerText")))

    def type_into(self, element_id, text):
        self.js("(() => { const e = document.getElementById(%s); e.focus(); e.select(); })()" % json.dumps(element_id))
        self.call("Input.insertText", text=text)
        self.js("document.getElementById(%s).dispatchEvent(new Event('change'))" % json.dumps(element_id))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    vendrel = os.path.abspath(sys.argv[1])
    chromium = shutil.which("chromium")
    if not chromium:
        skip("chromium is not installed (scripts/install-deps installs it)")
    if not shutil.which("Xvfb"):
        skip("Xvfb is not installed")

    work = tempfile.mkdtemp(prefix="vendrel-chromium-")
    procs = []
    try:
        env = dict(os.environ)
        for var, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                         ("XDG_STATE_HOME", "state"), ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "run")):
            env[var] = os.path.join(work, sub)
            os.makedirs(env[var], mode=0o700)
        env.pop("QT_QPA_PLATFORM", None)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)

        songs = os.path.join(work, "songs")
        os.makedirs(songs)
        for title, notes in (("Dancing Queen", [60, 64, 67]), ("Bohemian Rhapsody", [62, 65, 69]),
                             ("Yellow Submarine", [64, 67, 71])):
            with open(os.path.join(songs, title.replace(" ", "_") + ".mid"), "wb") as f:
                f.write(midi_song(title, notes))
        subprocess.run([vendrel, "--library-add", songs], env=env, check=True, capture_output=True, timeout=60)

        # The display: a number no other X server holds (the machine is shared), and
        # only once its socket is there.
        display = None
        for attempt in range(20):
            number = random.randint(200, 899)
            if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
                continue
            xvfb = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            end = time.time() + 15
            while time.time() < end and xvfb.poll() is None and not os.path.exists("/tmp/.X11-unix/X%d" % number):
                time.sleep(0.1)
            if xvfb.poll() is None and os.path.exists("/tmp/.X11-unix/X%d" % number):
                procs.append(xvfb)
                display = number
                break
            xvfb.kill()
            xvfb.wait()
        assert display is not None, "no X server would start"
        env["DISPLAY"] = ":%d" % display
        if shutil.which("pulseaudio"):
            subprocess.run(["pulseaudio", "--daemonize=yes", "--exit-idle-time=-1", "-n",
                            "--load=module-native-protocol-unix", "--load=module-null-sink sink_name=nullsink"],
                           env=env, capture_output=True, timeout=30)

        port = free_port()
        log = open(os.path.join(work, "vendrel.log"), "w+")
        player = subprocess.Popen([vendrel, "--requests", "127.0.0.1:%d" % port], env=env, stdout=log, stderr=log)
        procs.append(player)
        url = None
        end = time.time() + 60
        while time.time() < end and not url:
            log.seek(0)
            for line in log.read().splitlines():
                if "requests at " in line:
                    url = line.split("requests at ", 1)[1].strip()
            if player.poll() is not None:
                log.seek(0)
                raise AssertionError("the player ended: " + log.read())
            time.sleep(0.2)
        assert url and url.startswith("http://127.0.0.1:%d/?room=" % port), url
        room = url.rsplit("=", 1)[1]

        profile = os.path.join(work, "chromium")
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                 "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0", "--window-size=390,844"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        browser = subprocess.Popen([chromium] + flags + ["about:blank"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(browser)
        active = os.path.join(profile, "DevToolsActivePort")
        end = time.time() + 60
        while time.time() < end and not (os.path.exists(active) and len(open(active).read().split()) >= 2):
            time.sleep(0.2)
        debug_port = int(open(active).read().split()[0])
        pages = json.load(urllib.request.urlopen("http://127.0.0.1:%d/json/list" % debug_port, timeout=10))
        page = next(p for p in pages if p.get("type") == "page")
        tools = DevTools(page["webSocketDebuggerUrl"])
        tools.call("Page.enable")
        tools.call("Runtime.enable")
        # A phone's screen (the window size alone does not reach the page in headless mode).
        tools.call("Emulation.setDeviceMetricsOverride", width=390, height=844, deviceScaleFactor=3, mobile=True)
        tools.call("Page.navigate", url=url)
        tools.wait("document.readyState === 'complete' && !!document.getElementById('search')", "the page")
        assert tools.js("document.getElementById('room').value") == room
        assert tools.js("window.innerWidth") <= 400, "not phone-sized"

        def search_and_request(name, words, title):
            tools.type_into("name", name)
            tools.type_into("search", words)
            tools.wait("[...document.querySelectorAll('#songs .title')].some(e => e.textContent === %s)"
                       % json.dumps(title), "search hit " + title)
            tools.js("[...document.querySelectorAll('#songs li')].find(li => li.querySelector('.title').textContent"
                     " === %s).querySelector('button').click()" % json.dumps(title))
            tools.wait("document.getElementById('status').textContent.startsWith('Requested')", "requested " + title)

        search_and_request("Ann", "danc", "Dancing Queen")
        search_and_request("Bo", "bohem rhap", "Bohemian Rhapsody")
        tools.wait("document.querySelectorAll('#queue li').length === 2", "two queued")
        lines = tools.js("[...document.querySelectorAll('#queue li')].map(li => li.querySelector('.singer')"
                         ".textContent + ' - ' + li.querySelector('.title').textContent)")
        assert lines == ["Ann - Dancing Queen", "Bo - Bohemian Rhapsody"], lines
        assert tools.js("document.getElementById('place').textContent") == "(you are number 1)"

        # Withdraw Bo's request.
        tools.js("[...document.querySelectorAll('#queue li')][1].querySelector('button').click()")
        tools.wait("document.getElementById('status').textContent === 'Withdrawn.'", "withdrawn")
        tools.wait("document.querySelectorAll('#queue li').length === 1", "one left")

        # Without the room code: refused, nothing queued.
        tools.type_into("room", "")
        tools.js("document.getElementById('room').value = ''")
        search_and_request_refused = ("(async () => { const r = await fetch('/api/request', {method: 'POST', headers:"
                                      " {'Content-Type': 'application/json'}, body: JSON.stringify({token:"
                                      " localStorage.getItem('vendrel.token'), singer: 'Cy', song: 1})});"
                                      " return r.status + ' ' + (await r.json()).error; })()")
        assert tools.js(search_and_request_refused) == "403 wrong-room"
        tools.type_into("search", "yellow")
        tools.wait("document.querySelectorAll('#songs li').length === 1", "search hit Yellow Submarine")
        tools.js("document.querySelector('#songs li button').click()")
        tools.wait("document.getElementById('status').textContent.startsWith('The room code')", "refusal")
        queue = json.load(urllib.request.urlopen("http://127.0.0.1:%d/api/queue" % port, timeout=10))["queue"]
        assert [q["singer"] for q in queue] == ["Ann"], queue
        print("PASS: searched, requested under two names, withdrew, refused without the room code")
        return 0
    finally:
        for p in reversed(procs):
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
        if shutil.which("pulseaudio"):
            subprocess.run(["pulseaudio", "--kill"], env=env, capture_output=True, timeout=30)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
