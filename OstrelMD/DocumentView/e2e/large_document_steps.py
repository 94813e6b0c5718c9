"""Steps the large-document journeys share: the large file, the pane's "Loading…" and its status
strip, and small.md opened in Split by a start of its own."""

import os

from ostrel_e2e import extents, find_all, find_first, has_room, role, wait_until

from pane_steps import SOURCE_EDITOR, choose_mode, on_screen, sectioned_markdown, start_settings

LOADING = "Loading\u2026"
# Large enough that reading, decoding and drawing its start take a while, small enough for CI.
LARGE_SIZE = 40 * 1024 * 1024
LARGE_TEXT = sectioned_markdown("Large", LARGE_SIZE)
SMALL_TEXT = "# Small\n\nA short note.\n"
# How long the editor may take to put the whole text in, on a busy machine.
FILL_WITHIN = 300


def label_shown(app, text):
    application = app.accessible()
    return bool(application and find_all(application, lambda node: role(node) == "label" and node.name == text
                                         and has_room(node, 1)))


def loading_shown(app):
    return label_shown(app, LOADING)


def status_says(app, state):
    """The status strip under the editor while it says `state` ("N words, State", or the state
    alone until the words are counted)."""
    application = app.accessible()
    # The name first, as the tree read at once gives it: asked of every node, its place took a call each.
    return application and find_first(application, lambda node: node.name is not None
                                      and (node.name == state or node.name.endswith(f" words, {state}"))
                                      and has_room(node, 1))


def file_start(path, size):
    with open(path, encoding="utf-8") as handle:
        return handle.read(size)


def inserted(before, after):
    """What was typed into a file at one place, from its text `before` and `after`, or None where the
    rest of its text was not kept around it."""
    kept = 0
    while kept < len(before) and after[kept] == before[kept]:
        kept += 1
    if not after.endswith(before[kept:]):
        return None
    return after[kept:len(after) - (len(before) - kept)]


def small_in_split(journey, folder, autosave):
    """small.md opened in Split with autosave on or off: the application, and where the source
    editor's half stands (where a "Loading…" of the next document will)."""
    start_settings(files_autosave=autosave)
    app = journey.start_app(os.path.join(folder, "small.md"))
    app.wait_until_ready()
    app.wait_for_frame("small.md", timeout=240)
    app.dismiss_splash()
    choose_mode(app, "Split")
    return app, extents(wait_until(lambda: on_screen(app, SOURCE_EDITOR), timeout=120,
                                   what="small.md's source editor in Split")[0])
