// A page with nothing but the daemon RPC client, so browser tests can drive
// the same client code that the views use.
import { rpcClient } from '../../foundation/rpc';

const received: { method: string; params: unknown }[] = [];

Object.assign(window, {
  __rpc: {
    call: (method: string, params?: object) => rpcClient.call(method, params),
    listen(method: string) {
      rpcClient.subscribe(method, (params) => received.push({ method, params }));
    },
    received,
    reconnectAttempt: () => rpcClient.reconnectAttempt,
    pendingCount: () => rpcClient.pending.size,
    open: () => rpcClient.ws?.readyState === WebSocket.OPEN,
  },
});
