import { act } from '@testing-library/preact';
import { vi } from 'vitest';
import { rpcClient } from '../foundation/rpc';

type Answer = (params: unknown) => unknown;

export interface Deferred<T = unknown> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (error: unknown) => void;
}

export function deferred<T = unknown>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// The page's RPC client with its socket replaced by answers from the test:
// each method answers from `answers` (a value, or a function of the params
// that may return a promise or throw); unknown methods fail as the daemon
// would. Notifications go through the client's real dispatch.
export function fakeDaemon(answers: Record<string, unknown> = {}) {
  const calls: { method: string; params: unknown }[] = [];
  vi.spyOn(rpcClient, 'call').mockImplementation(async (method: string, params?: object) => {
    calls.push({ method, params });
    if (!(method in answers)) throw new Error(`Method not found: ${method}`);
    const answer = answers[method];
    return typeof answer === 'function' ? (answer as Answer)(params) : answer;
  });
  return {
    answers,
    calls,
    methods: () => calls.map((call) => call.method),
    count: (method: string) => calls.filter((call) => call.method === method).length,
    notify: (method: string, params?: unknown) => rpcClient.dispatchNotification({ method, params }),
  };
}

// Moves the fake clock and lets the view render what followed.
export async function advance(ms: number): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}
