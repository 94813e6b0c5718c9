"""File > Export… opens the export sheet for the document the window shows."""

import os

from ostrel_e2e import Journey, check, do_action, find_all, role, screenshot, wait_until

with Journey("shell-reader-export") as journey:
    app = journey.start_app()
    app.wait_until_ready()
    app.wait_for_frame("Ostrel MD")
    app.dismiss_splash()
    path = journey.file("plan.md", "# Plan\n\nThe first line of the plan.\n")
    check(journey.run_program(path) == 0, "the file was handed to the running window")
    window = app.wait_for_frame("plan.md")

    app.choose_menu("File", "Export\u2026", frame=window)
    title = "Export \u201cplan.md\u201d"
    export = app.wait_for_frame(title)
    screenshot(os.path.join(journey.artifacts, "shell-reader-export.png"))
    # The sheet's window comes up before its content.
    wait_until(lambda: find_all(export, lambda node: node.name == "PDF"), what="the sheet to offer PDF")
    cancel = find_all(export, lambda node: role(node) == "push button" and node.name == "Cancel")
    check(len(cancel) == 1, "the export sheet has its Cancel button")
    do_action(cancel[0], "click")
    wait_until(lambda: title not in app.frame_titles(), what="the export sheet to close")
    check(app.is_running(), "the application keeps running")
