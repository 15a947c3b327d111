import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

// The web UI's own source folders, from the page's entry down to the
// foundation.
export const SOURCE_FOLDERS = ['app', 'main', 'views', 'foundation'] as const;
export const WEB = fileURLToPath(new URL('..', import.meta.url));

// Every shipped script module, by its path below web/, with its text.
export function shippedSources(): Map<string, string> {
  const sources = new Map<string, string>();
  const visit = (folder: string) => {
    for (const name of readdirSync(join(WEB, folder))) {
      const path = join(folder, name);
      if (statSync(join(WEB, path)).isDirectory()) visit(path);
      else if (/\.tsx?$/.test(name)) sources.set(path, readFileSync(join(WEB, path), 'utf8'));
    }
  };
  SOURCE_FOLDERS.forEach(visit);
  return sources;
}
