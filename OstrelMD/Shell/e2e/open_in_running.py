"""`ostrelmd a.md` while the application runs hands the file to the running instance and ends."""

import pyatspi

from ostrel_e2e import Journey, check, children

with Journey("shell-open-in-running") as journey:
    app = journey.start_app()
    app.wait_until_ready()
    app.wait_for_frame("Ostrel MD")
    path = journey.file("a.md", "# A\n\nDelivered to the running window.\n")

    status = journey.run_program(path)
    check(status == 0, f"the second start ended with status {status}")
    app.wait_for_frame("a.md")
    check(app.frame_titles() == ["a.md"], f"the file went to the open window: {app.frame_titles()}")
    check(app.is_running(), "the first instance keeps running")
    running = [application for application in children(pyatspi.Registry.getDesktop(0))
               if application.name == "ostrelmd"]
    check(len(running) == 1, f"one ostrelmd on the desktop, not {len(running)}")
