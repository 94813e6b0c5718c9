"""`ostrelmd a.md b.md` while the application runs: the running window shows the first file and a
second window opens for the other; both are in the library."""

import os
import sqlite3

from ostrel_e2e import Journey, check, wait_until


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
    first = journey.file("a.md", "# A\n\nThe first file.\n")
    second = journey.file("b.md", "# B\n\nThe second file.\n")

    status = journey.run_program(first, second)
    check(status == 0, f"the second start ended with status {status}")
    app.wait_for_frame("a.md")
    app.wait_for_frame("b.md")
    check(app.frame_titles() == ["a.md", "b.md"],
          f"the running window took the first file and one window opened for the second: {app.frame_titles()}")

    wait_until(lambda: {first, second} <= library_paths(), what="both files in the library")
