"""The figures `make bench` reports. Each measurement function takes the run's
context and returns its figures; to add a figure, add a function to
MEASUREMENTS. Programs are run one at a time and in turn, so that a noisy
neighbour on the machine hits the shell and its baseline alike."""

import sys
import time

import proctree
from figures import Figure
from programs import Baseline, Shell


def log(text):
    print(f"[bench] {text}", file=sys.stderr, flush=True)


def in_turn(programs, rounds, measure):
    """Runs measure(program) for every program, round after round; returns
    the samples by program name."""
    samples = {p.name: [] for p in programs}
    for n in range(rounds):
        for p in programs:
            samples[p.name].append(measure(p))
            log(f"{p.name}, run {n + 1}/{rounds}: {samples[p.name][-1]:.1f}")
    return samples


def launch_time(ctx):
    """Launch until all three pages have loaded, in milliseconds."""
    shell, baseline = Shell(ctx.build), Baseline(ctx.build, "--shared")

    def measure(program):
        run = program.start(ctx.env())
        try:
            return program.wait_loaded(run, ctx.options.timeout) * 1000
        finally:
            run.stop()

    log("launch time: one unmeasured run each to fill the page cache")
    for p in (shell, baseline):
        measure(p)
    ms = in_turn((shell, baseline), ctx.options.launch_runs, measure)
    return [Figure.of_medians("launch to three pages loaded, vs baseline --shared", "ms",
                              ms[shell.name], ms[baseline.name], target=1.15)]


def memory_of(run):
    """Total PSS in MiB of a program and its WebKit helper processes (web and
    network processes); a daemon the shell started is not the shell's."""
    tree = proctree.descendants(run.pid, proctree.processes())
    counted = [(p.comm, *proctree.memory_kib(p.pid))
               for p in tree if p.pid == run.pid or p.comm.startswith("WebKit")]
    log(f"{run.name}: PSS (anonymous) in MiB: " +
        ", ".join(f"{comm} {pss / 1024:.1f} ({anon / 1024:.1f})" for comm, pss, anon in counted))
    return sum(pss for _, pss, _ in counted) / 1024


def memory(ctx):
    """Total PSS some time after start (60 s unless --settle says otherwise)."""
    shell = Shell(ctx.build)
    separate, shared = Baseline(ctx.build, "--separate"), Baseline(ctx.build, "--shared")
    settle = ctx.options.settle

    def measure(program):
        run = program.start(ctx.env())
        try:
            program.wait_loaded(run, ctx.options.timeout)
            time.sleep(max(0.0, settle - run.elapsed()))
            return memory_of(run)
        finally:
            run.stop()

    mib = in_turn((shell, separate, shared), ctx.options.memory_runs, measure)
    name = f"total PSS {settle:g} s after start"
    return [
        Figure.of_medians(f"{name}, vs baseline --separate", "MiB", mib[shell.name],
                          mib[separate.name], target=0.60),
        Figure.of_medians(f"{name}, vs baseline --shared", "MiB", mib[shell.name],
                          mib[shared.name], target=1.20),
    ]


MEASUREMENTS = [launch_time, memory]
