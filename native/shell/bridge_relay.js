// The bridge's isolated world, top frame only: relays the page's requests
// to the shell's message handler and the shell's answers and events back,
// and intercepts the user's clicks on links. The page's world cannot reach
// anything defined here.
(() => {
  const REQ = 'qualmor-host:request', RES = 'qualmor-host:response', EVT = 'qualmor-host:event';
  const handler = window.webkit.messageHandlers.qualmorHost;
  const link = window.webkit.messageHandlers.qualmorLink;
  const answer = (text) => document.dispatchEvent(new CustomEvent(RES, { detail: text }));
  document.addEventListener(REQ, (e) => {
    if (typeof e.detail !== 'string') return;
    let id;
    try { id = JSON.parse(e.detail).id; } catch { return; }
    handler.postMessage(e.detail).then(answer,
      (err) => answer(JSON.stringify({ id, error: String((err && err.message) || err) })));
  });
  window.__qualmorDeliver = (text) => document.dispatchEvent(new CustomEvent(EVT, { detail: text }));
  // Links that would open a new window (target _blank, Ctrl or Shift) go to
  // the system's opener instead, for web, mail and phone links only, and only
  // when the user clicked them or pressed a key on them: the browser marks a
  // click made up by a page script as untrusted, and it opens nothing.
  window.addEventListener('click', (e) => {
    if (!e.isTrusted || e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const a = e.target instanceof Element ? e.target.closest('a[href]') : null;
    if (!a || !(a.target === '_blank' || e.ctrlKey || e.shiftKey)) return;
    const url = new URL(a.href, document.baseURI);
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
    e.preventDefault();
    const text = JSON.stringify({ id: 0, command: 'plugin:opener|open_url', args: { url: url.href } });
    link.postMessage(text).catch(() => {});
  });
})();
