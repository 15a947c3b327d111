"""A daemon that keeps stopping is not started without end, and its brief
credentials are not passed off as a session; a healthy daemon is started once
per launch and its first session stays on screen."""

import os
import signal
import threading
import time
from pathlib import Path

from desktop import wait_for
from shell import DAEMON

SAMPLE = """
const text = (selector) => document.querySelector(selector)?.textContent ?? null;
return {
  id: text('[data-testid="session-id"] .qualmor-selectable'),
  stopping: text('[data-testid="daemon-stopping"] h2'),
  last: text('[data-testid="daemon-stopping-last"]'),
  lost: text('[data-testid="session-lost"]'),
  body: document.body.innerText,
};"""

ERROR_TEXTS = ("Connection error", "Session could not be started", "Connection lost",
               "Timed out establishing connection", "keeps stopping")


def sample(shell):
    answer = shell.eval("main", SAMPLE)
    assert "ok" in answer, answer
    return answer["ok"]


# The bridge carries each request of a page to the shell, and the shell's
# answer back, as DOM events in the page's own document. Counting those
# counts what a page asks, also what the shell refuses before any daemon is
# spawned: here the start_daemon requests a page sends after the shell has
# told it that the daemon keeps stopping.
WATCH_START_REQUESTS = """
if (window.__startRequests === undefined) {
  const asked = new Set();
  const seen = { refused: false, afterRefusal: 0 };
  window.__startRequests = seen;
  document.addEventListener('qualmor-host:request', (e) => {
    try {
      const { id, command } = JSON.parse(e.detail);
      if (command !== 'start_daemon') return;
      if (seen.refused) seen.afterRefusal += 1;
      asked.add(id);
    } catch {}
  });
  document.addEventListener('qualmor-host:response', (e) => {
    try {
      const { id, code } = JSON.parse(e.detail);
      if (asked.delete(id) && code === 'daemon-keeps-stopping') seen.refused = true;
    } catch {}
  });
}
return window.__startRequests;"""
PAGES = ("splash", "main", "connected-indicator")


def watch_start_requests(shell):
    """Starts the count in every page; the splash may have handed over already."""
    for page in PAGES[1:]:
        shell.wait_loaded(page)
    start_requests(shell)


def start_requests(shell):
    """{page: {refused, afterRefusal}}, None for a page that is gone."""
    return {page: shell.eval(page, WATCH_START_REQUESTS).get("ok") for page in PAGES}


def assert_no_page_starts_it_again(shell, seconds):
    """Once refused, no page asks for the daemon again on its own, and the
    shell starts none."""
    spawns = shell.spawns()
    assert spawns <= 3
    time.sleep(seconds)
    seen = start_requests(shell)
    assert seen["main"]["refused"], seen
    assert all(page is None or page["afterRefusal"] == 0 for page in seen.values()), seen
    assert shell.spawns() == spawns


def shows_id(page):
    return page["id"] is not None and any(ch.isdigit() for ch in page["id"])


def flaky_daemon(home):
    """The stand-in behind a script that makes it end one second after its
    start while the file `crash` is in the home directory."""
    script = home / "flaky-daemon"
    script.write_text("#!/bin/sh\n"
                      f'[ -e "{home}/crash" ] && export QUALMOR_STANDIN_EXIT_AFTER_S=1\n'
                      f'exec "{DAEMON}"\n')
    script.chmod(0o755)
    (home / "crash").touch()
    return script


def test_a_daemon_that_keeps_stopping_is_given_up_then_tried_again(shell_factory, artifacts,
                                                                   desktop):
    shell = shell_factory()
    shell.env["QUALMOR_DAEMON_EXE"] = str(flaky_daemon(shell.home))
    shell.launch()
    started = time.monotonic()
    watch_start_requests(shell)
    ids = set()
    page = None
    while time.monotonic() - started < 40:
        page = sample(shell)
        if shows_id(page):
            ids.add(page["id"])
        if page["stopping"]:
            break
        time.sleep(0.1)
    given_up = time.monotonic() - started
    desktop.screenshot(artifacts / "keeps-stopping.png")
    assert page["stopping"] == "The host service keeps stopping", page
    assert page["last"] == "Last ended with exit status 0"
    assert not shows_id(page)
    # Only the first daemon, which nobody yet knew to distrust, got as far
    # as the screen; none of those started after it.
    assert len(ids) <= 1, ids
    assert given_up < 30
    assert ("[pondra] daemon keeps stopping (ended 3 times in a row; last: exit status 0)"
            " — not starting it again until asked to try again") in shell.log_lines()

    assert_no_page_starts_it_again(shell, 5)
    assert sample(shell)["stopping"]

    (shell.home / "crash").unlink()
    clicked = shell.eval("main", "document.querySelector('[data-testid=\"daemon-stopping\"] "
                                 "button').click(); return true;")
    assert clicked.get("ok") is True, clicked
    after = wait_for(lambda: (p := sample(shell)) and shows_id(p) and p, timeout=30,
                     what="a session after trying again")
    assert not after["stopping"] and not after["lost"]
    assert "[pondra] trying the daemon again" in shell.log_lines()
    assert "Connected to relay server" in after["body"]


def children_of(pid):
    found = []
    for task in Path(f"/proc/{pid}/task").glob("*"):
        try:
            found += [int(child) for child in (task / "children").read_text().split()]
        except OSError:
            continue
    return found


def daemons_of(pid):
    """The shell's daemons: each runs under a keeper of its own, and the
    shell's web processes are its children too."""
    named = []
    for child in children_of(pid) + [g for c in children_of(pid) for g in children_of(c)]:
        try:
            if Path(f"/proc/{child}/comm").read_text().startswith("Qualmor.Host.D"):
                named.append(child)
        except OSError:
            continue
    return named


def sockets_of(pid):
    try:
        return sum(os.readlink(fd).startswith("socket:") for fd in Path(f"/proc/{pid}/fd").iterdir())
    except OSError:
        return 0


def kill_on_first_connection(shell, stop):
    """Ends every daemon of the shell as soon as it has accepted a
    connection: idle, the stand-in holds only its listening socket."""
    while not stop.is_set():
        for child in daemons_of(shell.proc.pid):
            if sockets_of(child) >= 2:
                try:
                    os.kill(child, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        time.sleep(0.005)


def test_a_daemon_that_dies_on_every_connection_is_given_up(shell_factory):
    shell = shell_factory().launch()
    watch_start_requests(shell)
    stop = threading.Event()
    killer = threading.Thread(target=kill_on_first_connection, args=(shell, stop), daemon=True)
    killer.start()
    try:
        page = wait_for(lambda: (p := sample(shell)) and p["stopping"] and p, timeout=60,
                        what="the notice that the host service keeps stopping")
        assert page["last"] == "Last ended by signal 9 (SIGKILL)"
        assert not shows_id(page)
        assert_no_page_starts_it_again(shell, 3)
    finally:
        stop.set()
        killer.join()


def test_one_daemon_per_launch_and_no_error_before_the_session(shell_factory):
    shell = shell_factory()
    for launch in range(10):
        shell.launch()
        seen = []
        first = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            page = sample(shell)
            seen.append(page)
            if shows_id(page):
                first = first or (time.monotonic(), page["id"])
                if time.monotonic() - first[0] > 1.5:
                    break
            time.sleep(0.05)
        assert first, f"no session on launch {launch + 1}"
        for page in seen:
            assert page["lost"] is None and page["stopping"] is None, (launch, page)
            assert not any(text in page["body"] for text in ERROR_TEXTS), (launch, page["body"])
        # The first session ID shown stays.
        assert {p["id"] for p in seen if shows_id(p)} == {first[1]}, launch
        lines = shell.log_lines()[shell.log_start:]
        assert shell.spawns() == 1, (launch, lines)
        assert not any("restart_daemon_in_place" in line for line in lines), launch
        shell.proc.terminate()
        assert shell.proc.wait(timeout=10) == 0
