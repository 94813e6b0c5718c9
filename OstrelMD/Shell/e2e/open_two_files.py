"""`ostrelmd a.md b.md` while the application runs: the running window shows the first file and a
second window opens for the other; both are in the library. File > Open… then starts in the
folder of the latest document."""

import os
import sqlite3

from ostrel_e2e import Journey, check, find_all, has_room, press, role, screenshot, wait_until


def library_paths():
    """The files the library holds, as this device last knew their paths."""
    local = os.path.join(os.environ["XDG_DATA_HOME"], "ostrelmd", "Local.store")
    with sqlite3.connect(f"file:{local}?mode=ro", uri=True, timeout=10) as database:
        rows = database.execute("SELECT lastKnownPath FROM LocalGrantRecord "
                                "UNION SELECT lastKnownPath FROM LocalPointerRefRecord").fetchall()
    return {row[0] for row in rows}


with Journey("shell-open-two-files") as journey:
    app = journey.start_app()
    app.wait_until_ready()
    app.wait_for_frame("Ostrel MD")
    app.dismiss_splash()
    os.makedirs(os.path.join(journey.scratch, "Shelf"), exist_ok=True)
    first = journey.file(os.path.join("Shelf", "a.md"), "# A\n\nThe first file.\n")
    second = journey.file(os.path.join("Shelf", "b.md"), "# B\n\nThe second file.\n")

    status = journey.run_program(first, second)
    check(status == 0, f"the second start ended with status {status}")
    app.wait_for_frame("a.md")
    app.wait_for_frame("b.md")
    check(app.frame_titles() == ["a.md", "b.md"],
          f"the running window took the first file and one window opened for the second: {app.frame_titles()}")

    wait_until(lambda: {first, second} <= library_paths(), what="both files in the library")

    # The open panel starts in the folder of the latest document, not where the platform would.
    app.choose_menu("File", "Open\u2026", frame=app.frame("b.md"))

    def current_folder():
        """The folders of the panel's path bar, whose buttons are named by their labels."""
        return [node.name for node in find_all(app.accessible(), lambda node: role(node) == "label"
                                               and node.parent is not None
                                               and role(node.parent) in ("toggle button", "push button"))]
    wait_until(lambda: "Shelf" in current_folder(), what="the open panel to start in Shelf")
    screenshot(os.path.join(journey.artifacts, "shell-open-two-files-panel.png"))
    cancel = wait_until(lambda: next(iter(find_all(app.accessible(), lambda node: role(node) in ("push button", "label")
                                                   and node.name == "Cancel" and has_room(node))), None),
                        what="the open panel's Cancel button")
    press(cancel)
    wait_until(lambda: "Shelf" not in current_folder(), what="the open panel to close")
