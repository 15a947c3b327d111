import { useEffect } from 'preact/hooks';

// Where the web view's own context menu stays useful: editing text, and
// elements that opt in explicitly.
const MENU_ALLOWED = 'input, textarea, [contenteditable="true"], [data-allow-context-menu]';

function allowsMenu(target: EventTarget | null): boolean {
  const element = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  return element?.closest(MENU_ALLOWED) != null;
}

function blockContextMenu(event: Event): void {
  if (allowsMenu(event.target)) return;
  event.preventDefault();
  event.stopPropagation();
}

// The main window should feel like an application, not a web page: no
// browser context menu and no stray text selection while it is mounted.
export function useContextMenuGuard(): void {
  useEffect(() => {
    const root = document.documentElement;
    window.addEventListener('contextmenu', blockContextMenu, true);
    root.setAttribute('data-qualmor-locked', 'true');
    return () => {
      window.removeEventListener('contextmenu', blockContextMenu, true);
      root.removeAttribute('data-qualmor-locked');
    };
  }, []);
}

export function ContextMenuGuard(): null {
  useContextMenuGuard();
  return null;
}
