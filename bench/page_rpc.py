"""The daemon RPC client's cost per call, measured in the real shell's main
page: sequential pings through the web UI's `rpcCall` beside raw WebSocket
round trips of the same request from the same page.

The page's own client is not reachable from outside the bundle, so the
measurement bundles the web UI's RPC module (from the web tree the build
embeds) with the web UI's Vite and runs it in the page through the test
control socket: the same code, the same bridge, WebSocket and daemon, and no
hook in the product."""

import subprocess
from pathlib import Path

from figures import Figure
from programs import RunError, Shell, web_tree
from sampling import log

HERE = Path(__file__).resolve().parent
ROUND_TRIPS = 1000


def bundle_rpc_module(web):
    if not (web / "node_modules" / "vite").exists():
        raise RunError(f"{web / 'node_modules'} lacks Vite; install the web UI's packages "
                       "(cd web && npm ci)")
    done = subprocess.run(["node", str(HERE / "rpc_bundle.mjs"), str(web)],
                          capture_output=True, text=True)
    if done.returncode != 0:
        raise RunError(f"bundling {web / 'foundation' / 'rpc.ts'} failed:\n{done.stderr}")
    return done.stdout


def rpc_latency(ctx):
    """1,000 sequential rpcCall("ping") beside 1,000 raw round trips, in ms."""
    rounds = ctx.options.rpc_rounds
    script = (bundle_rpc_module(web_tree(ctx.build)) +
              f"const ROUND_TRIPS = {ROUND_TRIPS}, ROUNDS = {rounds};\n" +
              (HERE / "rpc_round.js").read_text())
    shell = Shell(ctx.build)
    with shell.start_session(ctx.env(), ctx.options.timeout) as run:
        # A batch takes about a second; allow for a machine that is busy.
        with shell.control(run, ctx.options.timeout + 10 * rounds) as control:
            times = control.value("main", script)
    for kind in ("rpc", "raw"):
        log(f"{kind}: " + ", ".join(f"{ms:.0f}" for ms in times[kind]) + f" ms per {ROUND_TRIPS}")
    return [Figure.of_medians(f'{ROUND_TRIPS} sequential rpcCall("ping") from the main page, '
                              f"vs {ROUND_TRIPS} raw WebSocket round trips", "ms",
                              times["rpc"], times["raw"], target=1.10)]
