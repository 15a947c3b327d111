import { LoaderCircle, RefreshCw } from 'lucide-preact';

// The large brand button that asks for something again; while busy it is
// disabled and spins. The label takes the surface colour: white on the light
// theme's deep blue, near-black on the dark theme's pale one.
export function RetryButton({ busy, label, onClick }: { busy: boolean; label: string; onClick: () => void }) {
  return (
    <button
      type="button"
      disabled={busy}
      onClick={onClick}
      class="flex h-11 cursor-pointer items-center gap-sm rounded-md bg-brand px-lg text-base font-medium text-surface hover:bg-brand-strong active:bg-brand-pressed disabled:cursor-default disabled:opacity-60"
    >
      {busy ? <LoaderCircle size={16} class="animate-spin" /> : <RefreshCw size={16} />}
      {label}
    </button>
  );
}
