// Stand-in content for each window kind until its real view exists.
export function PlaceholderView({ kind }: { kind: string }) {
  return (
    <div data-testid={`view-${kind}`} class="flex h-full items-center justify-center text-fg">
      Qualmor Host
    </div>
  );
}
