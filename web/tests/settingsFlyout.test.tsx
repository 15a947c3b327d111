import { fireEvent, render, screen } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { changeLanguage, currentLanguage, startLanguageSync } from '../foundation/i18n';
import { preferences } from '../foundation/preferences';
import { SettingsFlyout } from '../views/settingsFlyout';
import { advance, deferred, fakeDaemon } from './fakeDaemon';
import { installFakeHost } from './fakeHost';

const settle = () => advance(0);
const STATUS = {
  'clipboard.status': { success: true, enabled: true, available: true },
  'fileTransfer.status': { enabled: false, receiveDir: '/home/anna/Downloads/Qualmor' },
  'fs.status': { access: 'ReadOnly' },
};
// The daemon's two switches; the autostart switch comes after them.
const switches = () => (screen.getAllByRole('switch') as HTMLButtonElement[]).slice(0, 2);
const autostartSwitch = () => screen.getByRole('switch', { name: 'Start when I log in' }) as HTMLButtonElement;
const checked = (element: HTMLElement) => element.getAttribute('aria-checked');
const radio = (name: string) => screen.getByRole('radio', { name }) as HTMLButtonElement;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  preferences.set({ locale: undefined });
});

function flyout(open = true) {
  return render(<SettingsFlyout open={open} onClose={vi.fn()} />);
}

describe('the daemon switches', () => {
  it('read the daemon on opening and show its values', async () => {
    fakeDaemon(STATUS);
    flyout();
    await settle();
    expect(switches().map(checked)).toEqual(['true', 'false']);
    // The folder is the daemon's text, isolated for direction.
    expect(screen.getByText('Received files are saved here: \u2068/home/anna/Downloads/Qualmor\u2069')).toBeTruthy();
    expect(checked(radio('ReadOnly'))).toBe('true');
  });

  it('ignores a clipboard click before its status has arrived', async () => {
    const status = deferred();
    const daemon = fakeDaemon({ ...STATUS, 'clipboard.status': () => status.promise });
    flyout();
    await settle();
    fireEvent.click(switches()[0]);
    expect(daemon.count('clipboard.setEnabled')).toBe(0);
    expect(checked(switches()[0])).toBe('false');
  });

  it('shows an unavailable clipboard as such, switched off and disabled, whatever enabled says', async () => {
    const daemon = fakeDaemon({ ...STATUS, 'clipboard.status': { success: true, enabled: true, available: false } });
    flyout();
    await settle();
    expect(screen.getByText('Not available on this system.')).toBeTruthy();
    expect(switches()[0].disabled).toBe(true);
    fireEvent.click(switches()[0]);
    expect(daemon.count('clipboard.setEnabled')).toBe(0);
  });

  it.each([
    ['refuses', { success: false }],
    ['fails', () => Promise.reject(new Error('Connection lost.'))],
  ])('turn back when the daemon %s the change', async (_, answer) => {
    const clipboard = deferred();
    const daemon = fakeDaemon({ ...STATUS, 'clipboard.setEnabled': () => clipboard.promise, 'fileTransfer.setEnabled': answer });
    flyout();
    await settle();
    fireEvent.click(switches()[0]);
    fireEvent.click(screen.getByText('Exchange files with helper'));
    // Both show the new value at once.
    expect(switches().map(checked)).toEqual(['false', 'true']);
    clipboard.resolve(typeof answer === 'function' ? Promise.reject(new Error('x')) : answer);
    await settle();
    expect(switches().map(checked)).toEqual(['true', 'false']);
    expect(daemon.calls.filter((call) => call.method.endsWith('setEnabled')).map((call) => call.params)).toEqual([{ enabled: false }, { enabled: true }]);
  });

  it('keep an accepted change', async () => {
    fakeDaemon({ ...STATUS, 'fileTransfer.setEnabled': { success: true } });
    flyout();
    await settle();
    fireEvent.click(switches()[1]);
    await settle();
    expect(checked(switches()[1])).toBe('true');
  });

  it('show the level the daemon answers with, and keep the chosen one when it refuses', async () => {
    const daemon = fakeDaemon({ ...STATUS, 'fs.setAccess': { success: true, access: 'Off' } });
    flyout();
    await settle();
    fireEvent.click(radio('Full'));
    expect(checked(radio('Full'))).toBe('true');
    await settle();
    expect(checked(radio('Off'))).toBe('true');
    daemon.answers['fs.setAccess'] = { success: false, access: 'Off' };
    fireEvent.click(radio('Full'));
    await settle();
    expect(checked(radio('Full'))).toBe('true');
  });

  it('are disabled while the daemon cannot be reached; the language section still works', async () => {
    fakeDaemon({});
    flyout();
    await settle();
    expect(screen.getByText('Not available on this system.')).toBeTruthy();
    expect(switches().map((s) => s.disabled)).toEqual([true, true]);
    expect(radio('Off').disabled).toBe(true);
    expect(radio('English').disabled).toBe(false);
  });

  it('shows no receive directory line for an empty one', async () => {
    fakeDaemon({ ...STATUS, 'fileTransfer.status': { enabled: true, receiveDir: '' } });
    flyout();
    await settle();
    expect(screen.queryByText(/Received files/)).toBeNull();
  });

  it('drops answers that arrive after closing and keeps the last values across openings', async () => {
    const late = deferred();
    const daemon = fakeDaemon(STATUS);
    const view = flyout();
    await settle();
    daemon.answers['fs.status'] = () => late.promise;
    view.rerender(<SettingsFlyout open={false} onClose={vi.fn()} />);
    view.rerender(<SettingsFlyout open onClose={vi.fn()} />);
    await settle();
    expect(checked(radio('ReadOnly'))).toBe('true');
    view.rerender(<SettingsFlyout open={false} onClose={vi.fn()} />);
    late.resolve({ access: 'Full' });
    await settle();
    daemon.answers['fs.status'] = () => new Promise(() => {});
    view.rerender(<SettingsFlyout open onClose={vi.fn()} />);
    await settle();
    expect(checked(radio('ReadOnly'))).toBe('true');
  });
});

// The autostart entry is the shell's: read on every opening, since the
// desktop's own settings or a person may change it meanwhile.
describe('starting with the desktop', () => {
  it('shows the entry as the shell reads it on each opening, and a change at once', async () => {
    fakeDaemon(STATUS);
    let entry = true;
    const host = installFakeHost({ autostart_status: () => entry, set_autostart: ({ enabled }) => (entry = enabled === true) });
    const view = flyout();
    await settle();
    expect(checked(autostartSwitch())).toBe('true');
    fireEvent.click(screen.getByText('Start when I log in'));
    expect(checked(autostartSwitch())).toBe('false');
    await settle();
    expect(host.calls.filter((call) => call.command === 'set_autostart').map((call) => call.args)).toEqual([{ enabled: false }]);
    // Switched on again in the desktop's own settings.
    entry = true;
    view.rerender(<SettingsFlyout open={false} onClose={vi.fn()} />);
    view.rerender(<SettingsFlyout open onClose={vi.fn()} />);
    await settle();
    expect(checked(autostartSwitch())).toBe('true');
  });

  it('turns back when the shell refuses the change, and is disabled while the entry cannot be read', async () => {
    fakeDaemon(STATUS);
    const host = installFakeHost({ autostart_status: () => false, set_autostart: () => Promise.reject('refused /home/anna/.config/autostart: a symbolic link') });
    const view = flyout();
    await settle();
    fireEvent.click(autostartSwitch());
    expect(checked(autostartSwitch())).toBe('true');
    await settle();
    expect(checked(autostartSwitch())).toBe('false');
    host.handlers.autostart_status = () => Promise.reject('refused /home/anna/.config/autostart: a symbolic link');
    view.rerender(<SettingsFlyout open={false} onClose={vi.fn()} />);
    view.rerender(<SettingsFlyout open onClose={vi.fn()} />);
    await settle();
    expect(autostartSwitch().disabled).toBe(true);
    fireEvent.click(autostartSwitch());
    expect(host.count('set_autostart')).toBe(1);
  });
});

describe('the language', () => {
  it('checks the system default without a stored choice, switches at once on a choice, and keeps it on the system default', async () => {
    fakeDaemon(STATUS);
    await changeLanguage('de');
    const stopSync = startLanguageSync(preferences);
    flyout();
    await settle();
    expect(checked(radio('Systemstandard'))).toBe('true');
    fireEvent.click(radio('English'));
    await settle();
    expect(checked(radio('English'))).toBe('true');
    expect(localStorage.getItem('qualmor.locale')).toBe('{"locale":"en"}');
    fireEvent.click(screen.getByText('System default'));
    await settle();
    expect(checked(radio('System default'))).toBe('true');
    expect(localStorage.getItem('qualmor.locale')).toBe('{}');
    expect(currentLanguage()).toBe('en');
    stopSync();
  });
});

describe('closing', () => {
  it.each([
    ['the close button', () => fireEvent.click(screen.getByRole('button', { name: 'Close' }))],
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
    ['a press on the backdrop', () => fireEvent.mouseDown(screen.getByRole('dialog'))],
  ])('%s closes; a click inside the card or a selection dragged out of it does not', async (_, close) => {
    fakeDaemon(STATUS);
    const onClose = vi.fn();
    render(<SettingsFlyout open onClose={onClose} />);
    await settle();
    fireEvent.click(screen.getByText('Clipboard'));
    // A drag from the card ends with its click on the backdrop.
    fireEvent.mouseDown(screen.getByText('Clipboard'));
    fireEvent.click(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    close();
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
