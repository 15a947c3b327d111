import { CircleAlert, CircleCheck, Info, TriangleAlert, X, type LucideIcon } from 'lucide-preact';
import { useTranslation } from '../foundation/i18n';
import { toastStore, type Toast, type ToastType } from '../foundation/toastStore';
import { useStore } from '../foundation/useStore';

const LOOKS: Record<ToastType, { icon: LucideIcon; border: string; text: string }> = {
  success: { icon: CircleCheck, border: 'border-l-success', text: 'text-success' },
  error: { icon: CircleAlert, border: 'border-l-danger', text: 'text-danger' },
  warning: { icon: TriangleAlert, border: 'border-l-warning', text: 'text-warning' },
  info: { icon: Info, border: 'border-l-info', text: 'text-info' },
};

function ToastItem({ toast, closeLabel }: { toast: Toast; closeLabel: string }) {
  const look = LOOKS[toast.type];
  const Icon = look.icon;
  return (
    <div
      role="status"
      aria-live={toast.type === 'error' ? 'assertive' : 'polite'}
      data-toast-type={toast.type}
      data-toast-id={toast.id}
      class={`pointer-events-auto flex min-w-[300px] max-w-[400px] items-start gap-sm rounded-md border border-border-default border-l-4 ${look.border} bg-surface p-md shadow-lg animate-[toast-slide-in_0.3s_ease-out]`}
    >
      <Icon size={20} class={`shrink-0 ${look.text}`} />
      <div class="qualmor-selectable flex-1 break-words">
        {toast.title && <div class="text-sm font-semibold">{toast.title}</div>}
        <div class="text-sm text-fg-muted">{toast.message}</div>
      </div>
      <button
        type="button"
        aria-label={closeLabel}
        title={closeLabel}
        class="flex size-6 shrink-0 cursor-pointer items-center justify-center rounded text-fg-muted hover:bg-surface-3"
        onClick={() => toastStore.remove(toast.id)}
      >
        <X size={16} />
      </button>
    </div>
  );
}

// Oldest at the bottom; only the toasts themselves catch the pointer.
export function ToastContainer() {
  const toasts = useStore(toastStore);
  const { t } = useTranslation();
  return (
    <div
      data-testid="toast-container"
      class="pointer-events-none fixed right-6 bottom-6 z-[2000] flex flex-col-reverse gap-sm"
    >
      {toasts.map((toast) => (
        <ToastItem key={toast.id} toast={toast} closeLabel={t('common.close')} />
      ))}
    </div>
  );
}
