"""Links that would open a new window go to the desktop's URL opener, for web,
mail and phone links only."""

from desktop import wait_for


def install_recording_handler(shell, schemes):
    """Registers a desktop entry as the default handler of `schemes` that writes
    every URL it is given to a file."""
    record = shell.home / "opened.txt"
    apps = shell.home / "data" / "applications"
    apps.mkdir(parents=True, exist_ok=True)
    (apps / "recorder.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Recorder\n"
        f"Exec=/bin/sh -c 'echo \"$1\" >> {record}' sh %u\n"
        "MimeType=" + "".join(f"x-scheme-handler/{s};" for s in schemes) + "\n")
    config = shell.home / "config"
    config.mkdir(parents=True, exist_ok=True)
    (config / "mimeapps.list").write_text(
        "[Default Applications]\n" + "".join(f"x-scheme-handler/{s}=recorder.desktop\n"
                                             for s in schemes))
    return record


def click_link(shell, href, target="_blank", ctrl=False):
    shell.eval("main", f"""
        const a = document.createElement('a');
        a.href = {href!r}; a.target = {target!r}; a.textContent = 'link';
        document.body.append(a);
        a.dispatchEvent(new MouseEvent('click', {{bubbles: true, cancelable: true, button: 0,
                                                  ctrlKey: {str(ctrl).lower()}}}));
        a.remove();
        return null""")


def test_new_window_links_go_to_the_opener(shell_factory):
    shell = shell_factory()
    record = install_recording_handler(shell, ["https", "mailto", "ftp"])
    shell.launch()
    shell.wait_loaded("main")
    click_link(shell, "ftp://example.com/file")  # not a scheme the opener takes
    click_link(shell, "https://example.com/help")
    click_link(shell, "mailto:support@example.com", target="", ctrl=True)
    wait_for(lambda: record.exists() and len(record.read_text().split()) >= 2,
             what="the opener to be called")
    assert sorted(record.read_text().split()) == ["https://example.com/help",
                                                  "mailto:support@example.com"]
    assert shell.eval("main", "return location.href")["ok"] == "qualmor://localhost/?window=main"
