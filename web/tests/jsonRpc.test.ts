import { describe, expect, it } from 'vitest';
import { answerOf, isResponse, PendingRequests, readFrame, type RpcResponse } from '../foundation/jsonRpc';

describe('JSON-RPC framing', () => {
  it.each([
    ['{"jsonrpc":"2.0","id":7,"result":1}', 'response'],
    ['{"id":null,"error":{"code":-32700,"message":"Parse error"}}', 'response'],
    ['{"jsonrpc":"2.0","method":"session.refreshed","params":{"pin":"1"}}', 'notification'],
    ['{"method":"host.primary_promoted"}', 'notification'],
    ['{"method":7}', 'nothing'],
    ['{"result":1}', 'nothing'],
    ['[{"id":1}]', 'nothing'],
    ['null', 'nothing'],
    ['42', 'nothing'],
    ['{"id":', 'nothing'],
  ])('reads %s as %s', (text, kind) => {
    const frame = readFrame(text);
    expect(frame === undefined ? 'nothing' : isResponse(frame) ? 'response' : 'notification').toBe(kind);
  });

  it('keeps counting ids past a request that could not be sent, and answers each request once', () => {
    const sent: string[] = [];
    const socket = { send: (text: string) => void sent.push(text) } as unknown as WebSocket;
    const answers: RpcResponse[] = [];
    const requests = new PendingRequests<{ resolve: (response: RpcResponse) => void }>();
    const resolve = (response: RpcResponse) => void answers.push(response);

    requests.send(socket, 'ping', undefined, { resolve });
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(() => requests.send(socket, 'settings.set', cyclic, { resolve })).toThrow();
    requests.send(socket, 'settings.get', {}, { resolve });
    expect(sent.map((text) => JSON.parse(text))).toEqual([
      { jsonrpc: '2.0', id: 1, method: 'ping' },
      { jsonrpc: '2.0', id: 3, method: 'settings.get', params: {} },
    ]);
    expect([...requests.keys()]).toEqual([1, 3]);

    for (const id of [3, 2, 3]) requests.answer({ id, result: id });
    expect(answers).toEqual([{ id: 3, result: 3 }]);
    expect([...requests.keys()]).toEqual([1]);
  });

  it('gives the result, or the error in the words asked for', () => {
    const failed = { id: 1, error: { code: -32601, message: 'Method not found' } };
    expect(answerOf({ id: 1, result: { role: 'host' } })).toEqual({ role: 'host' });
    expect(answerOf({ id: 1 })).toBeUndefined();
    expect(() => answerOf(failed)).toThrow(/^Method not found$/);
    expect(() => answerOf(failed, (error) => `${error.code}: ${error.message}`)).toThrow(/^-32601: Method not found$/);
  });
});
