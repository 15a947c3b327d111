/*
 * Holds the two scripts that join a page to the host, and the names they are registered under. The
 * page script gives each call a number and keeps its promise in a map until a response with that
 * number arrives. The relay, in the isolated world, posts the request text to the message handler
 * and sends the answer back as a DOM event. Host events enter through __qualmorDeliver and reach
 * the listeners registered for that event name. The event names are written out in both scripts
 * and must stay the same in each, or calls would wait forever.
 */
#pragma once

namespace qualmor::bridge_scripts {

// The isolated world that alone can reach the message handler.
inline constexpr const char* kWorld = "qualmor-bridge";
// The relay spells this name and the link handler's out in its own text, so a change here needs
// the same change there. A first call invoke('x') travels as {"id":1,"command":"x","args":{}}, and
// an answer {"id":1,"ok":5} resolves it with 5. The host's own errors come back as answer text
// with an "error" member; the relay's rejection branch covers a post that itself fails, and builds
// the same shape. Link messages use id 0, which no call has, since numbering starts at 1.
inline constexpr const char* kHandler = "qualmorHost";
// Reached only by the relay's own link interception: what arrives here was
// the user's action.
inline constexpr const char* kLinkHandler = "qualmorLink";

// Page world, top frame, before any page script. Talks to the relay through
// DOM events carrying JSON text (plain strings cross script worlds intact).
inline constexpr const char* kPageScript = R"JS((() => {
  const REQ = 'qualmor-host:request', RES = 'qualmor-host:response', EVT = 'qualmor-host:event';
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;
  document.addEventListener(RES, (e) => {
    let msg;
    try { msg = JSON.parse(e.detail); } catch { return; }
    const call = pending.get(msg.id);
    if (!call) return;
    pending.delete(msg.id);
    if ('error' in msg) call.reject(msg.error); else call.resolve(msg.ok);
  });
  document.addEventListener(EVT, (e) => {
    let msg;
    try { msg = JSON.parse(e.detail); } catch { return; }
    for (const [id, l] of listeners) {
      if (l.event !== msg.event) continue;
      try { l.handler({ event: msg.event, id, payload: msg.payload }); }
      catch (err) { console.error('[host] event handler failed', err); }
    }
  });
  function invoke(command, args) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      let text;
      try { text = JSON.stringify({ id, command: String(command), args: args === undefined ? {} : args }); }
      catch (err) { reject(String(err)); return; }
      pending.set(id, { resolve, reject });
      document.dispatchEvent(new CustomEvent(REQ, { detail: text }));
    });
  }
  async function listen(event, handler) {
    const id = await invoke('plugin:event|listen', { event });
    listeners.set(id, { event, handler });
    return () => {
      if (listeners.delete(id)) invoke('plugin:event|unlisten', { event, eventId: id }).catch(() => {});
    };
  }
  Object.defineProperty(window, '__qualmorHost', {
    value: Object.freeze({ invoke, listen }), writable: false, configurable: false,
  });
})();)JS";

// Isolated world, top frame: relays requests to the handler and events back,
// and intercepts the user's clicks on links.
inline constexpr const char* kRelayScript = R"JS((() => {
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
})();)JS";

}  // namespace qualmor::bridge_scripts
