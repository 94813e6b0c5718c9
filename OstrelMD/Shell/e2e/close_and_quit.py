"""With autosave off, closing a window or quitting while a document holds typing that was never
saved asks first. Ctrl+W asks, and Cancel keeps the window and the typing; with the file changed
on disk meanwhile, Save writes nothing and the window stays and says why; the window's close
button asks, and Discard closes it and leaves the file as it was; the document handed over again
while its window asks keeps the window open on it; Ctrl+Q with typing in two windows asks once for
both, a document handed over calls the quit off, and Save writes both files and quits."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The document pane's steps: its modes, the source editor, the settings written before the start.
sys.path.insert(0, os.path.join(HERE, "..", "..", "DocumentView", "e2e"))

from ostrel_e2e import (Journey, check, click, do_action, file_text, find_all, find_first, has_room, key, role,  # noqa: E402
                        screenshot, settled_extents, type_text, wait_until)

from close_steps import alerts, answer, body_of, bring_forward, the_alert  # noqa: E402
from pane_steps import SOURCE_EDITOR, start_settings, text_of  # noqa: E402

HERON = "# Heron\n\nThe heron waits.\n"
WREN = "# Wren\n\nSmall and loud.\n"
KITE = "# Kite\n\nIt hangs on the wind.\n"
THEIRS = "# Heron\n\nWritten by another program.\n"


def in_window(app, title, predicate, what, timeout=30):
    return wait_until(lambda: find_first(app.frame(title), predicate), timeout=timeout,
                      what=f"{what} in the window '{title}'")


def type_into(app, title, words):
    """Split in the window's toolbar, then `words` typed at the end of its source editor, until the
    status under the editor says the document is edited."""
    bring_forward(app, title)
    split = in_window(app, title, lambda node: role(node) in ("push button", "toggle button") and node.name == "Split"
                      and has_room(node), "the toolbar's Split button")
    do_action(split, "click")
    editor = in_window(app, title, lambda node: node.name == SOURCE_EDITOR and has_room(node, 100), "the source editor")
    wait_until(lambda: text_of(editor).startswith("# "), what=f"the editor of {title} to hold its text")
    x, y, width, height = settled_extents(editor)
    click(x + width // 2, y + height // 2)
    key("ctrl+End")
    type_text(words)
    wait_until(lambda: words in text_of(editor), what=f"the typing in {title}")
    in_window(app, title, lambda node: (node.name or "").endswith(", Edited"), "the status 'Edited'")
    return editor


with Journey("shell-close-and-quit") as journey:
    start_settings(files_autosave=False)
    app = journey.start_app_ready()
    heron = journey.file("heron.md", HERON)
    wren = journey.file("wren.md", WREN)
    kite = journey.file("kite.md", KITE)
    check(journey.run_program(heron, wren, kite) == 0, "the files were handed to the running application")
    for title in ("heron.md", "wren.md", "kite.md"):
        app.wait_for_frame(title)

    # Ctrl+W asks; Cancel keeps the window, its typing, and the file as it was.
    editor = type_into(app, "heron.md", " It has waited all day.")
    key("ctrl+w")
    alert = the_alert(app)
    body = body_of(alert)
    check("\u201cheron.md\u201d" in body, f"the alert names the document: {body!r}")
    for name in ("Cancel", "Discard", "Save"):
        answer_button = find_first(alert, lambda node: role(node) in ("push button", "button")
                                   and node.name == name)
        check(answer_button is not None, f"the alert offers {name}")
    screenshot(os.path.join(journey.artifacts, "shell-close-and-quit-asked.png"))
    answer(app, alert, "Cancel")
    wait_until(lambda: not alerts(app), what="the alert to go")
    check(app.frame("heron.md") is not None, f"the window stays: {app.frame_titles()}")
    typed = text_of(editor)
    check("It has waited all day." in typed, f"the typing is kept: {typed!r}")
    check(file_text(heron) == HERON, f"nothing was written: {file_text(heron)!r}")

    # The file changes on disk under the typing: Save does not write over it; the window stays and
    # says why.
    with open(heron, "w") as handle:
        handle.write(THEIRS)
    in_window(app, "heron.md", lambda node: role(node) in ("push button", "button")
              and node.name in ("Keep Mine", "Keep Mine Keep Mine") and has_room(node, 1), "the conflict banner",
              timeout=60)
    bring_forward(app, "heron.md")
    key("ctrl+w")
    answer(app, the_alert(app), "Save")
    failure = wait_until(lambda: find_first(app.accessible(), lambda node: role(node) == "label"
                                            and node.name == "Changes Not Saved" and has_room(node, 1)),
                         what="the notice that nothing was saved")
    notice = wait_until(lambda: find_first(app.accessible(), lambda node: role(node) == "label"
                                           and "was not saved" in (node.name or "") and has_room(node, 1)),
                        what="the notice's reason")
    check("\u201cheron.md\u201d was not saved: the file changed on disk while you were editing." in notice.name,
          f"the notice says why: {notice.name!r}")
    screenshot(os.path.join(journey.artifacts, "shell-close-and-quit-not-saved.png"))
    ok = wait_until(lambda: find_first(app.accessible(), lambda node: role(node) in ("push button", "button")
                                       and node.name in ("OK", "OK OK") and has_room(node, 1)),
                    what="the notice's OK button")
    do_action(ok, "click")
    wait_until(lambda: not find_all(app.accessible(), lambda node: node.name == failure.name and has_room(node, 1)),
               what="the notice to go")
    check(app.frame("heron.md") is not None, f"the window stays: {app.frame_titles()}")
    check(file_text(heron) == THEIRS, f"the file keeps what was written on disk: {file_text(heron)!r}")
    check("It has waited all day." in text_of(editor), f"the typing is kept: {text_of(editor)!r}")

    # The close button asks too; Discard closes the window and writes nothing.
    bring_forward(app, "heron.md")
    close = in_window(app, "heron.md", lambda node: role(node) in ("push button", "button") and node.name == "Close"
                      and has_room(node, 1), "the window's close button")
    do_action(close, "click")
    alert = the_alert(app)
    answer(app, alert, "Discard")
    wait_until(lambda: app.frame("heron.md") is None, what="the window of heron.md to close")
    check(app.is_running(), "the other windows keep the application running")
    check(file_text(heron) == THEIRS, f"the discarded typing was not written: {file_text(heron)!r}")

    # The document asked for again while its window is closing, the question up: the close is
    # called off, and the window stays on it with its typing.
    editor = type_into(app, "wren.md", " It sings from the hedge.")
    key("ctrl+w")
    the_alert(app)
    check(journey.run_program(wren) == 0, "wren.md was handed to the running application again")
    wait_until(lambda: not alerts(app), what="the question about closing wren.md to go")
    check(app.frame("wren.md") is not None, f"the window of wren.md stays: {app.frame_titles()}")
    check("It sings from the hedge." in text_of(editor), f"the typing is kept: {text_of(editor)!r}")
    check(file_text(wren) == WREN, f"nothing was written: {file_text(wren)!r}")

    # Ctrl+Q with typing in two windows: one alert for both. A document handed over meanwhile calls
    # the quit off; asked again, Save writes both, then the application ends.
    type_into(app, "kite.md", " Then it drops.")
    key("ctrl+q")
    alert = the_alert(app)
    body = body_of(alert)
    check("wren.md" in body and "kite.md" in body, f"the alert lists both documents: {body!r}")
    screenshot(os.path.join(journey.artifacts, "shell-close-and-quit-quitting.png"))
    check(app.is_running(), "the application waits for the answer")
    check(journey.run_program(kite) == 0, "kite.md was handed to the running application again")
    wait_until(lambda: not alerts(app), what="the question about quitting to go")
    check(app.is_running() and app.frame("kite.md") is not None, f"the application stays: {app.frame_titles()}")
    bring_forward(app, "kite.md")
    key("ctrl+q")
    alert = the_alert(app)
    answer(app, alert, "Save")
    wait_until(lambda: app.process.poll() is not None, timeout=60, what="the application to end")
    check(app.process.returncode == 0, f"the application ended normally: status {app.process.returncode}")
    check("It sings from the hedge." in file_text(wren), f"wren.md holds its typing: {file_text(wren)!r}")
    check("Then it drops." in file_text(kite), f"kite.md holds its typing: {file_text(kite)!r}")
    check(file_text(heron) == THEIRS, "heron.md still holds what it had")
