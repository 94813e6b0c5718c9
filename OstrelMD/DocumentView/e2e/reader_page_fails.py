"""A reader page whose web process gets no processor time never says that it is ready: the reader
loads it again after each minute, and once its tries are spent the reader's half says "This
document could not be shown." with Try Again. With the process running again, Try Again shows
the document. (A change of the file would try it again by itself: the out-of-memory journey
shows that.)"""

import os

from ostrel_e2e import Journey, check, do_action, find_all, has_room, ink, role, screenshot, wait_until

from pane_steps import button, open_from_list, reader_box, start_with_folder
from reader_failure import FAILED, give_up_on_page


with Journey("pane-reader-page-fails") as journey:
    app, _ = start_with_folder(journey, "Notes", {"heron.md": "# Heron\n\nThe heron waits by the water.\n"})
    window = open_from_list(app, "heron.md")
    page = reader_box(app)
    wait_until(lambda: ink(page) > 0, what="the reader to show heron.md")
    drawn = ink(page)

    # The reader's web process stops; the changed setting loads the page again, in that process.
    give_up_on_page(journey, app, window).release()

    do_action(button(app, "Try Again"), "click")
    wait_until(lambda: not find_all(app.accessible(), lambda node: role(node) == "label" and node.name == FAILED
                                    and has_room(node, 1)), what="the failure notice to go on Try Again")
    wait_until(lambda: ink(reader_box(app)) > drawn // 2, timeout=60, what="the reader to show heron.md again")
    screenshot(os.path.join(journey.artifacts, "pane-reader-page-fails-shown.png"))
    check(app.is_running(), "the application keeps running")
