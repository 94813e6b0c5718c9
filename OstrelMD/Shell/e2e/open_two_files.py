"""`ostrelmd a.md b.md` while the application runs: the running window shows the first file and a
second window opens for the other; both are in the library."""

from ostrel_e2e import Journey, check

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

    # Both are library documents now: Home lists them in either window.
    for name in ("a.md", "b.md"):
        app.find(lambda node, name=name: node.name == name and node.getRoleName() != "frame",
                 f"'{name}' in the library")
