/*
 * Holds the phones' request page as three raw string literals and hands each out as a std::string.
 * The HTML supplies elements by id, the script looks them up and fills them, and the style dresses
 * the classes the script sets, so a renamed id or class must change in each literal that uses it.
 * The script talks to the server through the /api paths: searches, requests and withdrawals go
 * out, and the queue comes back by polling.
 */
#include "web/RequestPage.h"

namespace vendrel {

namespace {

// The script tag stands last in the body so that the elements exist when the script looks them up.
// Script and style are linked, not inline, because the content security policy that
// web/RequestServer.cpp sends allows them from the page's own server only; an inline handler or
// style attribute would be blocked. The host section stays hidden until refresh() receives a true
// host flag.
constexpr const char* Html = R"HTML(<!doctype html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Vendrel requests</title>
<link rel="stylesheet" href="/page.css">
</head><body>
<header><h1>Sing a song</h1></header>
<section id="who">
  <label>Your name <input id="name" maxlength="40" autocomplete="nickname"></label>
  <label>Room code <input id="room" maxlength="8" autocapitalize="characters"></label>
</section>
<section>
  <input id="search" type="search" placeholder="Search title, artist, lyric" maxlength="100" autocomplete="off">
  <ul id="songs"></ul>
</section>
<p id="status" role="status"></p>
<section><h2>Queue <span id="place"></span></h2><ol id="queue"></ol></section>
<section id="host" hidden><h2>Host</h2>
  <input id="password" type="password" placeholder="Host password" autocomplete="current-password">
  <button id="skip">Skip</button> <button id="pause">Pause</button>
</section>
<script src="/page.js"></script>
</body></html>
)HTML";

// The token stands for the phone across requests: token() fetches one when storage has none, and
// request() drops it and tries once more on a 403 'unknown phone'. A search starts 150 ms after
// the last input. It takes its number from searchSeq before the check for an empty field, so a
// late answer to older words is thrown away and cannot refill a cleared list. refresh() rebuilds
// the queue every 3 seconds; Remove sends a zero-based index, while the place shown counts from
// one. length(215000) gives 3:35.
constexpr const char* Script = R"JS('use strict';
const $ = (id) => document.getElementById(id);
const store = window.localStorage;
const params = new URLSearchParams(location.search);
if (params.get('room')) store.setItem('vendrel.room', params.get('room'));
$('room').value = store.getItem('vendrel.room') || '';
$('name').value = store.getItem('vendrel.name') || '';
$('name').addEventListener('change', () => store.setItem('vendrel.name', $('name').value.trim()));
$('room').addEventListener('change', () => store.setItem('vendrel.room', $('room').value.trim().toUpperCase()));
let hostOn = false;

function say(text) { $('status').textContent = text; }
function length(ms) {
  const s = Math.round(ms / 1000);
  return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
}
function item(parts) {
  const li = document.createElement('li');
  for (const [cls, text] of parts) {
    const span = document.createElement('span');
    span.className = cls;
    span.textContent = text;
    li.appendChild(span);
  }
  return li;
}
function button(label, action) {
  const b = document.createElement('button');
  b.textContent = label;
  b.addEventListener('click', action);
  return b;
}
async function call(method, path, body) {
  const init = { method, headers: {} };
  if (body !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const answer = await fetch(path, init);
  let data = {};
  try { data = await answer.json(); } catch (e) { }
  return { ok: answer.ok, status: answer.status, data };
}
async function token() {
  let t = store.getItem('vendrel.token');
  if (!t) {
    const r = await call('POST', '/api/phone', {});
    t = r.data.token;
    store.setItem('vendrel.token', t);
  }
  return t;
}
const reasons = {
  'wrong-room': 'The room code is not the one on the screen.',
  'too-fast': 'Slow down a little, then try again.',
  'too-many': 'You have enough songs waiting already.',
  'bad-name': 'Type your name first.',
  'unknown phone': 'Please reload the page.',
};
async function request(song) {
  const singer = $('name').value.trim();
  if (!singer) { say(reasons['bad-name']); $('name').focus(); return; }
  store.setItem('vendrel.name', singer);
  const room = $('room').value.trim().toUpperCase();
  store.setItem('vendrel.room', room);
  let r = await call('POST', '/api/request', { token: await token(), room, singer, song: song.id });
  if (r.status === 403 && r.data.error === 'unknown phone') {
    store.removeItem('vendrel.token');
    r = await call('POST', '/api/request', { token: await token(), room, singer, song: song.id });
  }
  say(r.ok ? (r.data.result === 'waiting' ? 'Asked: the host lets it in.' : 'Requested: ' + song.title)
           : (reasons[r.data.error] || 'Not requested (' + r.status + ').'));
  refresh();
}
async function withdraw(id) {
  const r = await call('POST', '/api/withdraw', { token: await token(), room: $('room').value.trim().toUpperCase(), id });
  say(r.ok ? 'Withdrawn.' : (reasons[r.data.error] || 'Not withdrawn.'));
  refresh();
}
async function host(action, extra) {
  const r = await call('POST', '/api/host', Object.assign({ password: $('password').value, action }, extra || {}));
  say(r.ok ? 'Done.' : 'Host: ' + (r.data.error || r.status));
  refresh();
}
let searchTimer = 0, searchSeq = 0;
$('search').addEventListener('input', () => {
  clearTimeout(searchTimer);
  searchTimer = setTimeout(search, 150);
});
async function search() {
  const seq = ++searchSeq;
  const words = $('search').value.trim();
  const list = $('songs');
  if (!words) { list.replaceChildren(); return; }
  const r = await call('GET', '/api/search?q=' + encodeURIComponent(words));
  if (seq !== searchSeq) return;
  list.replaceChildren();
  for (const song of (r.data.songs || [])) {
    const li = item([['title', song.title], ['artist', song.artist], ['length', length(song.lengthMs)]]);
    li.appendChild(button('Request', () => request(song)));
    list.appendChild(li);
  }
  if (!list.children.length) say('No song found.');
}
async function refresh() {
  const r = await call('GET', '/api/queue?token=' + encodeURIComponent(store.getItem('vendrel.token') || ''));
  if (!r.ok) return;
  const list = $('queue');
  list.replaceChildren();
  let place = 0;
  (r.data.queue || []).forEach((line, index) => {
    const li = item([['singer', line.singer], ['title', line.title], ['artist', line.artist],
                     ['length', line.waiting ? 'waiting' : length(line.lengthMs)]]);
    if (line.mine) {
      li.classList.add('mine');
      if (!place) place = index + 1;
      li.appendChild(button('Withdraw', () => withdraw(line.id)));
    }
    if (r.data.host) li.appendChild(button('Remove', () => host('remove', { index })));
    list.appendChild(li);
  });
  $('place').textContent = place ? '(you are number ' + place + ')' : '';
  hostOn = r.data.host;
  $('host').hidden = !hostOn;
}
$('skip').addEventListener('click', () => host('skip'));
$('pause').addEventListener('click', () => host('pause'));
token().then(refresh);
setInterval(refresh, 3000);
)JS";

// The class names must match the script's: item() puts title, artist, length and singer on the
// spans, and refresh() puts mine on this phone's own rows. The status line has a minimum height so
// that the queue below does not jump when a message appears.
constexpr const char* Style = R"CSS(body { font-family: sans-serif; margin: 0 auto; max-width: 40em; padding: 0.5em; background: #111; color: #eee; }
h1 { font-size: 1.4em; margin: 0.2em 0; }
h2 { font-size: 1.1em; }
label { display: block; margin: 0.3em 0; }
input { font-size: 1.1em; padding: 0.4em; width: 100%; box-sizing: border-box; }
button { font-size: 1em; padding: 0.4em 0.8em; margin: 0.2em; }
ul, ol { padding-left: 1.4em; }
li { margin: 0.4em 0; }
li span { margin-right: 0.5em; }
.title { font-weight: bold; }
.artist, .length { color: #aaa; }
.singer { color: #fc6; }
.mine { background: #233; }
#status { min-height: 1.2em; color: #9f9; }
)CSS";

} // namespace

const std::string& RequestPageHtml()
{
    // Built from the literal on the first call and kept until the program ends, so the returned
    // reference stays good and later calls copy nothing. C++ guards the first build when several
    // threads call at once.
    static const std::string Text(Html);
    return Text;
}

const std::string& RequestPageScript()
{
    // Built once, as in RequestPageHtml(). The literal needs no escapes for quotes or backslashes,
    // but its text must not contain its own closing delimiter.
    static const std::string Text(Script);
    return Text;
}

const std::string& RequestPageStyle()
{
    static const std::string Text(Style);
    return Text;
}

} // namespace vendrel
