// Text from another process (the daemon) set into a sentence of ours keeps
// its direction to itself: it is wrapped in a first-strong isolate, so a
// monitor named with a right-to-left override cannot turn the size written
// after it around. Isolate marks of its own are dropped, so none can close
// the wrapper early; the closing mark also ends any override inside.
// Elements that hold such text alone are <bdi> (or carry dir="auto") instead.
export const isolate = (text: string) => `\u2068${text.replace(/[\u2066-\u2069]/g, '')}\u2069`;
