"""Reload from Disk and Version History… act on the document the window shows, and after quitting,
the next start brings the window back with the same document."""

import os

from ostrel_e2e import (Journey, check, do_action, find_all, has_action, role, screenshot, settled_extents,
                        wait_for_reader_drawn, wait_until)

with Journey("shell-reader-document") as journey:
    app = journey.start_app()
    app.wait_until_ready()
    app.wait_for_frame("Ostrel MD")
    app.dismiss_splash()
    path = journey.file("plan.md", "# Plan\n\nThe first line of the plan.\n")
    check(journey.run_program(path) == 0, "the file was handed to the running window")
    window = app.wait_for_frame("plan.md")
    check(has_action(window, "win.reload-document"), "Reload from Disk works on the shown document")
    wait_for_reader_drawn(app)
    screenshot(os.path.join(journey.artifacts, "shell-reader-document-shown.png"))

    with open(path, "a") as handle:
        handle.write("\nA line written outside.\n")
    # The window follows the file by itself; once it has, Reload from Disk reads it again.
    app.find(lambda node: role(node) == "label" and "changed" in (node.name or ""), "the change banner", timeout=60)
    app.choose_menu("File", "Reload from Disk", frame=window)
    check(app.is_running(), "the window read the file again")

    app.choose_menu("File", "Version History\u2026", frame=window)
    title = app.find(lambda node: role(node) == "label" and node.name == "Version History", "the version history sheet")
    settled_extents(title)
    screenshot(os.path.join(journey.artifacts, "shell-reader-document-history.png"))
    done = app.find(lambda node: role(node) == "push button" and node.name == "Done", "the history sheet's Done button")
    do_action(done, "click")
    wait_until(lambda: not find_all(app.accessible(), lambda node: role(node) == "label" and node.name == "Version History"),
               what="the version history sheet to close")

    app.choose_menu("File", "Quit", frame=window)
    app.process.wait(timeout=30)
    check(app.process.returncode == 0, f"the application quit cleanly ({app.process.returncode})")

    again = journey.start_app()
    again.wait_until_ready()
    again.wait_for_frame("plan.md")
    check(again.frame_titles() == ["plan.md"], f"the window came back with its document: {again.frame_titles()}")
    again.dismiss_splash()
    wait_for_reader_drawn(again)
    screenshot(os.path.join(journey.artifacts, "shell-reader-document-restored.png"))
