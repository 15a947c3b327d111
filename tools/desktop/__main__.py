"""Runs a command on a virtual desktop of its own (Xvfb 1920x1080x24, openbox,
a compositing manager and a private session bus), ends the desktop after the
command and exits with the command's status. With QUALMOR_KEEP_DISPLAY=1 and a
display already set, the command runs on that display instead.

    scripts/with-desktop [--world NAME] [--monitors 2] [--screenshots DIR] [--] CMD [ARG…]

--world picks the desktop: openbox (the default, on Xvfb), or a headless
Wayland desktop with XWayland: gnome (no tray host, as Fedora ships it),
gnome-appindicator (as Ubuntu ships it), kde (Plasma) or sway."""

import argparse
import os
import shutil
import signal
import subprocess
import sys
from pathlib import Path

from .world import Desktop
from .worlds import WORLDS, make_world

SHOT_INTERVAL_S = 2
SHOTS_KEPT = 30


def parse_args():
    parser = argparse.ArgumentParser(prog="scripts/with-desktop", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--world", choices=list(WORLDS), default="openbox",
                        help="the desktop to run on (default: openbox on Xvfb)")
    parser.add_argument("--monitors", type=int, choices=(1, 2), default=1,
                        help="two 1920x1080 monitors side by side (Xorg's dummy driver, as root)")
    parser.add_argument("--screenshots", type=Path, metavar="DIR",
                        help=f"write a picture of the desktop to DIR every {SHOT_INTERVAL_S} s "
                             f"while the command runs (latest.png the newest; the last "
                             f"{SHOTS_KEPT} are kept)")
    parser.add_argument("command", nargs=argparse.REMAINDER, help="the command and its arguments")
    args = parser.parse_args()
    if args.command[:1] == ["--"]:
        args.command = args.command[1:]
    if not args.command:
        parser.error("a command to run is missing")
    if args.monitors != 1 and args.world != "openbox":
        parser.error("two monitors are offered by the openbox world only")
    return args


def keep_screenshots(desktop, child, folder):
    """Pictures the desktop every few seconds until `child` ends."""
    folder.mkdir(parents=True, exist_ok=True)
    taken = 0
    while True:
        try:
            child.wait(timeout=SHOT_INTERVAL_S)
            return
        except subprocess.TimeoutExpired:
            pass
        taken += 1
        shot = folder / f"desktop-{taken:04d}.png"
        if desktop.screenshot(shot):
            shutil.copy(shot, folder / "latest.png")
        # By time, not name: an earlier run's pictures carry the same numbers.
        shots = sorted(folder.glob("desktop-*.png"), key=lambda p: p.stat().st_mtime_ns)
        for old in shots[:-SHOTS_KEPT]:
            old.unlink()


def run(desktop, command, screenshots):
    try:
        child = subprocess.Popen(command, env={**os.environ, **desktop.env})
    except OSError as error:
        print(f"with-desktop: {command[0]}: {error.strerror}", file=sys.stderr)
        return 127
    # A Ctrl-C reaches the command from the terminal as it reaches us, so we
    # only wait for it to end; a signal sent to us alone is passed on.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, lambda signum, _frame: child.send_signal(signum))
    if screenshots:
        keep_screenshots(desktop, child, screenshots)
    status = child.wait()
    return 128 - status if status < 0 else status


def main():
    args = parse_args()
    if os.environ.get("DISPLAY") and os.environ.get("QUALMOR_KEEP_DISPLAY") == "1":
        os.execvp(args.command[0], args.command)
    if args.world == "openbox":
        desktop = Desktop(monitors=args.monitors, plain=True)
    else:
        desktop = make_world(args.world)
    try:
        try:
            desktop.start()
        except (OSError, RuntimeError, AssertionError, subprocess.CalledProcessError) as error:
            print(f"with-desktop: the desktop did not start: {error}", file=sys.stderr)
            return 1
        if args.world != "openbox":
            shown = " ".join(f"{k}={desktop.env[k]}" for k in
                             ("WAYLAND_DISPLAY", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                              "XDG_RUNTIME_DIR", "XDG_DATA_HOME") if k in desktop.env)
            print(f"with-desktop: {args.world} is up ({shown}); its logs are in "
                  f"{desktop.scratch}", file=sys.stderr)
        return run(desktop, args.command, args.screenshots)
    finally:
        desktop.stop()


if __name__ == "__main__":
    sys.exit(main())
