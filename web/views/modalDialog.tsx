import { X } from 'lucide-preact';
import type { ComponentChildren } from 'preact';
import { useTranslation } from '../foundation/i18n';
import { useDialogLayer } from './dialogLayer';

export interface ModalDialogProps {
  open: boolean;
  onClose: () => void;
  children: ComponentChildren;
  maxWidthClass?: string;
  // Id of the heading that names the dialog for assistive technology.
  labelledBy?: string;
}

// The main window's modal: a dimmed, blurred backdrop that closes on a press
// directly on it (not on the panel) and on Escape. It words its own close
// button, so the label follows a change of language.
export function ModalDialog({ open, onClose, children, maxWidthClass = 'max-w-[560px]', labelledBy }: ModalDialogProps) {
  const { t } = useTranslation();
  const layer = useDialogLayer<HTMLDivElement>(open, onClose);
  if (!open) return null;
  const closeLabel = t('common.close');
  return (
    <div
      ref={layer}
      class="fixed inset-0 z-[1000] flex items-center justify-center bg-black/40 p-lg backdrop-blur-sm"
      onMouseDown={(event) => event.target === event.currentTarget && onClose()}
    >
      <div role="dialog" aria-modal="true" aria-labelledby={labelledBy} class={`relative w-full ${maxWidthClass} max-h-[90vh] overflow-y-auto rounded-lg border border-border-default bg-surface shadow-2xl`}>
        <button
          type="button"
          aria-label={closeLabel}
          title={closeLabel}
          onClick={onClose}
          class="absolute top-sm right-sm z-10 flex size-7 items-center justify-center rounded-md text-fg-muted transition-colors hover:bg-surface-3 hover:text-fg"
        >
          <X size={16} />
        </button>
        {children}
      </div>
    </div>
  );
}

// The two button looks shared by the dialogs and panels. Text on the brand
// colour takes the surface colour, which stays legible on the dark theme's
// lighter brand.
export const buttonLook = (primary: boolean) =>
  primary
    ? 'bg-brand text-surface hover:bg-brand-strong active:bg-brand-pressed'
    : 'border border-border-default bg-surface-3 text-fg hover:bg-secondary-soft';

export function DialogButton({ primary = false, onClick, children }: { primary?: boolean; onClick: () => void; children: ComponentChildren }) {
  return (
    <button type="button" onClick={onClick} class={`rounded-md px-lg py-sm text-base font-medium transition-colors ${buttonLook(primary)}`}>
      {children}
    </button>
  );
}

export function SectionCard({ children }: { children: ComponentChildren }) {
  return <div class="rounded-md border border-border-default bg-surface-raised p-md">{children}</div>;
}
