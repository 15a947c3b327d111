// Helpers the soak puts in front of every script it runs in a page (through
// the test control socket). The daemon is reached over a WebSocket of the
// soak's own, opened with the descriptor the shell hands every page; the
// token stays in the page and is never part of an answer.
const host = window.__qualmorHost;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `test` every 20 ms; fails with `what` after `ms`.
async function waitFor(test, what, ms = 5000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${ms} ms waiting for ${what}`);
    await sleep(20);
  }
}

const visible = (label) => host.invoke('plugin:window|is_visible', { label });

// One connection per page, reopened when the daemon has changed.
async function daemonSocket() {
  const endpoint = await host.invoke('start_daemon', {});
  const cached = window.__soakSocket;
  if (cached && cached.url === endpoint.Url && cached.token === endpoint.Token &&
      cached.ws.readyState === WebSocket.OPEN) {
    return cached;
  }
  if (cached) cached.ws.close();
  const ws = new WebSocket(`${endpoint.Url}?token=${encodeURIComponent(endpoint.Token)}`);
  const socket = { ws, url: endpoint.Url, token: endpoint.Token, next: 1, pending: new Map() };
  ws.onmessage = (event) => {
    const message = JSON.parse(event.data);
    const call = socket.pending.get(message.id);
    if (!call) return;
    socket.pending.delete(message.id);
    if (message.error) call.reject(new Error(`${message.error.message}`));
    else call.resolve(message.result);
  };
  await new Promise((resolve, reject) => {
    ws.onopen = resolve;
    ws.onerror = () => reject(new Error('the daemon socket did not open'));
  });
  window.__soakSocket = socket;
  return socket;
}

async function rpc(method, params) {
  const socket = await daemonSocket();
  const id = socket.next++;
  const answer = new Promise((resolve, reject) => {
    socket.pending.set(id, { resolve, reject });
    setTimeout(() => socket.pending.delete(id) && reject(new Error(`${method}: no answer`)), 5000);
  });
  socket.ws.send(JSON.stringify({ jsonrpc: '2.0', id, method, ...(params ? { params } : {}) }));
  return answer;
}

// The session ID the main window shows, or null while it shows none.
function shownSessionId() {
  const text = document.querySelector('[data-testid="session-id"] .qualmor-selectable')?.textContent;
  return text && /[0-9A-Za-z]/.test(text) ? text : null;
}

// The tokens of every daemon this page has seen, kept for the soak's check
// that none of them reaches a log; handed over once, at the end.
function noteToken(endpoint) {
  (window.__soakTokens ??= new Set()).add(endpoint.Token);
  return endpoint.ProcessId;
}
