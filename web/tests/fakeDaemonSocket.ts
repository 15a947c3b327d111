import { vi } from 'vitest';
import { rpcClient } from '../foundation/rpc';
import { installFakeHost } from './fakeHost';
import { FakeWebSocket } from './fakeWebSocket';

type Answer = (params: unknown) => unknown;

// A daemon behind the page's real RPC client: sockets open at once, each
// request is answered from `answers` (a thrown value becomes an RPC error
// carrying its text; a method without an answer stays unanswered), and
// `notify` sends a notification on every open socket, as the daemon does:
// a page without an open connection hears nothing. Host commands answer
// from `commands`.
export function installFakeDaemon(answers: Record<string, Answer> = {}, commands: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  resetRpcClient();
  const requests: { method: string; params: unknown }[] = [];
  class AutoSocket extends FakeWebSocket {
    constructor(url: string) {
      super(url);
      queueMicrotask(() => this.open());
    }
    override send(data: string): void {
      super.send(data);
      const { id, method, params } = JSON.parse(data);
      requests.push({ method, params });
      const answer = answers[method];
      if (!answer) return;
      queueMicrotask(async () => {
        try {
          this.receive({ jsonrpc: '2.0', id, result: (await answer(params)) ?? null });
        } catch (error) {
          this.receive({ jsonrpc: '2.0', id, error: { code: -32000, message: String(error) } });
        }
      });
    }
  }
  FakeWebSocket.instances = [];
  vi.stubGlobal('WebSocket', AutoSocket);
  const endpoint = () => ({ Role: 'host', Url: 'ws://127.0.0.1:1/rpc', Token: 't', ProcessId: 1, SchemaVersion: '1' });
  const host = installFakeHost({
    start_daemon: endpoint,
    restart_daemon_in_place: endpoint,
    'plugin:app|version': () => '1.2.3',
    ...commands,
  });
  return {
    host,
    requests,
    called: (method: string) => requests.filter((request) => request.method === method).length,
    notify: (method: string, params?: unknown) => {
      for (const socket of FakeWebSocket.instances) {
        if (socket.readyState === FakeWebSocket.OPEN) socket.receive({ jsonrpc: '2.0', method, params });
      }
    },
  };
}

// The page's client outlives a test; start each one without a connection.
export function resetRpcClient(): void {
  rpcClient.reset();
}
