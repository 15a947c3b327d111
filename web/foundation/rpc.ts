import type { DaemonMethods, DaemonNotifications } from './daemon';
import { errorCode, errorText, invokeHost, type EndpointDescriptor } from './host';
import { t } from './i18n';
import { answerOf, isResponse, PendingRequests, readFrame, socketAddress, type RpcResponse } from './jsonRpc';

export const CONNECT_TIMEOUT_MS = 3000;
export const CALL_TIMEOUT_MS = 30000;
export const RECONNECT_DELAYS_MS = [1000, 2000, 4000, 8000, 16000] as const;
export const CONNECTION_LOST_CODE = -32099;
// The largest message the daemon's contract ever needs is a list of pairings
// or monitors, a few KiB (the shell takes at most 1 MiB, too): a larger one
// is no answer of a sound daemon, and the connection it came on is closed
// and opened anew rather than the page keeping it.
export const MESSAGE_MAX_CHARS = 1 << 20;

interface PendingEntry {
  // Date.now() after which the call has taken too long.
  deadline: number;
  resolve: (response: RpcResponse) => void;
  reject: (error: Error) => void;
}

export type NotificationHandler = (params: unknown) => void;

// What became of the page's connection to the daemon: a new one is open
// (first, after a drop, or to a replaced daemon), an open one dropped, or an
// attempt to reach the daemon failed with the given text.
export type ConnectionChange = { state: 'open' } | { state: 'lost' } | { state: 'failed'; error: string; code?: string };
export type ConnectionListener = (change: ConnectionChange) => void;

// One JSON-RPC 2.0 connection to the host daemon per page. Nothing is opened
// until the first call; after a drop it reconnects by itself, asking the shell
// for the daemon (and its fresh endpoint and token) before every attempt.
// Views that show the daemon's state listen for connection changes: every
// new connection is a daemon that may know nothing of what they show.
export class DaemonRpcClient {
  ws: WebSocket | null = null;
  #connecting: Promise<void> | null = null;
  readonly pending = new PendingRequests<PendingEntry>();
  readonly subscribers = new Map<string, Set<NotificationHandler>>();
  reconnectAttempt = 0;
  reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  deadlineTimer: ReturnType<typeof setTimeout> | null = null;
  readonly #connectionListeners = new Set<ConnectionListener>();
  readonly #opened = new WeakSet<WebSocket>();
  // The shell's text after it failed to start the daemon. While set, nothing
  // the client does on its own asks the shell again: no page keeps starting a
  // daemon in the background that the shell could not bring up.
  #halted: string | null = null;
  // Counts resets: an attempt begun before one comes to nothing.
  #epoch = 0;

  get isOpen(): boolean {
    return this.ws !== null && this.ws.readyState === WebSocket.OPEN;
  }

  onConnectionChange(listener: ConnectionListener): () => void {
    this.#connectionListeners.add(listener);
    return () => this.#connectionListeners.delete(listener);
  }

  #announce(change: ConnectionChange): void {
    for (const listener of [...this.#connectionListeners]) {
      try {
        listener(change);
      } catch {
        // One failing view must not keep the others from hearing the news.
      }
    }
  }

  // The shell replaced the daemon: the current socket (if it still looks
  // open) leads to a dead process, so a page that was connected moves to the
  // new daemon at once instead of after the reconnection delay.
  // A client stopped by a failed start follows the new daemon too.
  renew(): void {
    if (this.ws === null && this.reconnectTimer === null && this.#halted === null) return;
    if (this.#connecting) return; // It asks the shell for the daemon anew.
    this.#halted = null;
    this.#cancelReconnect();
    this.reconnectAttempt = 0;
    this.#openNew().catch(() => this.scheduleReconnect());
  }

  // A person asked for the daemon: the next attempt may ask the shell again.
  resume(): void {
    this.#halted = null;
  }

  // Forgets the connection and everything in flight, as a page starting
  // afresh would have it; an attempt still under way comes to nothing.
  reset(): void {
    this.#epoch += 1;
    const socket = this.ws;
    if (socket) socket.onopen = socket.onerror = socket.onclose = socket.onmessage = null;
    this.ws = null;
    this.#connecting = null;
    this.#halted = null;
    this.#cancelReconnect();
    if (this.deadlineTimer !== null) clearTimeout(this.deadlineTimer);
    this.deadlineTimer = null;
    this.reconnectAttempt = 0;
    this.pending.clear();
  }

  ensureConnected(): Promise<void> {
    if (this.isOpen) return Promise.resolve();
    if (this.#connecting) return this.#connecting;
    if (this.#halted !== null) return Promise.reject(new Error(this.#halted));
    return this.#openNew();
  }

  #openNew(): Promise<void> {
    const epoch = this.#epoch;
    const attempt = this.#connect(epoch);
    this.#connecting = attempt;
    const settled = () => {
      if (this.#connecting === attempt) this.#connecting = null;
      return epoch === this.#epoch;
    };
    attempt.then(
      () => {
        if (settled()) this.#announce({ state: 'open' });
      },
      (error: unknown) => {
        if (settled()) this.#announce({ state: 'failed', error: errorText(error), code: errorCode(error) });
      },
    );
    return attempt;
  }

  async #connect(epoch: number): Promise<void> {
    let endpoint: EndpointDescriptor;
    try {
      endpoint = await invokeHost('start_daemon');
    } catch (error) {
      // The shell rejects with its text (and a code); callers of `call`
      // always get an error object whose message is that text.
      const text = errorText(error);
      if (epoch === this.#epoch) this.#halted = text;
      throw Object.assign(new Error(text), { code: errorCode(error) });
    }
    if (epoch !== this.#epoch) throw new Error(t('lib.rpc.disconnected'));
    const socket = new WebSocket(socketAddress(endpoint));
    this.#replaceSocket(socket);
    await new Promise<void>((resolve, reject) => {
      let decided = false;
      const decide = (outcome: () => void) => {
        if (decided) return;
        decided = true;
        clearTimeout(timer);
        outcome();
      };
      const timer = setTimeout(
        () => decide(() => reject(new Error(t('lib.rpc.connectTimeout')))),
        CONNECT_TIMEOUT_MS,
      );
      socket.onopen = () =>
        decide(() => {
          this.#opened.add(socket);
          this.reconnectAttempt = 0;
          this.#cancelReconnect();
          resolve();
        });
      socket.onerror = () => decide(() => reject(new Error(t('lib.rpc.connectError'))));
    });
  }

  // A socket whose opening timed out stays current until the next attempt.
  // Once replaced it is closed and deaf: whatever it still reports reaches
  // no handler, so it can neither deliver a notification twice nor fail a
  // newer connection's calls.
  #replaceSocket(socket: WebSocket): void {
    const previous = this.ws;
    this.ws = socket;
    if (previous) {
      previous.onopen = previous.onerror = previous.onmessage = previous.onclose = null;
      previous.close();
      // Calls still waiting were sent on the old socket (one that was
      // closing): their answers can no longer arrive.
      this.#failPending();
    }
    socket.onmessage = (event) =>
      event.data.length > MESSAGE_MAX_CHARS ? socket.close() : this.#handleMessage(event.data);
    socket.onclose = () => this.#handleClose(socket);
  }

  #handleMessage(data: unknown): void {
    const frame = readFrame(data);
    if (!frame) return;
    if (isResponse(frame)) this.pending.answer(frame);
    else this.dispatchNotification(frame);
  }

  #handleClose(socket: WebSocket): void {
    // Only a socket that had opened was a connection that is now lost; a
    // failed opening is reported by its attempt.
    this.#failPending();
    this.ws = null;
    const lost = this.#opened.has(socket);
    if (lost) {
      // A daemon that died is restarted by the shell as soon as it is asked
      // for, so the first attempt after a drop goes out at once; only when
      // it fails does the back-off below begin.
      this.#openNew().catch(() => this.scheduleReconnect());
    } else {
      this.scheduleReconnect();
    }
    if (lost) this.#announce({ state: 'lost' });
  }

  #failPending(): void {
    const lost: RpcResponse = {
      jsonrpc: '2.0',
      id: -1,
      error: { code: CONNECTION_LOST_CODE, message: t('lib.rpc.disconnected') },
    };
    const entries = [...this.pending.values()];
    this.pending.clear();
    for (const entry of entries) entry.resolve(lost);
  }

  // One timer watches the deadlines of all waiting calls: a timer set and
  // cleared for every call cost the page more than framing the call itself.
  // Every call gets the same time, so the oldest waiting call (the first in
  // `pending`) is the next to run out; the timer stays set after an answer
  // and, when it fires, moves on to the call then oldest, if any.
  #watchDeadlines(): void {
    if (this.deadlineTimer !== null) return;
    const oldest = this.pending.values().next();
    if (oldest.done) return;
    this.deadlineTimer = setTimeout(() => {
      this.deadlineTimer = null;
      const now = Date.now();
      for (const [id, entry] of this.pending) {
        if (entry.deadline > now) break;
        this.pending.delete(id);
        entry.reject(new Error(t('lib.rpc.callTimeout')));
      }
      this.#watchDeadlines();
    }, oldest.value.deadline - Date.now());
  }

  dispatchNotification(message: { method: string; params?: unknown }): void {
    const handlers = this.subscribers.get(message.method);
    if (!handlers) return;
    for (const handler of [...handlers]) {
      try {
        handler(message.params);
      } catch {
        // One failing view must not keep the others from hearing the news.
      }
    }
  }

  scheduleReconnect(): void {
    if (this.reconnectTimer !== null || this.#halted !== null) return;
    const delay = RECONNECT_DELAYS_MS[Math.min(this.reconnectAttempt, RECONNECT_DELAYS_MS.length - 1)];
    this.reconnectAttempt += 1;
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      this.ensureConnected().catch(() => this.scheduleReconnect());
    }, delay);
  }

  #cancelReconnect(): void {
    if (this.reconnectTimer === null) return;
    clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
  }

  async call(method: string, params?: object): Promise<unknown> {
    if (!this.isOpen) await this.ensureConnected();
    const socket = this.ws;
    if (!socket || socket.readyState !== WebSocket.OPEN) throw new Error(t('lib.rpc.disconnected'));
    const response = await new Promise<RpcResponse>((resolve, reject) => {
      // Parameters that cannot be serialised never reach the daemon: the
      // call fails with that error.
      this.pending.send(socket, method, params, { deadline: Date.now() + CALL_TIMEOUT_MS, resolve, reject });
      this.#watchDeadlines();
    });
    return answerOf(response);
  }

  subscribe(method: string, handler: NotificationHandler): () => void {
    let handlers = this.subscribers.get(method);
    if (!handlers) {
      handlers = new Set();
      this.subscribers.set(method, handlers);
    }
    handlers.add(handler);
    return () => {
      const current = this.subscribers.get(method);
      if (!current) return;
      current.delete(handler);
      if (current.size === 0) this.subscribers.delete(method);
    };
  }
}

// The page's single client, created when the page's script is evaluated.
export const rpcClient = new DaemonRpcClient();

type MethodParams<M extends keyof DaemonMethods> = DaemonMethods[M][0];

export function rpcCall<M extends keyof DaemonMethods>(
  method: M,
  ...params: MethodParams<M> extends undefined ? [] : [MethodParams<M>]
): Promise<DaemonMethods[M][1]> {
  return rpcClient.call(method, params[0]) as Promise<DaemonMethods[M][1]>;
}

export function rpcSubscribe<N extends keyof DaemonNotifications>(
  method: N,
  handler: (params: DaemonNotifications[N] | undefined) => void,
): () => void {
  return rpcClient.subscribe(method, handler as NotificationHandler);
}
