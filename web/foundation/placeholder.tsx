import { ToastContainer } from '../main/toastContainer';
import { ContextMenuGuard } from './contextMenuGuard';

// Stand-in content for each window kind until its real view exists. The main
// window's stand-in already guards the context menu and draws the toasts, as
// the real one will.
export function PlaceholderView({ kind, main = false }: { kind: string; main?: boolean }) {
  return (
    <div data-testid={`view-${kind}`} class="flex h-full items-center justify-center text-fg">
      Qualmor Host
      {main && (
        <>
          <ContextMenuGuard />
          <ToastContainer />
        </>
      )}
    </div>
  );
}
