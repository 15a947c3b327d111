import { act, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toastStore } from '../foundation/toastStore';
import { UpdateDialog } from '../views/updateDialog';
import { UpdateService } from '../views/updateService';
import { advance, deferred } from './fakeDaemon';
import { installFakeHost } from './fakeHost';

const settle = () => advance(0);
const OFFER = { version: '1.4.0', date: '2026-04-12T10:23:00', body: 'Faster start.\nFewer surprises.' };
let host: ReturnType<typeof installFakeHost>;

// The shell's updater as the bridge would present it: `check` answers with
// the offer, and a download reports its steps as host events.
function updaterHost(steps: unknown[], finish: () => unknown = () => null) {
  host = installFakeHost({
    'plugin:updater|check': () => OFFER,
    'plugin:updater|download_and_install': async () => {
      for (const step of steps) host.emit('updater:download', step);
      return finish();
    },
  });
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  toastStore.clear();
});

describe('UpdateService', () => {
  it('offers nothing when the shell refuses the check', async () => {
    installFakeHost({
      'plugin:updater|check': () => {
        throw 'Command plugin:updater|check not allowed by ACL';
      },
    });
    await expect(new UpdateService().check()).rejects.toBe('Command plugin:updater|check not allowed by ACL');
  });

  it.each([
    ['no answer', null, { available: false }],
    ['an answer without a version', { body: 'x' }, { available: false }],
    ['a full offer', OFFER, { available: true, version: '1.4.0', notes: OFFER.body, date: OFFER.date }],
    ['a bare offer', { version: '2.0.0' }, { available: true, version: '2.0.0' }],
  ])('turns %s into a record', async (_, offer, record) => {
    installFakeHost({ 'plugin:updater|check': () => offer });
    expect(await new UpdateService().check()).toEqual(record);
  });

  it.each([
    ['cannot be loaded', () => Promise.reject(new Error('404'))],
    ['has no check operation', () => Promise.resolve({})],
  ])('is inactive when the updater module %s', async (_, load) => {
    const service = new UpdateService(load as never);
    expect(await service.check()).toEqual({ available: false });
    await expect(service.installAndRelaunch(() => {})).rejects.toThrow('Updater plugin not active (dev build or missing configuration).');
  });

  it('fails with the no-update text when the offer has gone', async () => {
    installFakeHost({ 'plugin:updater|check': () => null });
    await expect(new UpdateService().installAndRelaunch(() => {})).rejects.toThrow('No update available.');
  });

  it('reports progress with the announced total, ignoring empty steps', async () => {
    updaterHost([
      { event: 'Started', data: { contentLength: 3000 } },
      { event: 'Progress', data: { chunkLength: 1000 } },
      { event: 'Progress', data: { chunkLength: 0 } },
      { event: 'Progress', data: { chunkLength: 2500 } },
      { event: 'Finished' },
    ]);
    const reports: unknown[] = [];
    await new UpdateService().installAndRelaunch((progress) => reports.push(progress));
    expect(reports).toEqual([
      { downloaded: 1000, total: 3000 },
      { downloaded: 3500, total: 3000 },
    ]);
  });
});

describe('UpdateDialog', () => {
  const record = { available: true, version: '1.4.0', notes: OFFER.body, date: OFFER.date };

  it('shows version, notes and date; a bare record shows neither box nor date', () => {
    installFakeHost();
    const view = render(<UpdateDialog update={record} onClose={vi.fn()} />);
    expect(screen.getByText('Version 1.4.0 is available.')).toBeTruthy();
    expect(screen.getByText(/Faster start\./)).toBeTruthy();
    expect(screen.getByText('Published: 12.04.2026')).toBeTruthy();
    view.rerender(<UpdateDialog update={{ available: true, version: '1.4.0' }} onClose={vi.fn()} />);
    expect(screen.queryByText(/Faster start\./)).toBeNull();
    expect(screen.queryByText(/Published/)).toBeNull();
  });

  it('installs with a progress bar that never passes 100 %, then toasts and closes', async () => {
    const done = deferred();
    updaterHost(
      [
        { event: 'Started', data: { contentLength: 2048 } },
        { event: 'Progress', data: { chunkLength: 1024 } },
      ],
      () => done.promise,
    );
    const onClose = vi.fn();
    render(<UpdateDialog update={record} onClose={onClose} service={new UpdateService()} />);
    fireEvent.click(screen.getByText('Install now'));
    await settle();
    expect(screen.getByText('Update is installing…')).toBeTruthy();
    expect(screen.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('50');
    expect(screen.getByText('1.0 KB / 2.0 KB')).toBeTruthy();
    expect(screen.queryByText('Later')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Close' })).toBeNull();
    act(() => host.emit('updater:download', { event: 'Progress', data: { chunkLength: 4096 } }));
    expect(screen.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('100');
    expect(screen.getByText('100%')).toBeTruthy();
    done.resolve(null);
    await settle();
    expect(toastStore.getSnapshot()).toMatchObject([{ type: 'success', message: 'Version 1.4.0 installed', title: 'Update' }]);
    expect(onClose).toHaveBeenCalled();
  });

  it('shows no bar while the length is unknown', async () => {
    const done = deferred();
    updaterHost([{ event: 'Progress', data: { chunkLength: 1024 } }], () => done.promise);
    render(<UpdateDialog update={record} onClose={vi.fn()} service={new UpdateService()} />);
    fireEvent.click(screen.getByText('Install now'));
    await settle();
    expect(screen.getByText('Update is installing…')).toBeTruthy();
    expect(screen.queryByRole('progressbar')).toBeNull();
  });

  it('shows a failure, keeps it across closing and reopening, and starts over on Install now', async () => {
    updaterHost([], () => {
      throw 'signature mismatch';
    });
    const service = new UpdateService();
    const view = render(<UpdateDialog update={record} onClose={vi.fn()} service={service} />);
    fireEvent.click(screen.getByText('Install now'));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('signature mismatch');
    view.rerender(<UpdateDialog update={null} onClose={vi.fn()} service={service} />);
    view.rerender(<UpdateDialog update={record} onClose={vi.fn()} service={service} />);
    expect(screen.getByRole('alert').textContent).toBe('signature mismatch');
    host.handlers['plugin:updater|download_and_install'] = () => new Promise(() => {});
    fireEvent.click(screen.getByText('Install now'));
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
