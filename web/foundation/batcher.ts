// Passes on what arrives in batches: the first item after a calm moment at
// once, what follows at most every `ms`, so a flood of news costs a few
// renders a second instead of one per item.
export function batcher<T>(deliver: (items: T[]) => void, ms: number) {
  let pending: T[] = [];
  let timer: ReturnType<typeof setTimeout> | null = null;
  const flush = () => {
    if (pending.length === 0) {
      timer = null;
      return;
    }
    const items = pending;
    pending = [];
    timer = setTimeout(flush, ms);
    deliver(items);
  };
  return {
    push(item: T): void {
      pending.push(item);
      if (timer === null) flush();
    },
    cancel(): void {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      pending = [];
    },
  };
}
