// The clipboard API exists only in secure contexts; without it a copy fails
// like any refused write, and callers ignore both alike.
export function copyText(text: string): Promise<void> {
  const clipboard = globalThis.navigator?.clipboard;
  return clipboard ? clipboard.writeText(text) : Promise.reject(new Error('no clipboard'));
}
