// @vitest-environment node
import { existsSync, statSync } from 'node:fs';
import { dirname, join, normalize } from 'node:path';
import { describe, expect, it } from 'vitest';
import { shippedSources, SOURCE_FOLDERS, WEB } from './sources';

// Imports run one way, from the page's entry down to the foundation: the main
// window's views compose the secondary views, and every view stands on the
// foundation. Catalogs and styles are data any layer may load.
const LAYERS: readonly string[] = [...SOURCE_FOLDERS].reverse();

type Graph = Map<string, string[]>;

// Static, side-effect, dynamic and type-position imports and re-exports.
const SPECIFIER = /\b(?:from|import)\s*\(?\s*['"](\.{1,2}\/[^'"]+)['"]/g;

function resolveModule(from: string, specifier: string): string {
  const base = normalize(join(dirname(from), specifier));
  const found = ['', '.ts', '.tsx', '/index.ts', '/index.tsx'].map((ending) => base + ending);
  return found.find((path) => existsSync(join(WEB, path)) && statSync(join(WEB, path)).isFile()) ?? base;
}

function readGraph(): Graph {
  const graph: Graph = new Map();
  for (const [path, source] of shippedSources()) {
    graph.set(path, [...source.matchAll(SPECIFIER)].map((match) => resolveModule(path, match[1])));
  }
  return graph;
}

const layerOf = (path: string) => LAYERS.indexOf(path.split('/')[0]);

function upwardImports(graph: Graph): string[] {
  return [...graph].flatMap(([path, imports]) =>
    imports.filter((target) => layerOf(target) > layerOf(path)).map((target) => `${path} -> ${target}`),
  );
}

// The first import cycle found, as the chain of modules that closes it.
function findCycle(graph: Graph): string[] | undefined {
  const done = new Set<string>();
  const walk = (path: string, chain: string[]): string[] | undefined => {
    const seen = chain.indexOf(path);
    if (seen >= 0) return [...chain.slice(seen), path];
    if (done.has(path)) return undefined;
    for (const target of graph.get(path) ?? []) {
      const cycle = walk(target, [...chain, path]);
      if (cycle) return cycle;
    }
    done.add(path);
    return undefined;
  };
  for (const path of graph.keys()) {
    const cycle = walk(path, []);
    if (cycle) return cycle;
  }
  return undefined;
}

// Data runs one way: daemon, RPC client, store, views. Views render what a
// store holds and send it intents; only the store and intent modules (plain
// .ts) reach the shell's bridge or the daemon. These names are the ways in.
const ENTRY_POINTS = new Set([
  'invokeHost', 'tellHost', 'listenHost', 'hearHost', 'useHostEvent',
  'rpcCall', 'rpcSubscribe', 'rpcClient', 'followConnection', 'followDaemonRespawns',
]);

// Views that still reach the bridge or the daemon themselves, until each is
// given a store or intent module of its own. The list only shrinks: a view
// on it that no longer reaches them fails the check as well.
const NOT_YET_MOVED = [
  'views/settingsFlyout.tsx',
];

const IMPORTED_NAMES = /\bimport\s*\{([^}]*)\}\s*from/g;

// The views among `sources` that reach the bridge or the daemon, each with
// the ways in it imports (or the bridge it touches).
function viewsReachingOut(sources: Map<string, string>): Map<string, string[]> {
  const found = new Map<string, string[]>();
  for (const [path, source] of sources) {
    if (!path.endsWith('.tsx')) continue;
    const names = [...source.matchAll(IMPORTED_NAMES)].flatMap((match) =>
      match[1].split(',').map((name) => name.trim().split(/\s+as\s+/)[0]),
    );
    const reached = [...names.filter((name) => ENTRY_POINTS.has(name)), ...(source.includes('__qualmorHost') ? ['__qualmorHost'] : [])];
    if (reached.length) found.set(path, reached);
  }
  return found;
}

describe('module layers', () => {
  // So that a parser gone blind cannot pass the check below.
  it('finds the web UI modules and what they import', () => {
    const graph = readGraph();
    expect(graph.get('app/entry.tsx')).toEqual(['foundation/bootstrap.ts', 'app/pages.tsx']);
    expect(graph.get('views/updateService.ts')).toContain('views/updater.ts');
  });

  it('imports only downwards and never in a circle', () => {
    const graph = readGraph();
    expect(upwardImports(graph)).toEqual([]);
    expect(findCycle(graph)).toBeUndefined();
  });

  it.each<[string, [string, string[]][], string[], string[] | undefined]>([
    ['a clean tree', [['main/a.ts', ['views/b.ts', 'foundation/c.ts']], ['views/b.ts', ['foundation/c.ts', 'i18n/en.json']]], [], undefined],
    ['the foundation reaching up', [['foundation/c.ts', ['main/a.ts']]], ['foundation/c.ts -> main/a.ts'], undefined],
    ['a cycle within a layer', [['views/a.ts', ['views/b.ts']], ['views/b.ts', ['views/c.ts']], ['views/c.ts', ['views/a.ts']]], [],
      ['views/a.ts', 'views/b.ts', 'views/c.ts', 'views/a.ts']],
  ])('judges %s', (_, edges, upward, cycle) => {
    const graph: Graph = new Map(edges);
    expect(upwardImports(graph)).toEqual(upward);
    expect(findCycle(graph)).toEqual(cycle);
  });

  it('leaves the bridge and the daemon to the store and intent modules', () => {
    const sources = shippedSources();
    const reaching = viewsReachingOut(sources);
    expect([...reaching.keys()].filter((path) => !NOT_YET_MOVED.includes(path))).toEqual([]);
    expect(NOT_YET_MOVED.filter((path) => !reaching.has(path))).toEqual([]);
    // So that a parser gone blind cannot pass: the store does reach out.
    expect(viewsReachingOut(new Map([['main/x.tsx', sources.get('main/sessionStore.ts')!]])).get('main/x.tsx')).toContain('rpcCall');
  });

  it.each<[string, string, string[] | undefined]>([
    ['a view rendering intents', "import { endSession } from '../foundation/connectionNotes';", undefined],
    ['a view calling the shell', "import { errorText, invokeHost } from '../foundation/host';", ['invokeHost']],
    ['a view listening under another name', "import {\n  useHostEvent as hear,\n} from '../foundation/useHostEvent';", ['useHostEvent']],
    ['a view reaching for the bridge', 'window.__qualmorHost?.invoke("quit_app", {});', ['__qualmorHost']],
  ])('judges %s', (_, source, reached) => {
    expect(viewsReachingOut(new Map([['views/v.tsx', source]])).get('views/v.tsx')).toEqual(reached);
  });
});
