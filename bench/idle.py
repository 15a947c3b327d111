"""What the shell costs while nobody uses it: CPU time over a stretch of
idling with the main window showing its session and the indicator hidden."""

import statistics
import time

import proctree
from figures import Figure
from programs import RunError, Shell
from sampling import log

# Start-up has a tail after the session ID shows (the daemon restarted in
# place once, the pages reconnecting); idling starts after it.
QUIET_AFTER_SESSION_SECONDS = 5


# What the shell may add to its idle CPU time by asking its daemon whether it
# still answers, in per cent of one core.
HEARTBEAT_TARGET = 0.01


def cpu_by_process(run):
    """CPU seconds so far of the shell and each of its WebKit processes, by
    pid. The daemon is a product of its own and not counted."""
    return {p.pid: proctree.cpu_seconds(p.pid) for p in proctree.program_processes(run.pid)}


def precise_cpu_by_thread(run):
    """The scheduler's account of every thread of the shell and its WebKit
    processes, by (pid, thread id)."""
    return {(p.pid, tid): t for p in proctree.program_processes(run.pid)
            for tid, t in proctree.precise_thread_cpu_seconds(p.pid).items()}


def cpu_by_thread(run):
    """CPU seconds so far of every thread of the shell and its WebKit
    processes, by (process name, thread id, thread name)."""
    return {(p.comm, *thread): t for p in proctree.program_processes(run.pid)
            for thread, t in proctree.thread_cpu_seconds(p.pid).items()}


def log_busiest_threads(before, after, count=6):
    """What woke while nothing happened: the threads that used most time."""
    used = sorted(((t - before.get(key, 0.0), key) for key, t in after.items()), reverse=True)
    busiest = [f"{comm}/{name} {1000 * t:.0f} ms" for t, (comm, _, name) in used[:count] if t > 0]
    # Time is counted in clock ticks (10 ms); threads that ended took theirs along.
    log("idle CPU by thread: " + (", ".join(busiest) or "no live thread used a clock tick"))


def visibility(control, window):
    return control.value(window, "return document.visibilityState")


def idle_cpu(ctx):
    """CPU time over --idle seconds, in percent of one core; and what of it
    the heartbeat adds, from runs with and without it taken in turn."""
    shell = Shell(ctx.build)
    seconds = ctx.options.idle

    def measure(env):
        with shell.start_session(env, ctx.options.timeout) as run:
            time.sleep(QUIET_AFTER_SESSION_SECONDS)
            with shell.control(run, ctx.options.timeout) as control:
                state = {w: visibility(control, w) for w in ("main", "connected-indicator")}
            if state != {"main": "visible", "connected-indicator": "hidden"}:
                raise RunError(f"shell is not at rest: page visibility {state}")
            before, threads_before = cpu_by_process(run), cpu_by_thread(run)
            precise_before = precise_cpu_by_thread(run)
            time.sleep(seconds)
            after = cpu_by_process(run)
            precise_after = precise_cpu_by_thread(run)
            log_busiest_threads(threads_before, cpu_by_thread(run))
            gone = before.keys() - after.keys()
            if gone:
                log(f"shell: processes {sorted(gone)} ended while idling; their time is lost")
            # A process that started meanwhile counts in full.
            used = sum(t - before.get(pid, 0.0) for pid, t in after.items())
            # Threads that ended meanwhile took their time along: both runs
            # lose alike.
            precise = sum(t - precise_before.get(key, 0.0) for key, t in precise_after.items())
            return 100 * used / seconds, 100 * precise / seconds

    samples, precise = [], {"with": [], "without": []}
    for n in range(ctx.options.idle_runs):
        # In turn, so that the machine's own drift falls on both alike.
        for kind in ("with", "without") if n % 2 == 0 else ("without", "with"):
            env = ctx.env() if kind == "with" else {**ctx.env(), "QUALMOR_TEST_NO_HEARTBEAT": "1"}
            ticks, exact = measure(env)
            precise[kind].append(exact)
            if kind == "with":
                samples.append(ticks)
            log(f"shell idle {kind} heartbeat, run {n + 1}/{ctx.options.idle_runs}: "
                f"{ticks:.3f} % of one core ({exact:.4f} % by the scheduler's account)")
    added = statistics.median(precise["with"]) - statistics.median(precise["without"])
    return [Figure.budget(f"CPU time over {seconds:g} s idle (main shown, indicator hidden; "
                          "daemon not counted)", "% of a core", samples, target=0.10),
            Figure.budget(f"CPU time the heartbeat adds over {seconds:g} s idle (with minus "
                          "without, by the scheduler's account)", "% of a core", [added],
                          target=HEARTBEAT_TARGET)]
