"""Figures that need no desktop: the start_daemon fast path (its Google
Benchmark beside two raw system calls) and the web UI bundle's size."""

import json
import subprocess
import tempfile
from pathlib import Path

from figures import Figure
from programs import RunError, web_tree
from sampling import log

# The web UI before it was rewritten, Brotli-compressed.
BUNDLE_BASELINE_BYTES = {"js": 109_632, "css": 6_158}
BUNDLE_TARGET_BYTES = {"js": 45_000, "css": 5_000}


def repetitions_cpu_ns(report, benchmark):
    """CPU time per iteration of each repetition of a benchmark."""
    times = [entry["cpu_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[entry["time_unit"]]
             for entry in report["benchmarks"]
             # Names carry the repetitions ("BM_X/repeats:9").
             if entry["run_name"].split("/")[0] == benchmark and entry["run_type"] == "iteration"]
    if not times:
        raise RunError(f"start_daemon_bench reported no repetitions of {benchmark}")
    return times


def start_daemon_fast_path(ctx):
    """Median CPU time per start_daemon fast path, beside waitpid + kill(0)."""
    program = Path(ctx.build) / "start_daemon_bench"
    if not program.exists():
        raise RunError(f"{program} is missing; build first (make build)")
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        log("start_daemon fast path: running its Google Benchmark")
        done = subprocess.run([str(program), f"--benchmark_out={out.name}",
                               "--benchmark_out_format=json"], capture_output=True, text=True)
        if done.returncode != 0:
            raise RunError(f"start_daemon_bench failed:\n{done.stderr}")
        report = json.loads(Path(out.name).read_text())
    return [Figure.of_medians("start_daemon fast path, vs waitpid + kill(0)", "ns CPU",
                              repetitions_cpu_ns(report, "BM_StartDaemonFastPath"),
                              repetitions_cpu_ns(report, "BM_RawSyscallsBaseline"), target=1.5)]


def bundle_size(ctx):
    """The embedded web UI's script and style assets after Brotli."""
    web = web_tree(ctx.build)
    done = subprocess.run(["node", str(web / "scripts" / "bundle-size.mjs")],
                          capture_output=True, text=True)
    if done.returncode != 0:
        raise RunError(f"bundle-size.mjs failed:\n{done.stderr}")
    sizes = json.loads(done.stdout)
    return [Figure.budget(f"web UI {kind.upper()} after Brotli, vs the previous UI", "bytes",
                          [sizes[kind]], BUNDLE_TARGET_BYTES[kind],
                          baseline=BUNDLE_BASELINE_BYTES[kind]) for kind in ("js", "css")]
