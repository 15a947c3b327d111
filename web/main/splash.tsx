import { useEffect, useState } from 'preact/hooks';
import { errorText, invokeHost } from '../foundation/host';
import { useTranslation, type TranslationKey } from '../foundation/i18n';
import { sleep } from './sleep';

export const START_ATTEMPTS = 3;
export const RETRY_PAUSE_MS = 600;
export const MIN_SPLASH_MS = 1200;

interface SplashScreenProps {
  role: string;
  status?: string;
  version?: string;
}

export function SplashScreen({ role, status, version }: SplashScreenProps) {
  const { t } = useTranslation();
  return (
    <div class="grid h-full grid-rows-[1fr_auto_60px] rounded-lg border-2 border-brand animate-splash-fade-in">
      <div class="flex flex-col items-center justify-center gap-sm px-lg text-center">
        <h1 class="text-[5rem] leading-none font-bold tracking-[-0.02em] text-brand">Qualmor</h1>
        <p class="text-2xl font-light text-fg-muted">{role}</p>
        <p class="text-base font-light text-fg opacity-70">{t('splash.tagline')}</p>
        <div class="mt-md flex gap-sm" aria-hidden="true">
          <span class="size-2 rounded-full bg-brand animate-splash-pulse" />
          <span class="size-2 rounded-full bg-brand opacity-60" />
          <span class="size-2 rounded-full bg-brand opacity-30" />
        </div>
        <p role="status" class="text-sm text-fg opacity-80">
          {status ?? t('splash.statusDefault')}
        </p>
      </div>
      <div class="h-px bg-brand opacity-30" />
      <div class="flex items-center justify-between px-lg text-sm text-fg-muted">
        <span>{version && t('splash.versionLabel', { version })}</span>
      </div>
    </div>
  );
}

type Step = { key: TranslationKey; attempt?: number };

// Makes sure the daemon runs, keeps the splash up for a moment so it does
// not flicker past, and hands over to the main window. The status is kept
// as a key so it follows a language that arrives while the splash is shown.
export function SplashStartup() {
  const { t } = useTranslation();
  const [step, setStep] = useState<Step>({ key: 'app.splash.starting' });
  const [version, setVersion] = useState<string>();
  const [error, setError] = useState<string>();

  useEffect(() => {
    const stop = new AbortController();
    const { signal } = stop;
    const startedAt = Date.now();
    invokeHost('plugin:app|version').then(
      (text) => signal.aborted || setVersion(text),
      () => {},
    );

    const run = async () => {
      setStep({ key: 'app.splash.startingDaemon' });
      for (let attempt = 1; ; attempt += 1) {
        if (signal.aborted) return;
        try {
          await invokeHost('start_daemon');
          break;
        } catch (failure) {
          const text = errorText(failure);
          console.warn(`[splash] start_daemon attempt ${attempt}/${START_ATTEMPTS} failed:`, text);
          if (signal.aborted) return;
          if (attempt === START_ATTEMPTS) return setError(text);
          setStep({ key: 'app.splash.startingDaemon', attempt });
          await sleep(RETRY_PAUSE_MS, signal);
        }
      }
      const rest = MIN_SPLASH_MS - (Date.now() - startedAt);
      if (rest > 0) await sleep(rest, signal);
      if (signal.aborted) return;
      setStep({ key: 'app.splash.openingMain' });
      try {
        await invokeHost('complete_splash');
      } catch (failure) {
        if (!signal.aborted) setError(errorText(failure));
      }
    };
    void run();
    return () => stop.abort();
  }, []);

  const status = step.attempt ? `${t(step.key)} (${step.attempt}/${START_ATTEMPTS})` : t(step.key);
  if (error === undefined) {
    return (
      <div data-testid="view-splash" class="h-full">
        <SplashScreen role="Host" status={status} version={version} />
      </div>
    );
  }
  return (
    <div data-testid="view-splash" class="flex h-full flex-col gap-md pb-md">
      <div class="flex-1">
        <SplashScreen role="Host" status={error} version={version} />
      </div>
      <button
        type="button"
        class="self-center cursor-pointer rounded-md bg-brand px-lg py-sm text-base font-medium text-surface hover:bg-brand-strong active:bg-brand-pressed"
        onClick={() => invokeHost('relaunch_app').catch(() => {})}
      >
        {t('permissions.reinit.restartFallback')}
      </button>
    </div>
  );
}
