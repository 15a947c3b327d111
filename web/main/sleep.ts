// A pause that a view can call off when it unmounts: an aborted pause never
// resolves, so the sequence waiting on it simply goes no further, and its
// timer is given back.
export function sleep(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal.aborted) return;
    const timer = setTimeout(resolve, ms);
    signal.addEventListener('abort', () => clearTimeout(timer), { once: true });
  });
}
