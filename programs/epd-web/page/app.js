'use strict';
// The page's behaviour: signing in (by hand or by a link with the token in its fragment), previews
// made by the server and shown by their id, the panel's state and its earlier screens. Each message
// appears beside the control that caused it.

const $ = (id) => document.getElementById(id);
const kMaxBytes = 25000000;
let screenSeen = -1;
let signedIn = false;
const previewUrls = {};  // each form's last preview, released when replaced
const previewIds = {};   // what each form's Show puts on the panel: the preview seen

function say(note, text, ok) {
  $(note).textContent = text;
  $(note).className = ok ? 'note' : 'note fault';
}

// Signed out, the page is the sign-in alone.
function showSignedIn(yes) {
  signedIn = yes;
  $('signin').hidden = yes;
  for (const section of document.querySelectorAll('.app')) section.hidden = !yes;
  if (!yes) screenSeen = -1;
}

// The server's own message for a refusal, or one for the status when its answer holds none.
async function refusalOf(response) {
  try {
    const body = await response.json();
    if (body && body.error) return body.error;
  } catch (ignored) {
    // not JSON: the status speaks instead
  }
  const meanings = {401: 'not signed in', 403: 'refused', 409: 'no longer kept: preview again', 413: 'too large',
                    415: 'not a picture', 429: 'too many attempts: wait a minute', 503: 'the panel is busy or failing'};
  return meanings[response.status] || 'refused (' + response.status + ')';
}

async function request(path, options) {
  let response;
  try {
    response = await fetch(path, Object.assign({credentials: 'same-origin', cache: 'no-store'}, options));
  } catch (error) {
    throw new Error('the server could not be reached, or it cut the request off (too large?)');
  }
  if (response.status === 401 && path !== '/api/signin') {
    if (signedIn) say('signin-note', 'You are signed out: sign in with the token.', false);
    showSignedIn(false);
  }
  if (!response.ok) throw Object.assign(new Error(await refusalOf(response)), {status: response.status});
  return response;
}

function json(body) {
  return {method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify(body)};
}

// Every named field of the photo form is a conversion option, named as the query names it; one left
// empty takes its default.
function photoQuery() {
  const query = new URLSearchParams({preview: '1'});
  for (const field of $('photo-form').querySelectorAll('select[name], input[name]')) {
    if (field.value !== '') query.append(field.name, field.value);
  }
  return query.toString();
}

function photoBody() {
  const file = $('photo').files[0];
  if (!file) throw new Error('choose a picture first');
  if (file.size > kMaxBytes) throw new Error('the picture is too large: at most 25 MB');
  const form = new FormData();
  form.append('picture', file);
  return form;
}

function textBody() {
  return {title: $('title').value, text: $('text').value, color: $('color').value, align: $('align').value,
          orientation: $('text-orientation').value};
}

// The screen document as typed, checked as JSON here so that a typing slip is said at once.
function screenDocument() {
  const text = $('screen-document').value;
  let document;
  try {
    document = JSON.parse(text);
  } catch (error) {
    throw new Error('not JSON: ' + error.message);
  }
  return {text: text, view: (document && document.orientation) || 'landscape'};
}

function previewRequest(kind) {
  if (kind === 'photo') return request('/api/picture?' + photoQuery(), {method: 'POST', body: photoBody()});
  if (kind === 'text') return request('/api/text?preview=1', json(textBody()));
  return request('/api/screen?preview=1',
                 {method: 'POST', headers: {'Content-Type': 'application/json'}, body: screenDocument().text});
}

function viewOf(kind) {
  if (kind === 'screen') return screenDocument().view;
  return $(kind === 'photo' ? 'photo-orientation' : 'text-orientation').value;
}

async function preview(kind) {
  const view = viewOf(kind);
  const response = await previewRequest(kind);
  previewIds[kind] = response.headers.get('X-Preview-Id');
  const url = URL.createObjectURL(await response.blob());
  if (previewUrls[kind]) URL.revokeObjectURL(previewUrls[kind]);
  previewUrls[kind] = url;
  const image = $(kind + '-result');
  image.src = url;
  image.hidden = false;
  $(kind + '-frame').className = 'frame view-' + view;
  $(kind + '-frame').hidden = false;
  $(kind + '-show').disabled = false;
  say(kind + '-note', 'This is what the panel will show.', true);
}

// A change to the form after its preview: Show waits for a new preview, so that what is shown is
// always what was seen.
function changed(kind) {
  if (!previewIds[kind]) return;
  delete previewIds[kind];
  $(kind + '-show').disabled = true;
  $(kind + '-frame').classList.add('stale');
  say(kind + '-note', 'Changed since the preview: press Preview again to see it before showing.', true);
}

function outcomeOf(body) {
  if (body.result === 'replaced') return 'A newer picture took its place.';
  if (body.result === 'unchanged') return 'The panel shows this already: not refreshed again.';
  return 'Shown on the panel.';
}

async function showOnPanel(note, body) {
  say(note, 'Sending…', true);
  const response = await request('/api/show', json(body));
  say(note, outcomeOf(await response.json()), true);
  refreshState();
}

// A screen is sent itself, to stay on the panel as its values change; the document is the one
// previewed, since any change after the preview greys Show out.
async function showScreen() {
  say('screen-note', 'Sending…', true);
  const response = await request('/api/screen',
                                 {method: 'POST', headers: {'Content-Type': 'application/json'},
                                  body: screenDocument().text});
  say('screen-note', outcomeOf(await response.json()), true);
  refreshState();
}

async function show(kind) {
  if (!previewIds[kind]) throw new Error('press Preview first');
  if (kind === 'screen') return showScreen();
  try {
    await showOnPanel(kind + '-note', {preview: previewIds[kind]});
  } catch (error) {
    // The preview is gone from the server (a restart): Show waits for a new one.
    if (error.status === 409) {
      delete previewIds[kind];
      $(kind + '-show').disabled = true;
    }
    throw error;
  }
}

async function clearPanel() {
  say('panel-note', 'Clearing…', true);
  const body = await (await request('/api/clear', {method: 'POST'})).json();
  say('panel-note', body.result === 'unchanged' ? 'The panel is clear already.' : 'The panel is clear.', true);
  refreshState();
}

async function signInWith(token) {
  await request('/api/signin', json({token: token}));
  $('token').value = '';
  showSignedIn(true);
  say('signin-note', '', true);
  say('panel-note', 'Signed in.', true);
  refreshState();
}

async function signOut() {
  await request('/api/signout', {method: 'POST'});
  showSignedIn(false);
  say('signin-note', 'Signed out.', true);
}

function historyItem(screen) {
  const item = document.createElement('li');
  const image = document.createElement('img');
  image.src = '/api/history/' + screen + '.png';
  image.alt = 'Screen ' + screen;
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = 'Show again';
  button.dataset.screen = screen;
  button.addEventListener('click', guarded('history-note', () => showOnPanel('history-note', {screen: screen})));
  item.append(image, button);
  return item;
}

async function refreshHistory(current) {
  const history = await (await request('/api/history')).json();
  const list = $('history');
  list.replaceChildren(...history.screens.filter((screen) => screen !== current).map(historyItem));
  $('earlier').hidden = list.children.length === 0;
}

async function refreshState() {
  let status;
  try {
    status = await (await request('/api/status')).json();
  } catch (error) {
    if (signedIn) $('state').textContent = error.message;
    return;
  }
  if (!signedIn) showSignedIn(true);
  let text = status.state === 'refreshing' ? 'Refreshing the ' + status.refreshing.what + '…' : 'Idle.';
  if (status.queued) text += ' Waiting: the ' + status.queued.what + '.';
  if (status.next) text += ' Next: ' + status.next.why + '.';
  if (status.playlist) {
    const on = status.playlist.on;
    const next = status.playlist.next;
    text += ' Playlist: ' + (on ? (on.id || 'screen ' + (on.index + 1)) + ' on' : 'none on');
    if (next) text += ', then ' + (next.id || 'screen ' + (next.index + 1)) + ' in ' + next.in + ' s';
    text += '.';
  }
  if (status.lastError) text += ' Last error: ' + status.lastError;
  $('state').textContent = text;
  $('state').className = status.lastError ? 'fault' : '';
  if (status.screen !== screenSeen) {
    screenSeen = status.screen;
    $('screen').src = '/api/screen.png?screen=' + status.screen;
    $('screen').hidden = false;
    refreshHistory(status.screen).catch((error) => say('history-note', error.message, false));
  }
}

// Each action's failure is said beside its control, never left unanswered.
function guarded(note, action) {
  return (event) => {
    try {
      return Promise.resolve(action(event)).catch((error) => say(note, error.message, false));
    } catch (error) {
      say(note, error.message, false);
      return Promise.resolve();
    }
  };
}

// A link with the token in its fragment (#token=...) signs in, and the token leaves the address,
// the history and any bookmark at once.
function tokenFromAddress() {
  const match = /^#token=([0-9a-f]{32})$/.exec(window.location.hash);
  if (window.location.hash) history.replaceState(null, '', window.location.pathname + window.location.search);
  return match ? match[1] : null;
}

function signInFromAddress() {
  const token = tokenFromAddress();
  if (!token) return refreshState();
  return guarded('signin-note', () => signInWith(token))().then(() => { if (!signedIn) showSignedIn(false); });
}

document.addEventListener('DOMContentLoaded', () => {
  $('signin-form').addEventListener('submit', guarded('signin-note', (event) => {
    event.preventDefault();
    return signInWith($('token').value);
  }));
  for (const kind of ['photo', 'text', 'screen']) {
    $(kind + '-preview').addEventListener('click', guarded(kind + '-note', () => preview(kind)));
    $(kind + '-show').addEventListener('click', guarded(kind + '-note', () => show(kind)));
    $(kind + '-form').addEventListener('input', () => changed(kind));
    $(kind + '-form').addEventListener('change', () => changed(kind));
  }
  $('clear').addEventListener('click', guarded('panel-note', clearPanel));
  $('signout').addEventListener('click', guarded('panel-note', signOut));
  signInFromAddress();
  // The link opened in a tab that shows the page already only changes its fragment.
  window.addEventListener('hashchange', signInFromAddress);
  setInterval(() => { if (signedIn) refreshState(); }, 2000);
});
