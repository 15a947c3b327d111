import { TriangleAlert } from 'lucide-preact';
import type { ComponentChildren } from 'preact';

// The card in the middle of a window that says something stopped working:
// a warning sign in a tinted circle, a title, what it means, an optional
// detail, and what can be done. `attributes` gives the card its role and
// test id; `tint` colours the circle and (as the text colour) the sign. A plain
// function, not a component: the two cards that use it stay one element
// each, with no props object to pass along.
export function noticeCard(
  attributes: Record<string, string>,
  tint: string,
  title: string,
  body: string,
  detail: ComponentChildren,
  action: ComponentChildren,
) {
  return (
    <div
      {...attributes}
      class="flex w-full max-w-[520px] flex-col items-center gap-md rounded-lg border border-border-default bg-surface-raised p-xl text-center"
    >
      <div class={`flex size-16 items-center justify-center rounded-full ${tint}`}>
        <TriangleAlert size={32} />
      </div>
      <div class="qualmor-selectable flex flex-col gap-sm">
        <h2 class="text-xl font-semibold">{title}</h2>
        <p class="text-base text-fg-muted">{body}</p>
        {detail}
      </div>
      {action}
    </div>
  );
}
