import type { EndpointDescriptor } from './host';

// The JSON-RPC 2.0 framing the page speaks with the daemon, shared by the
// page's client and the developer panel's own socket: the address, request
// ids and frames, what an incoming frame is, and what an answer means.

export interface RpcError {
  code?: number;
  message?: string;
}

export interface RpcResponse {
  jsonrpc?: string;
  id: unknown;
  result?: unknown;
  error?: RpcError;
}

export interface RpcNotification {
  method: string;
  params?: unknown;
}

// The daemon's address with its token, which may hold any character.
export const socketAddress = (endpoint: EndpointDescriptor): string =>
  `${endpoint.Url}?token=${encodeURIComponent(endpoint.Token)}`;

// Requests sent and not yet answered, by id. Ids count from 1 for the life
// of the table, so an answer that comes too late never meets a newer request.
export class PendingRequests<Entry extends { resolve: (response: RpcResponse) => void }> extends Map<number, Entry> {
  nextId = 1;

  // Registers `entry` under the next id and sends the request, without a
  // `params` member when there are none. A request that cannot be sent (its
  // parameters do not serialise, the socket refuses) is not kept, and throws.
  send(socket: WebSocket, method: string, params: object | undefined, entry: Entry): void {
    const id = this.nextId++;
    const frame = params === undefined ? { jsonrpc: '2.0', id, method } : { jsonrpc: '2.0', id, method, params };
    this.set(id, entry);
    try {
      socket.send(JSON.stringify(frame));
    } catch (error) {
      this.delete(id);
      throw error;
    }
  }

  // Hands a response to the request it answers; one that answers nothing
  // waiting (too late, or never asked) is dropped.
  answer(response: RpcResponse): void {
    const entry = this.get(response.id as number);
    if (!entry) return;
    this.delete(response.id as number);
    entry.resolve(response);
  }
}

// An incoming frame worth reading: a response is any object with an `id`
// (a null one too), a notification one without an `id` but with a method
// name. Anything else, and text that is not JSON, is nothing.
export function readFrame(data: unknown): RpcResponse | RpcNotification | undefined {
  let message: unknown;
  try {
    message = JSON.parse(String(data));
  } catch {
    return undefined;
  }
  if (typeof message !== 'object' || message === null) return undefined;
  if ('id' in message || typeof (message as { method?: unknown }).method === 'string') return message as RpcResponse | RpcNotification;
  return undefined;
}

export const isResponse = (frame: RpcResponse | RpcNotification): frame is RpcResponse => 'id' in frame;

// The result an answer carries, or its error thrown with the text `describe`
// makes of it: by default the daemon's own message.
export function answerOf(response: RpcResponse, describe: (error: RpcError) => string | undefined = (error) => error.message): unknown {
  if (response.error) throw new Error(describe(response.error));
  return response.result;
}
