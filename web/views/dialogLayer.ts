import { useLayoutEffect, useRef } from 'preact/hooks';

// Open dialogs stack above the page (and below the toasts) in the order they
// opened: the last one is drawn on top and is the only one Escape closes.
const BASE_Z_INDEX = 1000;
const layers: { escape: () => void }[] = [];

function onKeyDown(event: KeyboardEvent): void {
  if (event.key === 'Escape') layers.at(-1)?.escape();
}

// Makes the element behind the returned ref a dialog layer while `open`.
// The latest `onEscape` is used, so a parent re-rendering with a new
// closure does not move the dialog in the stack. The stack changes with the
// render itself, not a frame later: an Escape right after a dialog closed
// goes to the one below, and a new dialog never shows at the wrong depth.
export function useDialogLayer<T extends HTMLElement>(open: boolean, onEscape: () => void) {
  const element = useRef<T>(null);
  const latest = useRef(onEscape);
  latest.current = onEscape;
  useLayoutEffect(() => {
    if (!open) return;
    const layer = { escape: () => latest.current() };
    if (layers.length === 0) window.addEventListener('keydown', onKeyDown);
    layers.push(layer);
    if (element.current) element.current.style.zIndex = String(BASE_Z_INDEX + layers.length);
    return () => {
      layers.splice(layers.indexOf(layer), 1);
      if (layers.length === 0) window.removeEventListener('keydown', onKeyDown);
    };
  }, [open]);
  return element;
}
