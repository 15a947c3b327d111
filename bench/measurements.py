"""The figures `make bench` reports. Each measurement function takes the run's
context and returns its figures; to add a figure, add a function to
MEASUREMENTS. Programs are run one at a time and in turn."""

import time

import proctree
from figures import Figure
from idle import idle_cpu
from page_rpc import rpc_latency
from programs import Baseline, Shell
from sampling import in_turn, log
from static_figures import bundle_size, start_daemon_fast_path

# The splash stays up at least this long before it hands over to the main
# window, so a session cannot be shown sooner than the pages load plus this.
SPLASH_MINIMUM_MS = 1200
# RestartLimits::served_well, with a margin.
DAEMON_SERVED_WELL_S = 11


def launch_time(ctx):
    """Launch until all three pages have loaded, and until the main window
    shows a session ID, in milliseconds. Each launch of the shell gives both."""
    shell, baseline = Shell(ctx.build), Baseline(ctx.build, "--shared")
    session_ms = []

    def measure(program):
        with program.start(ctx.env()) as run:
            loaded = program.wait_loaded(run, ctx.options.timeout) * 1000
            if program is shell:
                session_ms.append(shell.wait_session(run, ctx.options.timeout) * 1000)
                log(f"shell: session ID shown after {session_ms[-1]:.1f} ms")
            return loaded

    log("launch time: one unmeasured run each to fill the page cache")
    for p in (shell, baseline):
        measure(p)
    session_ms.clear()
    ms = in_turn((shell, baseline), ctx.options.launch_runs, measure)
    with_splash = [t + SPLASH_MINIMUM_MS for t in ms[baseline.name]]
    return [
        Figure.of_medians("launch to three pages loaded, vs baseline --shared", "ms",
                          ms[shell.name], ms[baseline.name], target=0.90),
        Figure.of_medians(f"launch to main showing the session ID, median, vs baseline --shared "
                          f"+ {SPLASH_MINIMUM_MS} ms", "ms", session_ms, with_splash, target=1.00),
        # A stall in one launch of ten hides behind the median.
        Figure(f"launch to main showing the session ID, worst of {len(session_ms)}, vs the "
               f"baseline's worst + {SPLASH_MINIMUM_MS} ms", "ms", max(session_ms),
               max(with_splash), target=1.10, samples=session_ms, baseline_samples=with_splash),
        Figure.of_medians("daemon killed to main showing a new session, vs median launch to "
                          "session ID", "ms", recovery_ms(ctx, shell), session_ms, target=0.75),
    ]


def background_start(ctx):
    """The start with the desktop (`--background`: no splash, main out of
    view) against a plain launch, until the main page holds a session: the
    daemon is up and unattended access ready, however quietly."""
    plain, quiet = Shell(ctx.build), Shell(ctx.build, ["--background"])

    def measure(program):
        with program.start(ctx.env()) as run:
            return program.wait_session_held(run, ctx.options.timeout) * 1000

    log("background start: one unmeasured run each to fill the page cache")
    for p in (quiet, plain):
        measure(p)
    ms = in_turn((quiet, plain), ctx.options.launch_runs, measure)
    return [Figure.of_medians("background launch to main holding a session, vs a plain launch",
                              "ms", ms[quiet.name], ms[plain.name], target=1.00)]


def recovery_ms(ctx, shell):
    """Kills the daemon of one running shell again and again; milliseconds
    until main shows a new session, each time."""
    with shell.start_session(ctx.env(), ctx.options.timeout) as run:
        times = []
        for _ in range(ctx.options.launch_runs):
            # A daemon that ends before it has served this long counts
            # towards the shell's giving up on it, and the next one is first
            # watched for a while: the crash measured here is a single one.
            time.sleep(DAEMON_SERVED_WELL_S)
            times.append(shell.recover_from_daemon_kill(run, ctx.options.timeout) * 1000)
            log(f"shell: new session shown {times[-1]:.1f} ms after the daemon was killed")
        return times


def memory_of(run, others_seen):
    """Total PSS and total USS in MiB of a program and its WebKit helper
    processes; appends how many other WebKit processes ran meanwhile."""
    own = proctree.program_processes(run.pid)
    counted = [(p.comm, *proctree.memory_kib(p.pid)) for p in own]
    others = proctree.others_running({p.pid for p in own})
    others_seen.append(len(others))
    log(f"{run.name}: PSS / USS (anonymous) in MiB: " +
        ", ".join(f"{comm} {pss / 1024:.1f} / {uss / 1024:.1f} ({anon / 1024:.1f})"
                  for comm, pss, uss, anon in counted) +
        f"; {len(others)} other WebKit processes on the machine")
    return tuple(sum(kib) / 1024 for kib in zip(*(c[1:3] for c in counted)))


def memory(ctx):
    """Total PSS and USS some time after start (60 s unless --settle says
    otherwise)."""
    shell = Shell(ctx.build)
    separate, shared = Baseline(ctx.build, "--separate"), Baseline(ctx.build, "--shared")
    # The engine's own least: one static line of text with the shell's engine
    # settings. No program on this engine goes below it, so it shows how low
    # the ratios above can go at all.
    floor = Baseline(ctx.build, "--floor")
    settle = ctx.options.settle

    def measure(program):
        with program.start(ctx.env()) as run:
            program.wait_loaded(run, ctx.options.timeout)
            time.sleep(max(0.0, settle - run.elapsed()))
            return memory_of(run, ctx.webkit_others_seen)

    readings = in_turn((shell, separate, shared, floor), ctx.options.memory_runs, measure)
    figures = []
    for n, kind in enumerate(("PSS", "USS")):
        mib = {name: [r[n] for r in runs] for name, runs in readings.items()}
        for baseline in (separate, shared):
            # Private memory is read beside PSS: what the program alone
            # holds, though library code that another program maps as well
            # drops out of it.
            figures.append(Figure.of_medians(
                f"total {kind} {settle:g} s after start, vs {baseline.name}", "MiB",
                mib[shell.name], mib[baseline.name], target=None))
    pss = {name: [r[0] for r in runs] for name, runs in readings.items()}
    for baseline in (separate, shared):
        figures.append(Figure.of_medians(
            f"total PSS {settle:g} s after start of {floor.name} (one line of text), "
            f"vs {baseline.name}", "MiB", pss[floor.name], pss[baseline.name], target=None))
    # The shell is judged against the floor: what it adds to the engine is
    # what it can change.
    figures.append(Figure.of_medians(f"total PSS {settle:g} s after start, vs {floor.name}",
                                     "MiB", pss[shell.name], pss[floor.name], target=1.15))
    return figures


MEASUREMENTS = [launch_time, background_start, memory, idle_cpu, rpc_latency, start_daemon_fast_path, bundle_size]
