import { Listeners } from '../foundation/useStore';

export type ToastType = 'success' | 'error' | 'warning' | 'info';

export interface Toast {
  id: string;
  type: ToastType;
  message: string;
  title?: string;
  duration: number;
  timestamp: number;
}

export const MAX_TOASTS = 5;

export const DEFAULT_DURATIONS: Record<ToastType, number> = {
  success: 5000,
  error: 10000,
  warning: 7000,
  info: 5000,
};

// Transient notifications of one page. A duration of 0 or less keeps a toast
// until it is dismissed.
export class ToastStore extends Listeners {
  #toasts: readonly Toast[] = [];
  readonly #timers = new Map<string, ReturnType<typeof setTimeout>>();
  #counter = 1;

  show(type: ToastType, message: string, title?: string, duration?: number): string {
    const id = `toast-${this.#counter++}`;
    const toast: Toast = {
      id,
      type,
      message,
      ...(title === undefined ? {} : { title }),
      duration: duration ?? DEFAULT_DURATIONS[type],
      timestamp: Date.now(),
    };
    let kept = this.#toasts;
    if (kept.length >= MAX_TOASTS) {
      const dropped = kept.slice(0, kept.length - MAX_TOASTS + 1);
      for (const old of dropped) this.clearTimer(old.id);
      kept = kept.slice(dropped.length);
    }
    this.#toasts = [...kept, toast];
    if (toast.duration > 0) {
      this.#timers.set(id, setTimeout(() => this.remove(id), toast.duration));
    }
    this.notify();
    return id;
  }

  success(message: string, title?: string, duration?: number): string {
    return this.show('success', message, title, duration);
  }

  error(message: string, title?: string, duration?: number): string {
    return this.show('error', message, title, duration);
  }

  warning(message: string, title?: string, duration?: number): string {
    return this.show('warning', message, title, duration);
  }

  info(message: string, title?: string, duration?: number): string {
    return this.show('info', message, title, duration);
  }

  remove(id: string): void {
    this.clearTimer(id);
    const kept = this.#toasts.filter((toast) => toast.id !== id);
    if (kept.length === this.#toasts.length) return;
    this.#toasts = kept;
    this.notify();
  }

  clear(): void {
    for (const id of [...this.#timers.keys()]) this.clearTimer(id);
    this.#toasts = [];
    this.notify();
  }

  getSnapshot = (): readonly Toast[] => this.#toasts;

  clearTimer(id: string): void {
    const timer = this.#timers.get(id);
    if (timer === undefined) return;
    clearTimeout(timer);
    this.#timers.delete(id);
  }
}

declare global {
  interface Window {
    __qualmorToast?: ToastStore;
  }
}

// One store per page, reachable from outside the view tree as
// `window.__qualmorToast`.
export const toastStore = new ToastStore();
window.__qualmorToast = toastStore;
