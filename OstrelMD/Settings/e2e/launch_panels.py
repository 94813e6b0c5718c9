"""The first start of a new installation greets the user: once the splash has gone, the welcome
panel covers the window; Continue closes it and it is not offered again."""

import os

from ostrel_e2e import Journey, check, do_action, find_all, role, screenshot, settings_value, wait_until


def welcome_button(app):
    return next(iter(find_all(app.accessible(), lambda node: role(node) == "push button"
                              and node.description == "welcome.start")), None)


with Journey("launch-panels", first_run=True) as journey:
    app = journey.start_app()
    app.wait_until_ready()
    app.wait_for_frame("Ostrel MD")
    app.dismiss_splash()
    start = wait_until(lambda: welcome_button(app), what="the welcome panel")
    app.find(lambda node: role(node) == "label" and node.name == "The organised markdown app for Linux.",
             "the welcome panel's line")
    screenshot(os.path.join(journey.artifacts, "launch-panels-welcome.png"))
    do_action(start, "click")
    wait_until(lambda: welcome_button(app) is None, what="the welcome panel to close")
    wait_until(lambda: settings_value("launch.welcomed") == "true", what="the welcome recorded as seen")
    check(settings_value("launch.started") == "new", "a new installation is recorded as such")
    app.stop()

    # The next start offers no panel.
    app = journey.start_app()
    app.wait_until_ready()
    app.wait_for_frame("Ostrel MD")
    app.dismiss_splash()
    wait_until(lambda: settings_value("launch.whatsNewSeen") is not None, what="the running version recorded")
    check(welcome_button(app) is None, "no welcome panel on the second start")
