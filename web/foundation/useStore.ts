import { useEffect, useReducer } from 'preact/hooks';

export interface ExternalStore<T> {
  subscribe(listener: () => void): () => void;
  getSnapshot(): T;
}

// Renders with the store's current snapshot and again after every change.
export function useStore<T>(store: ExternalStore<T>): T {
  const snapshot = store.getSnapshot();
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    const unsubscribe = store.subscribe(() => rerender(0));
    // A change between render and subscription would otherwise be missed.
    if (store.getSnapshot() !== snapshot) rerender(0);
    return unsubscribe;
  }, [store]);
  return snapshot;
}

// The subscriber list of a store: subscribe returns the unsubscribe function,
// notify calls every listener subscribed at that moment.
export class Listeners {
  readonly #set = new Set<() => void>();

  subscribe = (listener: () => void): (() => void) => {
    this.#set.add(listener);
    return () => {
      this.#set.delete(listener);
    };
  };

  notify(): void {
    for (const listener of [...this.#set]) listener();
  }
}
