"""A damaged library file and a garbled settings file: the application still starts, on an empty
library that is not saved, says so in its window, and leaves the user's files as they were."""

import hashlib
import os

from ostrel_e2e import Journey, check, do_action, find_all, role, settings_file, wait_until

with Journey("shell-damaged-library") as journey:
    library = os.path.join(os.environ["XDG_DATA_HOME"], "ostrelmd")
    os.makedirs(library, exist_ok=True)
    damaged = os.path.join(library, "Portable.store")
    with open(damaged, "wb") as handle:
        handle.write(b"This is not a library.\x00\xff\xfe" * 200)
    before = hashlib.sha256(open(damaged, "rb").read()).hexdigest()
    settings = settings_file()
    os.makedirs(os.path.dirname(settings), exist_ok=True)
    with open(settings, "wb") as handle:
        handle.write(b"[Settings\nappearance.theme\nappearance.fontSize=large\n\xff\xfe\x00")

    app = journey.start_app()
    app.wait_until_ready()
    window = app.wait_for_frame("Ostrel MD")
    message = app.find(lambda node: role(node) == "label" and "library could not be opened" in (node.name or ""),
                       "the message about the library")
    check("not saved" in message.name, f"the message says the session is not saved: {message.name!r}")
    # The settings could not be read, so this start is a first one: the welcome panel greets the
    # user, with the splash before it when it is still up.
    # The splash may fade out by itself while it is being closed.
    for button in find_all(app.accessible(), lambda node: node.description == "splash.close"):
        try:
            do_action(button, "click")
        except Exception:
            pass
    wait_until(lambda: not find_all(app.accessible(), lambda node: node.description == "splash.close"),
               what="the splash to go away")
    welcome = app.find(lambda node: role(node) == "push button" and node.name == "Continue", "the welcome panel")
    do_action(welcome, "click")
    wait_until(lambda: not find_all(app.accessible(), lambda node: role(node) == "push button" and node.name == "Continue"),
               what="the welcome panel to close")
    check(app.frame_titles() == ["Ostrel MD"], f"one reader window: {app.frame_titles()}")

    app.stop()
    after = hashlib.sha256(open(damaged, "rb").read()).hexdigest()
    check(before == after, "the damaged library file was left as it was")
