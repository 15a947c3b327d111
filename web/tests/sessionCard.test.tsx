import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { SessionCard, type SessionCardProps } from '../main/sessionCard';
import { expectReleasedOnUnmount } from './releases';

let clipboard: string[];

beforeEach(() => {
  vi.useFakeTimers();
  clipboard = [];
  vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText: async (text: string) => void clipboard.push(text) } });
});

const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

function card(overrides: Partial<SessionCardProps> = {}) {
  const props: SessionCardProps = {
    sessionId: '123456789',
    pin: '654321',
    sessionLoading: false,
    pinLoading: false,
    selectedMonitor: 0,
    paired: false,
    onRefreshPin: vi.fn(async () => {}),
    onNewSession: vi.fn(async () => {}),
    onSelectMonitor: vi.fn(),
    onShowPairing: vi.fn(),
    ...overrides,
  };
  return { props, view: render(<SessionCard {...props} />) };
}

describe('SessionCard', () => {
  it('shows grouped values and copies them as received, marking the last copy for 1400 ms', async () => {
    card({ sessionId: '123-456-789' });
    expect(screen.getByText('123 456 789')).toBeTruthy();
    expect(screen.getByText('654 321')).toBeTruthy();

    fireEvent.click(screen.getByText('123 456 789'));
    await advance(0);
    expect(clipboard).toEqual(['123-456-789']);
    expect(screen.getByTestId('session-id').textContent).toContain('Copied');

    await advance(800);
    fireEvent.click(within(screen.getByRole('group', { name: 'PIN' })).getByRole('button', { name: 'Copy' }));
    await advance(0);
    expect(clipboard).toEqual(['123-456-789', '654321']);
    expect(screen.getByTestId('session-id').textContent).not.toContain('Copied');
    expect(screen.getByTestId('pin').textContent).toContain('Copied');
    await advance(1399);
    expect(screen.getByTestId('pin').textContent).toContain('Copied');
    await advance(1);
    expect(screen.getByTestId('pin').textContent).not.toContain('Copied');
  });

  it('copies nothing while either value is loading, and shows placeholders as they came', async () => {
    card({ pin: '————————', pinLoading: true });
    expect(screen.getByText('————————')).toBeTruthy();
    fireEvent.click(screen.getByText('123 456 789'));
    await advance(0);
    expect(clipboard).toEqual([]);
    expect(screen.getByTestId('pin').textContent).toContain('loading…');
  });

  it('ignores a refused clipboard', async () => {
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText: () => Promise.reject(new Error('denied')) } });
    card();
    fireEvent.click(screen.getByText('123 456 789'));
    await advance(0);
    expect(screen.getByTestId('session-id').textContent).not.toContain('Copied');
  });

  it('runs one new session at a time and spins while it runs', async () => {
    let finish!: () => void;
    const onNewSession = vi.fn(() => new Promise<void>((done) => (finish = done)));
    card({ onNewSession });
    const button = screen.getByTitle(/Generate a new session ID/);
    fireEvent.click(button);
    fireEvent.click(button);
    await advance(0);
    expect(onNewSession).toHaveBeenCalledTimes(1);
    expect(button.querySelector('svg')!.getAttribute('class')).toContain('animate-spin');
    finish();
    await advance(0);
    expect(button.querySelector('svg')!.getAttribute('class')).not.toContain('animate-spin');
    fireEvent.click(button);
    expect(onNewSession).toHaveBeenCalledTimes(2);
  });

  it('offers the placeholder monitor without a list and reports a choice by index', () => {
    const { view } = card();
    const select = screen.getByRole('combobox') as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent!.replace(/[\u2068\u2069]/g, ''))).toEqual(['Monitor 1 (primär) — 1920×1080']);
    expect(screen.getByText('1920×1080')).toBeTruthy();
    cleanup();
    const { props } = card({
      monitors: [
        { index: 0, name: 'A', resolution: '1280×720' },
        { index: 1, name: 'B', resolution: '3840×2160' },
      ],
      selectedMonitor: 1,
    });
    expect(screen.getByText('3840×2160')).toBeTruthy();
    fireEvent.change(screen.getByRole('combobox'), { target: { value: '0' } });
    expect(props.onSelectMonitor).toHaveBeenCalledWith(0);
    view.unmount();
  });

  it("keeps the daemon's texts to their own direction and their full text reachable", () => {
    // A name ending in a right-to-left override would turn the size after
    // it around: "1920×1080" read as "0801×0291".
    card({
      sessionId: '987654321',
      pin: 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'.repeat(4),
      monitors: [{ index: 0, name: 'Dell \u202e', resolution: '1920×1080' }],
    });
    const option = (screen.getByRole('combobox') as HTMLSelectElement).options[0];
    expect(option.textContent).toBe('\u2068Dell \u202e\u2069 — \u20681920×1080\u2069');
    for (const value of [screen.getByText('987 654 321'), screen.getByText('ABCDEFGHIJKLMNOPQRSTUVWXYZ'.repeat(4)), screen.getByText('1920×1080')]) {
      expect(value.tagName).toBe('BDI');
    }
    expect(screen.getByText('1920×1080').title).toBe('1920×1080');
  });

  it('offers pairing only while unpaired', () => {
    const { props } = card();
    fireEvent.click(screen.getByRole('button', { name: 'Pair host permanently' }));
    expect(props.onShowPairing).toHaveBeenCalled();
    cleanup();
    card({ paired: true });
    expect(screen.queryByRole('button', { name: 'Pair host permanently' })).toBeNull();
  });

  it('gives back its timers when unmounted', async () => {
    const { view } = card();
    fireEvent.click(screen.getByText('123 456 789'));
    await advance(0);
    view.unmount();
    expect(vi.getTimerCount()).toBe(0);
    expectReleasedOnUnmount(() => <SessionCard {...card().props} />);
  });
});
