"""Progress lines and taking samples of several programs in turn."""

import sys


def log(text):
    print(f"[bench] {text}", file=sys.stderr, flush=True)


def in_turn(programs, rounds, measure):
    """Runs measure(program) for every program, round after round; returns
    the samples by program name. In turn, so that a noisy neighbour on the
    machine hits a program and its baseline alike."""
    samples = {p.name: [] for p in programs}
    for n in range(rounds):
        for p in programs:
            samples[p.name].append(measure(p))
            last = samples[p.name][-1]
            shown = " / ".join(f"{v:.1f}" for v in last) if isinstance(last, tuple) else f"{last:.1f}"
            log(f"{p.name}, run {n + 1}/{rounds}: {shown}")
    return samples
