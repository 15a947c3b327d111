import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { errorCode, errorText } from '../foundation/host';
import { useTranslation, type TranslationKey } from '../foundation/i18n';
import { useMounted } from '../foundation/useMounted';
import { appVersion, bundledDaemonPath, completeSplash, relaunchApp, retryDaemon, startDaemon } from '../views/daemonControl';
import { DaemonStoppingNotice, daemonStopping } from '../views/daemonStoppingNotice';
import { DAEMON_OVERRIDE_VARIABLE, daemonSearch } from './startFailure';

export const START_ATTEMPTS = 3;
export const RETRY_PAUSE_MS = 600;
export const MIN_SPLASH_MS = 1200;

interface SplashScreenProps {
  role: string;
  status?: string;
  version?: string;
  // A second, smaller line under the status.
  note?: string;
  // What went wrong, in place of the progress: the dots stop with it.
  failure?: ComponentChildren;
}

export function SplashScreen({ role, status, version, note, failure }: SplashScreenProps) {
  const { t } = useTranslation();
  return (
    <div data-testid="splash-card" class="grid h-full grid-rows-[1fr_auto_60px] rounded-lg border-2 border-brand animate-splash-fade-in">
      <div class="flex min-h-0 flex-col items-center justify-center gap-sm overflow-auto px-lg py-md text-center">
        <h1 class="text-[5rem] leading-none font-bold tracking-[-0.02em] text-brand">Qualmor</h1>
        <p class="text-2xl font-light text-fg-muted">{role}</p>
        <p class="text-base font-light text-fg opacity-70">{t('splash.tagline')}</p>
        {failure ?? (
          <>
            <div class="mt-md flex gap-sm" aria-hidden="true">
              <span class="size-2 rounded-full bg-brand animate-splash-pulse" />
              <span class="size-2 rounded-full bg-brand opacity-60" />
              <span class="size-2 rounded-full bg-brand opacity-30" />
            </div>
            <div role="status" class="flex flex-col gap-xs text-sm text-fg opacity-80">
              <p>{status ?? t('splash.statusDefault')}</p>
              {note && <p class="qualmor-selectable text-xs break-all text-fg-muted">{note}</p>}
            </div>
          </>
        )}
      </div>
      <div class="h-px bg-brand opacity-30" />
      <div class="flex items-center justify-between px-lg text-sm text-fg-muted">
        <span>{version && t('splash.versionLabel', { version })}</span>
      </div>
    </div>
  );
}

type Step = { key: TranslationKey; attempt?: number; lastFailure?: { attempt: number; error: string } };
type Failure = { during: 'start' | 'open'; text: string; code?: string };

// Makes sure the daemon runs, keeps the splash up for a moment so it does
// not flicker past, and hands over to the main window. The status is kept
// as a key so it follows a language that arrives while the splash is shown.
export function SplashStartup() {
  const { t } = useTranslation();
  const [step, setStep] = useState<Step>({ key: 'app.splash.starting' });
  const [version, setVersion] = useState<string>();
  const [failure, setFailure] = useState<Failure>();

  const isMounted = useMounted();
  useEffect(() => {
    // A pause called off at unmount, or begun after it, never ends: the
    // sequence waiting on it goes no further, and its timer is given back.
    let pause: ReturnType<typeof setTimeout> | undefined;
    const sleep = (ms: number) =>
      new Promise<void>((done) => {
        if (isMounted()) pause = setTimeout(done, ms);
      });
    const startedAt = Date.now();
    appVersion().then(
      (text) => isMounted() && setVersion(text),
      () => {},
    );

    const run = async () => {
      setStep({ key: 'app.splash.startingDaemon' });
      for (let attempt = 1; ; attempt += 1) {
        try {
          await startDaemon();
          break;
        } catch (error) {
          const text = errorText(error);
          console.warn(`[splash] start_daemon attempt ${attempt}/${START_ATTEMPTS} failed:`, text);
          if (!isMounted()) return;
          if (attempt === START_ATTEMPTS) return setFailure({ during: 'start', text, code: errorCode(error) });
          // The count names the attempt under way, which can wait long for
          // the shell; the line under it says why it is needed.
          setStep({ key: 'app.splash.startingDaemon', attempt: attempt + 1, lastFailure: { attempt, error: text } });
          await sleep(RETRY_PAUSE_MS);
        }
      }
      const rest = MIN_SPLASH_MS - (Date.now() - startedAt);
      if (rest > 0) await sleep(rest);
      if (!isMounted()) return;
      setStep({ key: 'app.splash.openingMain' });
      try {
        await completeSplash();
      } catch (error) {
        if (isMounted()) setFailure({ during: 'open', text: errorText(error) });
      }
    };
    void run();
    return () => clearTimeout(pause);
  }, []);

  // After the shell gave up on a daemon that keeps stopping: it is asked
  // once more, and a daemon that stays up hands over to main as usual.
  const [retrying, setRetrying] = useState(false);
  const tryAgain = async () => {
    setRetrying(true);
    let during: Failure['during'] = 'start';
    try {
      await retryDaemon();
      if (!isMounted()) return;
      setFailure(undefined);
      setStep({ key: 'app.splash.openingMain' });
      during = 'open';
      await completeSplash();
    } catch (error) {
      if (isMounted()) setFailure({ during, text: errorText(error), code: errorCode(error) });
    } finally {
      if (isMounted()) setRetrying(false);
    }
  };

  const status = step.attempt ? `${t(step.key)} (${step.attempt}/${START_ATTEMPTS})` : t(step.key);
  return (
    <div data-testid="view-splash" class="h-full">
      <SplashScreen
        role="Host"
        status={status}
        version={version}
        note={step.lastFailure && t('app.splash.attemptFailed', step.lastFailure)}
        failure={failure && <StartFailure failure={failure} retrying={retrying} onTryAgain={() => void tryAgain()} />}
      />
    </div>
  );
}

const FAILURE_TITLES: Record<Failure['during'], TranslationKey> = {
  start: 'app.splash.startFailedTitle',
  open: 'app.splash.openFailedTitle',
};

// Says what went wrong in the user's language, keeps the shell's own text
// as the detail, and offers the restart. A daemon that is not there at all
// (the usual first try of a package without it) gets where the shell
// looked and how to point it elsewhere.
function StartFailure({ failure, retrying, onTryAgain }: { failure: Failure; retrying: boolean; onTryAgain: () => void }) {
  const { t } = useTranslation();
  const stopping = daemonStopping(failure.text, failure.code);
  const search = daemonSearch(failure.text, failure.code);
  const [path, setPath] = useState(search.missing ? search.path : undefined);
  const isMounted = useMounted();
  useEffect(() => {
    if (!search.missing || search.path !== undefined) return;
    bundledDaemonPath().then(
      (found) => isMounted() && setPath(found),
      () => {},
    );
  }, []);

  if (stopping !== undefined) {
    return (
      <div class="mt-sm flex w-full justify-center">
        <DaemonStoppingNotice lastEnd={stopping} busy={retrying} onTryAgain={onTryAgain} />
      </div>
    );
  }
  return (
    <div class="mt-sm flex w-full max-w-[520px] flex-col items-center gap-md">
      <div role="alert" class="flex flex-col gap-xs">
        <p class="text-base font-semibold text-danger">{t(search.missing ? 'app.splash.daemonMissingTitle' : FAILURE_TITLES[failure.during])}</p>
        {search.missing && path && <p class="text-sm break-all">{t('app.splash.daemonMissingLooked', { path })}</p>}
        {search.missing && <p class="text-sm">{t('app.splash.daemonMissingHint', { variable: DAEMON_OVERRIDE_VARIABLE })}</p>}
        <p data-testid="splash-error-detail" class="qualmor-selectable font-mono text-sm whitespace-pre-wrap break-all text-fg-muted">
          {failure.text}
        </p>
      </div>
      <button
        type="button"
        class="cursor-pointer rounded-md bg-brand px-lg py-sm text-base font-medium text-surface hover:bg-brand-strong active:bg-brand-pressed"
        onClick={relaunchApp}
      >
        {t('permissions.reinit.restartFallback')}
      </button>
    </div>
  );
}
