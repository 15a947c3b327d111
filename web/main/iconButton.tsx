import type { ComponentChildren } from 'preact';

interface IconButtonProps {
  title: string;
  onClick: () => void;
  children: ComponentChildren;
}

// A square, borderless button whose tooltip is also its accessible name, so
// an icon alone never leaves a screen reader without words.
export function IconButton({ title, onClick, children }: IconButtonProps) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      onClick={onClick}
      class="flex size-7 shrink-0 cursor-pointer items-center justify-center rounded-md text-fg-muted transition-colors hover:bg-surface-3 hover:text-fg"
    >
      {children}
    </button>
  );
}
