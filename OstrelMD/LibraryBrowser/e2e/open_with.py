"""Open With from the document list's context menu lists an application of this desktop that
opens markdown, and starts it with the document's file as its one argument (no shell splits a
name with a space in it).

The application is a fixture of this journey: a .desktop file in the private XDG data folder,
made the default for text/markdown, whose program writes its arguments to a file, one a line."""

import os
import stat
import subprocess

from ostrel_e2e import Journey, check, install_markdown_handler, do_action, file_text, screenshot, wait_until

from library_support import choose_from_context_menu, document, menu_item, start_with_folder

APPLICATION = "Argument Recorder"
DESKTOP_ID = "org.example.ArgumentRecorder.desktop"
NAME = "field notes.md"


def install_recorder(scratch):
    """The fixture application, where GIO looks for this user's applications; gives the file its
    arguments are written to."""
    recorded = os.path.join(scratch, "recorded-arguments.txt")
    program = os.path.join(scratch, "record-arguments")
    with open(program, "w") as handle:
        handle.write(f"#!/bin/sh\nprintf '%s\\n' \"$@\" > '{recorded}.part' && mv '{recorded}.part' '{recorded}'\n")
    os.chmod(program, os.stat(program).st_mode | stat.S_IXUSR)
    install_markdown_handler(DESKTOP_ID, APPLICATION, program)
    return recorded


with Journey("library-open-with") as journey:
    # In place before the program starts: it asks GIO for the applications once per process.
    recorded = install_recorder(journey.scratch)
    # The desktop's own tool agrees that the fixture opens markdown here, the default first.
    gio = subprocess.run(["gio", "mime", "text/markdown"], env=journey.environment, stdin=subprocess.DEVNULL,
                         capture_output=True, text=True, timeout=30).stdout
    check(f": {DESKTOP_ID}" in gio.splitlines()[0], f"gio gives the fixture as the default: {gio}")
    app, folder = start_with_folder(journey, "Field Notes", {NAME: "# Field notes\n\nKept by hand.\n"})
    document(app, NAME)

    # The submenu lists the fixture application; a shot of it open before it is chosen.
    choose_from_context_menu(app, NAME, "Open With")
    recorder = menu_item(app, APPLICATION)
    screenshot(os.path.join(journey.artifacts, "library-open-with-menu.png"))
    do_action(recorder, "click")
    wait_until(lambda: file_text(recorded), what="the fixture application to record its arguments")
    arguments = file_text(recorded).splitlines()
    check(arguments == [os.path.join(folder, NAME)], f"the application was given the document's file alone: {arguments}")
    check(app.is_running(), "the application keeps running")
