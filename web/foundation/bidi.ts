// Text from another process (the daemon) set into a sentence of ours keeps
// its direction to itself: it is wrapped in a first-strong isolate, so a
// monitor named with a right-to-left override cannot turn the size written
// after it around. Closing marks the text has no opener for are dropped and
// openers it leaves open are closed, so nothing in it reaches past its end.
// Elements that hold such text alone are <bdi> (or carry dir="auto") instead.
const OPENERS = new Set(['\u2066', '\u2067', '\u2068']);
const CLOSER = '\u2069';

export function isolate(text: string): string {
  let open = 0;
  let inner = '';
  for (const ch of text) {
    if (OPENERS.has(ch)) open += 1;
    else if (ch === CLOSER) {
      if (open === 0) continue;
      open -= 1;
    }
    inner += ch;
  }
  return `\u2068${inner}${CLOSER.repeat(open)}${CLOSER}`;
}
