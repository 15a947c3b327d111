// Passes on what arrives in batches: the first item after a calm moment at
// once, what follows at most every `ms`, so a flood of news costs a few
// renders a second instead of one per item.
export function batcher<T>(deliver: (items: T[]) => void, ms: number) {
  let pending: T[] = [];
  let timer: ReturnType<typeof setTimeout> | undefined;
  const flush = () => {
    timer = undefined;
    if (!pending.length) return;
    timer = setTimeout(flush, ms);
    deliver(pending.splice(0));
  };
  return {
    push(item: T): void {
      pending.push(item);
      if (!timer) flush();
    },
    cancel(): void {
      clearTimeout(timer);
      timer = undefined;
      pending = [];
    },
  };
}
