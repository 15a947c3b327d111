import type { HostBridge, HostEvent } from '../foundation/host';

type Handler = (args: Record<string, unknown>) => unknown;

// A stand-in for the shell's bridge: commands answer from `handlers`, every
// invocation is recorded, and `emit` delivers a host event to listeners.
export function installFakeHost(handlers: Record<string, Handler> = {}) {
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const listeners = new Map<string, Set<(event: HostEvent) => void>>();
  const bridge: HostBridge = {
    async invoke(command, args) {
      calls.push({ command, args: args as Record<string, unknown> });
      const handler = handlers[command];
      if (!handler) throw `unknown command: ${command}`;
      return handler(args as Record<string, unknown>);
    },
    async listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(handler);
      return () => set.delete(handler);
    },
  };
  window.__qualmorHost = bridge;
  return {
    calls,
    handlers,
    count: (command: string) => calls.filter((call) => call.command === command).length,
    listening: () => [...listeners.values()].reduce((sum, set) => sum + set.size, 0),
    emit(event: string, payload: unknown) {
      for (const handler of listeners.get(event) ?? []) handler({ event, payload });
    },
  };
}

// A failure with a code as the shell's bridge rejects with it: the text,
// carrying the code.
export const hostFailure = (text: string, code: string) => Object.assign(new String(text), { code });
