"""Finding processes by what /proc shows of them."""

from pathlib import Path


def pids_where(test):
    """Ids of the processes whose /proc directory passes `test`; a process
    that ends meanwhile, or whose entries are not ours to read, is passed over."""
    found = []
    for proc in Path("/proc").iterdir():
        if not proc.name.isdigit():
            continue
        try:
            if test(proc):
                found.append(int(proc.name))
        except OSError:
            continue
    return found
