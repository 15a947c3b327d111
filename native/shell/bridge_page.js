// The host bridge in the page's own world, top frame only, injected before
// any page script: `window.__qualmorHost` with `invoke(command, args)` and
// `listen(event, handler)`. It talks to the relay in the bridge's isolated
// world (bridge_relay.js) through DOM events carrying JSON text: plain
// strings cross script worlds intact, and nothing of the relay, nor the
// message handler, is reachable from here.
(() => {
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
    // A failure with a code rejects with its text carrying the code, so
    // that callers reading the text read it as ever.
    if ('error' in msg) call.reject(msg.code ? Object.assign(new String(msg.error), { code: msg.code }) : msg.error);
    else call.resolve(msg.ok);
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
})();
