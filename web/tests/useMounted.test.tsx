import { render } from '@testing-library/preact';
import type { ComponentChildren } from 'preact';
import { useEffect } from 'preact/hooks';
import { describe, expect, it } from 'vitest';
import { useMounted } from '../foundation/useMounted';

describe('useMounted', () => {
  it('is true from the commit on, before any effect of the view or its children, one function throughout, false after unmount', () => {
    const seen: string[] = [];
    const guards = new Set<() => boolean>();
    let isMounted = () => true;
    const Child = ({ report }: { report: () => void }) => {
      useEffect(report, []);
      return null;
    };
    const View = ({ children }: { children?: ComponentChildren }) => {
      isMounted = useMounted();
      guards.add(isMounted);
      seen.push(`render ${isMounted()}`);
      useEffect(() => void seen.push(`own effect ${isMounted()}`), []);
      return (
        <>
          <Child report={() => seen.push(`child effect ${isMounted()}`)} />
          {children}
        </>
      );
    };
    const view = render(<View />);
    view.rerender(<View>x</View>);
    expect(seen).toEqual(['render false', 'child effect true', 'own effect true', 'render true']);
    expect(guards.size).toBe(1);
    view.unmount();
    expect(isMounted()).toBe(false);
  });

  it('with a condition, is true only while it holds: a dialog closed but mounted drops late answers', () => {
    let isOpen = () => true;
    const Dialog = ({ open }: { open: boolean }) => {
      isOpen = useMounted(open);
      return null;
    };
    const view = render(<Dialog open />);
    const seen = [isOpen()];
    view.rerender(<Dialog open={false} />);
    seen.push(isOpen());
    view.rerender(<Dialog open />);
    seen.push(isOpen());
    view.unmount();
    seen.push(isOpen());
    expect(seen).toEqual([true, false, true, false]);
  });
});
