"""With several reader windows brought back from the last run, the first one made, which carries
the start-up splash and the launch panels, ends in front of the others."""

import os
import subprocess

from ostrel_e2e import Journey, check, screenshot, wait_until

READER_TITLES = ("plan.md", "Ostrel MD")


def front_to_back():
    """The titles of the reader windows from the front one back, as the display stacks them."""
    listing = subprocess.run(["xwininfo", "-root", "-children"], check=True, capture_output=True, text=True,
                             stdin=subprocess.DEVNULL, timeout=30).stdout
    titles = []
    for line in listing.splitlines():
        # 0x400004 "plan.md": ("ostrelmd" "ostrelmd")  1200x800+0+0  +0+0, the front one first
        parts = line.strip().split('"')
        if len(parts) > 2 and parts[1] in READER_TITLES and '"ostrelmd"' in line:
            titles.append(parts[1])
    return titles


with Journey("shell-restored-windows") as journey:
    app = journey.start_app_ready()
    path = journey.file("plan.md", "# Plan\n")
    check(journey.run_program(path) == 0, "the file was handed to the running window")
    window = app.wait_for_frame("plan.md")
    # A second, empty window, made after the first: it stands in front.
    app.choose_menu("File", "New Window", frame=window)
    wait_until(lambda: app.frame_titles() == ["Ostrel MD", "plan.md"], what="the second window")
    wait_until(lambda: front_to_back() == ["Ostrel MD", "plan.md"], what="the new window in front")
    app.choose_menu("File", "Quit", frame=window)
    app.process.wait(timeout=30)
    check(app.process.returncode == 0, f"the application quit cleanly ({app.process.returncode})")

    again = journey.start_app()
    again.wait_until_ready()
    wait_until(lambda: again.frame_titles() == ["Ostrel MD", "plan.md"], timeout=60, what="both windows back")
    wait_until(lambda: front_to_back() == ["plan.md", "Ostrel MD"],
               what="the first window in front of the other")
    screenshot(os.path.join(journey.artifacts, "shell-restored-windows-front.png"))
