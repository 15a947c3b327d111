import { render } from '@testing-library/preact';
import type { VNode } from 'preact';
import { expect, vi } from 'vitest';
import { rpcClient } from '../foundation/rpc';

type Registration = [EventTarget, string, unknown, boolean];

const sameRegistration = (a: Registration, b: Registration) =>
  a[0] === b[0] && a[1] === b[1] && a[2] === b[2] && a[3] === b[3];

const captureFlag = (options: unknown) =>
  typeof options === 'boolean' ? options : Boolean((options as AddEventListenerOptions | undefined)?.capture);

// Mounts a view, unmounts it and mounts it again, as a strict-mode render
// does, and checks after each unmount that every window and document
// listener, timer and daemon subscription it took is given back. Run it
// with fake timers.
export function expectReleasedOnUnmount(ui: () => VNode): void {
  const live: Registration[] = [];
  const targets = [window, document];
  const restore = targets.flatMap((target) => {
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
  try {
    const timers = vi.getTimerCount();
    const subscriptions = rpcClient.subscribers.size;
    for (let round = 0; round < 2; round += 1) {
      render(ui()).unmount();
      expect(live, 'listeners left behind').toEqual([]);
      expect(vi.getTimerCount(), 'timers left behind').toBe(timers);
      expect(rpcClient.subscribers.size, 'daemon subscriptions left behind').toBe(subscriptions);
    }
  } finally {
    for (const spy of restore) spy.mockRestore();
  }
}
