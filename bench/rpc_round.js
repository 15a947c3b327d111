// Runs in the main window's page after the bundle of the web UI's RPC module,
// which defines `bench` with its `rpcCall`. Times ROUND_TRIPS sequential
// pings through rpcCall and as many raw WebSocket round trips of the same
// request to the same daemon, ROUNDS times, alternating which goes first;
// answers the milliseconds of each batch.
const { rpcCall } = bench;
const endpoint = await window.__qualmorHost.invoke('start_daemon', {});
const socket = new WebSocket(`${endpoint.Url}?token=${encodeURIComponent(endpoint.Token)}`);
await new Promise((resolve, reject) => {
  socket.onopen = resolve;
  socket.onerror = () => reject(new Error('the raw WebSocket did not open'));
});
let waiting = null;
socket.onmessage = (event) => {
  // The daemon may send notifications between the answers.
  const message = JSON.parse(event.data);
  if (waiting && message.id === waiting.id) {
    const { resolve } = waiting;
    waiting = null;
    resolve(message);
  }
};
let rawId = 0;
const raw = () =>
  new Promise((resolve) => {
    rawId += 1;
    waiting = { id: rawId, resolve };
    socket.send(JSON.stringify({ jsonrpc: '2.0', id: rawId, method: 'ping' }));
  });
const batches = {
  rpc: async () => { for (let i = 0; i < ROUND_TRIPS; i++) await rpcCall('ping'); },
  raw: async () => { for (let i = 0; i < ROUND_TRIPS; i++) await raw(); },
};
// Connects the client and warms up both paths.
await rpcCall('ping');
await raw();
const times = { rpc: [], raw: [] };
for (let round = 0; round < ROUNDS; round++) {
  const order = round % 2 ? ['raw', 'rpc'] : ['rpc', 'raw'];
  for (const kind of order) {
    const start = performance.now();
    await batches[kind]();
    times[kind].push(performance.now() - start);
  }
}
socket.close();
return times;
