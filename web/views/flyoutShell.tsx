import { X, type LucideIcon } from 'lucide-preact';
import type { ComponentChildren } from 'preact';
import { useTranslation } from '../foundation/i18n';
import { useDialogLayer } from './dialogLayer';

export const FLYOUT_CARD =
  'w-full max-w-[700px] mx-md max-h-[90vh] overflow-y-auto rounded-lg border border-border-default bg-surface-2 shadow-2xl';

interface FlyoutShellProps {
  open: boolean;
  onClose: () => void;
  ariaLabel: string;
  cardClass?: string;
  children: ComponentChildren;
}

// The dialog layer of the main window's own dialogs: settings, application
// information and updates. A press on the layer itself or Escape closes; a
// text selection dragged out of the card onto the layer does not.
export function FlyoutShell({ open, onClose, ariaLabel, cardClass = FLYOUT_CARD, children }: FlyoutShellProps) {
  const layer = useDialogLayer<HTMLDivElement>(open, onClose);
  if (!open) return null;
  return (
    <div
      ref={layer}
      role="dialog"
      aria-modal="true"
      aria-label={ariaLabel}
      class="fixed inset-0 z-[1000] flex items-center justify-center bg-overlay"
      onMouseDown={(event) => event.target === event.currentTarget && onClose()}
    >
      <div class={cardClass}>{children}</div>
    </div>
  );
}

interface FlyoutHeadProps {
  icon: LucideIcon;
  title: string;
  subtitle?: string;
  onClose: () => void;
  closable?: boolean;
  iconClass?: string;
  spacing?: string;
}

// Icon and title, an optional subtitle, and the square close button.
export function FlyoutHead({ icon: Icon, title, subtitle, onClose, closable = true, iconClass = '', spacing = 'mb-lg' }: FlyoutHeadProps) {
  const { t } = useTranslation();
  return (
    <div class={`${spacing} flex items-start justify-between gap-md`}>
      <div>
        <div class="flex items-center gap-sm">
          <Icon size={24} class={iconClass} />
          <h2 class="text-2xl font-bold">{title}</h2>
        </div>
        {subtitle && <p class="mt-xs text-sm text-fg-muted">{subtitle}</p>}
      </div>
      {closable && (
        <button
          type="button"
          aria-label={t('common.close')}
          onClick={onClose}
          class="flex size-9 shrink-0 items-center justify-center rounded-md border border-border-default text-fg-muted hover:bg-surface-3"
        >
          <X size={16} />
        </button>
      )}
    </div>
  );
}
