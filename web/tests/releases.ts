import { render } from '@testing-library/preact';
import type { VNode } from 'preact';
import { expect, vi } from 'vitest';
import { rpcClient } from '../foundation/rpc';
import { advance } from './fakeDaemon';

type Registration = [EventTarget, string, unknown, boolean];

const sameRegistration = (a: Registration, b: Registration) =>
  a[0] === b[0] && a[1] === b[1] && a[2] === b[2] && a[3] === b[3];

const captureFlag = (options: unknown) =>
  typeof options === 'boolean' ? options : Boolean((options as AddEventListenerOptions | undefined)?.capture);

const daemonSubscriptions = () => [...rpcClient.subscribers.values()].reduce((sum, set) => sum + set.size, 0);

// What a view can take and must give back: window and document listeners,
// timers, daemon subscriptions and, given a fake host, host-event listeners.
function trackResources(host?: { listening: () => number }) {
  const live: Registration[] = [];
  const targets = [window, document];
  const spies = targets.flatMap((target) => {
    const addListener = target.addEventListener.bind(target);
    const removeListener = target.removeEventListener.bind(target);
    const add = vi.spyOn(target, 'addEventListener').mockImplementation((type: string, listener: EventListenerOrEventListenerObject, options?: boolean | AddEventListenerOptions) => {
      live.push([target, type, listener, captureFlag(options)]);
      addListener(type, listener, options);
    });
    const remove = vi.spyOn(target, 'removeEventListener').mockImplementation((type: string, listener: EventListenerOrEventListenerObject, options?: boolean | AddEventListenerOptions) => {
      const gone: Registration = [target, type, listener, captureFlag(options)];
      const index = live.findIndex((entry) => sameRegistration(entry, gone));
      if (index >= 0) live.splice(index, 1);
      removeListener(type, listener, options);
    });
    return [add, remove];
  });
  const count = () => ({
    listeners: live.length,
    timers: vi.getTimerCount(),
    subscriptions: daemonSubscriptions(),
    hostListeners: host?.listening() ?? 0,
  });
  const before = count();
  return {
    taken: () => {
      const now = count();
      return Object.fromEntries(Object.entries(now).map(([kind, n]) => [kind, n - before[kind as keyof typeof before]]));
    },
    expectReleased() {
      const now = count();
      expect(live, 'listeners left behind').toEqual([]);
      expect(now.timers, 'timers left behind').toBe(before.timers);
      expect(now.subscriptions, 'daemon subscriptions left behind').toBe(before.subscriptions);
      expect(now.hostListeners, 'host-event listeners left behind').toBe(before.hostListeners);
    },
    restore: () => spies.forEach((spy) => spy.mockRestore()),
  };
}

// Mounts a view, unmounts it and mounts it again, as a strict-mode render
// does, and checks after each unmount that every window and document
// listener, timer and daemon subscription it took is given back. Run it
// with fake timers.
export function expectReleasedOnUnmount(ui: () => VNode): void {
  const resources = trackResources();
  try {
    for (let round = 0; round < 2; round += 1) {
      render(ui()).unmount();
      resources.expectReleased();
    }
  } finally {
    resources.restore();
  }
}

// Mounts a view, lets `busy` bring it to the state under test (its answers
// in, its timers running), checks that `busy` took what `taken` names, then
// unmounts and checks that everything, host-event listeners included, is
// given back. Run it with fake timers.
export async function expectReleasedWhenBusy(
  ui: () => VNode,
  busy: () => Promise<void>,
  taken: Partial<Record<'listeners' | 'timers' | 'subscriptions' | 'hostListeners', number>>,
  host?: { listening: () => number },
): Promise<void> {
  const resources = trackResources(host);
  try {
    const view = render(ui());
    await busy();
    const now = resources.taken();
    for (const [kind, least] of Object.entries(taken)) expect(now[kind], `${kind} taken`).toBeGreaterThanOrEqual(least);
    view.unmount();
    await advance(0);
    resources.expectReleased();
  } finally {
    resources.restore();
  }
}
