"""Starting with no library shows one empty reader window, under the splash until it goes."""

from ostrel_e2e import Journey, check, find_all, has_action, wait_until

with Journey("shell-first-start") as journey:
    app = journey.start_app()
    app.wait_until_ready()
    # The splash stays 2.7 s: looked for first, before anything else is read of the window.
    app.find(lambda node: node.description == "splash.close", "the splash over the first window")
    window = app.wait_for_frame("Ostrel MD")
    # The splash goes by itself.
    wait_until(lambda: not find_all(app.accessible(), lambda node: node.description == "splash.close"),
               timeout=15, what="the splash to end by itself")
    check(app.frame_titles() == ["Ostrel MD"], f"one reader window, not {app.frame_titles()}")
    # An empty window offers what needs no document, and nothing that does.
    check(has_action(window, "win.open-file"), "Open… works in an empty window")
    check(not has_action(window, "win.reload-document"), "Reload from Disk needs a document")
    check(app.is_running(), "the application keeps running")
