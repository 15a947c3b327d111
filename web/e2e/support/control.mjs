// Calls the stand-in daemon the way a second client would, for the control
// calls (sim.*) and for methods a view would otherwise have to trigger. The
// socket is opened from a blank browser page: Node 20 has no WebSocket.
export async function daemonControl(browser, endpoint) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const url = `${endpoint.Url}?token=${encodeURIComponent(endpoint.Token)}`;
  let id = 0;
  return {
    call: (method, params) =>
      page.evaluate(
        ({ url, id, method, params }) =>
          new Promise((resolve, reject) => {
            const socket = new WebSocket(url);
            socket.onopen = () => socket.send(JSON.stringify({ jsonrpc: '2.0', id, method, ...(params ? { params } : {}) }));
            socket.onmessage = (event) => {
              const message = JSON.parse(event.data);
              if (message.id !== id) return;
              socket.close();
              if (message.error) reject(new Error(message.error.message));
              else resolve(message.result);
            };
            socket.onerror = () => reject(new Error(`cannot reach the daemon for ${method}`));
          }),
        { url, id: ++id, method, params },
      ),
    close: () => context.close(),
  };
}

