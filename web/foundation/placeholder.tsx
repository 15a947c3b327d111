import { ContextMenuGuard } from './contextMenuGuard';

// Stand-in content for each window kind until its real view exists. The main
// window's stand-in already guards the context menu as the real one will.
export function PlaceholderView({ kind, guarded = false }: { kind: string; guarded?: boolean }) {
  return (
    <div data-testid={`view-${kind}`} class="flex h-full items-center justify-center text-fg">
      {guarded && <ContextMenuGuard />}
      Qualmor Host
    </div>
  );
}
