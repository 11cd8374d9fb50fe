'use strict';
// The page's behaviour: signing in, previews made by the server, showing, and the panel's state.

const $ = (id) => document.getElementById(id);
const kMaxBytes = 25000000;
let screenSeen = -1;
const previewUrls = {};  // each form's last preview, released when replaced

function say(text, ok) {
  $('message').textContent = text;
  $('message').className = ok ? 'ok' : '';
}

// The server's own message for a refusal, or one for the status when its answer holds none.
async function refusalOf(response) {
  try {
    const body = await response.json();
    if (body && body.error) return body.error;
  } catch (ignored) {
    // not JSON: the status speaks instead
  }
  const meanings = {401: 'not signed in', 403: 'refused', 413: 'too large', 415: 'not a picture',
                    429: 'too many attempts: wait a minute', 503: 'the panel is busy or failing'};
  return meanings[response.status] || 'refused (' + response.status + ')';
}

async function request(path, options) {
  let response;
  try {
    response = await fetch(path, Object.assign({credentials: 'same-origin', cache: 'no-store'}, options));
  } catch (error) {
    throw new Error('the server could not be reached, or it cut the request off (too large?)');
  }
  if (response.status === 401) $('signin').hidden = false;
  if (!response.ok) throw new Error(await refusalOf(response));
  return response;
}

function photoQuery(preview) {
  const params = new URLSearchParams({fit: $('fit').value, anchor: $('anchor').value,
                                      background: $('background').value, dither: $('dither').value,
                                      palette: $('palette').value, orientation: $('photo-orientation').value});
  if (preview) params.set('preview', '1');
  return params.toString();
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
  return JSON.stringify({title: $('title').value, text: $('text').value, color: $('color').value,
                         align: $('align').value, orientation: $('text-orientation').value});
}

async function preview(kind) {
  const isPhoto = kind === 'photo';
  const path = isPhoto ? '/api/picture?' + photoQuery(true) : '/api/text?preview=1';
  const options = isPhoto ? {method: 'POST', body: photoBody()}
                          : {method: 'POST', headers: {'Content-Type': 'application/json'}, body: textBody()};
  const response = await request(path, options);
  const url = URL.createObjectURL(await response.blob());
  const image = $(kind + '-result');
  if (previewUrls[kind]) URL.revokeObjectURL(previewUrls[kind]);
  previewUrls[kind] = url;
  image.src = url;
  image.hidden = false;
  $(kind + '-show').disabled = false;
  say('This is what the panel will show.', true);
}

async function show(kind) {
  const isPhoto = kind === 'photo';
  const path = isPhoto ? '/api/picture?' + photoQuery(false) : '/api/text';
  const options = isPhoto ? {method: 'POST', body: photoBody()}
                          : {method: 'POST', headers: {'Content-Type': 'application/json'}, body: textBody()};
  say('Sending…', true);
  const response = await request(path, options);
  const body = await response.json();
  say(body.result === 'replaced' ? 'A newer picture took its place.' : 'Shown on the panel.', true);
  refreshState();
}

async function clearPanel() {
  say('Clearing…', true);
  await request('/api/clear', {method: 'POST'});
  say('The panel is clear.', true);
  refreshState();
}

async function signIn(event) {
  event.preventDefault();
  await request('/api/signin', {method: 'POST', headers: {'Content-Type': 'application/json'},
                                body: JSON.stringify({token: $('token').value})});
  $('token').value = '';
  $('signin').hidden = true;
  say('Signed in.', true);
  refreshState();
}

async function refreshState() {
  let status;
  try {
    status = await (await request('/api/status')).json();
  } catch (error) {
    $('state').textContent = error.message;
    return;
  }
  let text = status.state === 'refreshing' ? 'Refreshing the ' + status.refreshing.what + '…' : 'Idle.';
  if (status.queued) text += ' Waiting: the ' + status.queued.what + '.';
  if (status.lastError) text += ' Last error: ' + status.lastError;
  $('state').textContent = text;
  if (status.screen !== screenSeen) {
    screenSeen = status.screen;
    $('screen').src = '/api/screen.png?screen=' + status.screen;
  }
}

// Each action's failure is said on the page, never left unanswered.
function guarded(action) {
  return (event) => action(event).catch((error) => say(error.message, false));
}

document.addEventListener('DOMContentLoaded', () => {
  $('signin-form').addEventListener('submit', guarded(signIn));
  $('photo-preview').addEventListener('click', guarded(() => preview('photo')));
  $('photo-show').addEventListener('click', guarded(() => show('photo')));
  $('text-preview').addEventListener('click', guarded(() => preview('text')));
  $('text-show').addEventListener('click', guarded(() => show('text')));
  $('clear').addEventListener('click', guarded(clearPanel));
  $('photo').addEventListener('change', () => { $('photo-show').disabled = true; });
  refreshState();
  setInterval(refreshState, 2000);
});
