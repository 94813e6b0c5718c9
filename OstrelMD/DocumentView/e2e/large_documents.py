"""Large documents: a file above the read limit is refused with a message that names it and the
limit; a large file shows that it is loading at once, the window goes on answering while it loads,
and then the document shows, its outline soon after. Chosen again, at once or after another, it
shows again; handed over while another document is shown, the pane says that it loads rather than
leave the other one's text and outline under its title, and the window's controls answer
meanwhile. Turned to Split, the sidebar answers clicks at once while the source editor takes the
text, and then the editor holds the whole text; its first heading typed away and saved, the
outline soon lists it no more. Typing while the editor still takes the text in is unsaved work
(autosave is off): the status says Edited, closing the window asks, Cancel keeps it, and once the
text is in the typing stands at the caret, at the start, in sight below the floating format bar;
Save writes it. (Handing large.md to a window in Split while typing is its own journey,
large_documents_handover.py.)"""

import os
import sys
import time

import pyatspi

from ostrel_e2e import (Journey, JourneyFailure, again_until, check, click, do_action, extents, find_all,
                        find_first, has_room, ink, is_chosen, role, screenshot, wait_until, xdotool)

from pane_steps import (SOURCE_EDITOR, button, click_into, document, on_screen, reader_box, start_settings,
                        start_with_folder)

from large_document_steps import (FILL_WITHIN, LARGE_TEXT, LOADING, SMALL_TEXT, file_start, label_shown, loading_shown,
                                  status_says)

from library_support import centre, double_click  # noqa: E402 (pane_steps puts it on the path)

# The close question's steps.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Shell", "e2e"))
from close_steps import alerts, answer  # noqa: E402

# The application reads at most 512 MiB of a file; this one is a byte more (sparse: no disk used).
HUGE_SIZE = 512 * 1024 * 1024 + 1
TOO_LARGE = "\u201Chuge.md\u201D is too large to open. Ostrel MD opens files of up to 512 MB."
# The window is asked again and again while it loads, for its windows' titles, and must answer
# within this. A main loop held by the document would take a minute and more; on a busy machine
# an answer takes seconds.
ANSWER_WITHIN = 20.0
# How soon after the document shows its outline does; drawing the whole takes the page well over
# a minute.
OUTLINE_WITHIN = 30
# How soon a click on the sidebar is answered while the source editor takes the text (a main loop
# held by the whole text took seconds).
CLICK_WITHIN = 1.0
# The outline's rows, named by the heading and its level.
SMALL_HEADING = "Small, heading level 1"
LARGE_HEADING = "Large, heading level 1"
# Typed before large.md's first line, which is then no heading.
HEADING_UNMADE = "Unmade "


# Typed while the source editor takes the text in.
TYPED = "Typed while it loads. "
# Long enough that the source editor takes seconds to take it in; with one heading, so that its
# outline keeps the window's tree small enough to be looked at meanwhile.
PLAIN_SIZE = 20 * 1024 * 1024
PLAIN_TEXT = "# Plain\n\n" + "A paragraph of ordinary length, as a long report has them, under no heading.\n\n" * (PLAIN_SIZE // 78)


def answered(took):
    check(took < ANSWER_WITHIN, f"the window answered within {ANSWER_WITHIN} s while loading (took {took:.1f} s)")


def titled(app, name):
    """Whether a window of the application is titled `name`: a question the window's main loop
    answers in a few calls, whatever else its tree holds. It must answer in time."""
    asked = time.monotonic()
    result = bool(app.frame(name))
    answered(time.monotonic() - asked)
    return result


def choose(app, name, condition, what):
    """Double-clicks the list's entry until `condition` holds. An entry still moving when looked
    at, as a list settling on a busy machine does, is looked for again."""
    def double_click_entry():
        try:
            double_click(lambda: document(app, name), f"the entry {name}")
        except JourneyFailure:
            pass
    return again_until(double_click_entry, condition, what, timeout=30)


def sidebar_shown(app):
    """Whether the sidebar's Library tab is within the window (a sidebar slid out keeps its size)."""
    frames = app.frames()
    if not frames:
        return False
    left, _, width, _ = extents(frames[0])

    def within(node):
        x, _, node_width, _ = extents(node)
        return x >= left - 1 and x + node_width <= left + width + 1
    return any(has_room(node) and within(node)
               for node in find_all(frames[0], lambda node: role(node) in ("push button", "toggle button")
                                    and node.name == "Library"))


def toggle_sidebar_and_see(app, toggle):
    """Clicks the sidebar's toggle and sees the sidebar come or go, within the time an answer may take."""
    before = sidebar_shown(app)
    asked = time.monotonic()
    do_action(toggle, "click")
    wait_until(lambda: sidebar_shown(app) != before, timeout=ANSWER_WITHIN, what="the sidebar to answer its toggle")
    answered(time.monotonic() - asked)


def editor_cover(app):
    """The "Loading…" that shows while the source editor takes the text in, once the editor is
    open (the status strip says Saved): over the editor, or over the row while the halves are
    drawn. None while the pane itself loads: keys typed then are no editor's yet."""
    if not status_says(app, "Saved"):
        return None
    return find_first(app.accessible(), lambda node: role(node) == "label" and node.name == LOADING and has_room(node, 1))


def sidebar_tab(app, name):
    return app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == name and has_room(node),
                    f"the sidebar's {name} tab")


with Journey("pane-large-documents") as journey:
    start_settings(files_autosave=False)
    app, folder = start_with_folder(journey, "Reports", {"large.md": LARGE_TEXT, "plain.md": PLAIN_TEXT, "huge.md": "",
                                                          "small.md": SMALL_TEXT})
    os.truncate(os.path.join(folder, "huge.md"), HUGE_SIZE)

    # Above the limit: refused with the file's name and the limit (the window keeps its title, as
    # for any document that cannot be shown); a double click lost while the window settles is
    # given again.
    choose(app, "huge.md", lambda: label_shown(app, TOO_LARGE), "the pane to say that huge.md is too large")
    screenshot(os.path.join(journey.artifacts, "pane-large-documents-refused.png"))
    do_action(button(app, "Back"), "click")

    # Handed over from outside while small.md is shown: large.md takes long to read, so the pane
    # says that it loads; under large.md's title there is never small.md's text or outline, and
    # the window's controls answer while it loads.
    choose(app, "small.md", lambda: app.frame("small.md"), "the window to show small.md")
    wait_until(lambda: on_screen(app, SMALL_HEADING, least=5) and ink(reader_box(app)) > 0, timeout=60,
               what="small.md drawn, with its outline")
    small_ink = ink(reader_box(app))
    sidebar = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "Show Sidebar"
                       and has_room(node), "the sidebar's toggle")
    check(journey.run_program(os.path.join(folder, "large.md")) == 0, "large.md was handed to the running window")
    seen_loading = False
    toggled = False
    until = time.monotonic() + 180
    while True:
        shows_large = titled(app, "large.md")
        loading = loading_shown(app)
        small_outline = bool(on_screen(app, SMALL_HEADING, least=5))
        if shows_large:
            check(not small_outline, "under large.md's title the outline does not list small.md's headings")
            if not loading:
                break
            seen_loading = True
            if not toggled:
                toggle_sidebar_and_see(app, sidebar)
                toggle_sidebar_and_see(app, sidebar)
                toggled = True
        check(time.monotonic() < until, "large.md shows in time")
        time.sleep(0.1)
    check(seen_loading, "the pane said that large.md was loading, under its title")
    check(toggled, "the sidebar's toggle answered while large.md loaded")
    # Out of the loading state comes the large document, not the small one drawn before.
    wait_until(lambda: ink(reader_box(app)) > 2 * small_ink, timeout=60,
               what=f"the reader to draw large.md (small.md drew {small_ink})")
    screenshot(os.path.join(journey.artifacts, "pane-large-documents-handed-over.png"))

    # From the list, with another document in the reader: the loading state shows at once. Back
    # goes to small.md, shown before large.md was handed over, and then to the list.
    do_action(button(app, "Back"), "click")
    wait_until(lambda: app.frame("small.md"), timeout=60, what="Back to show small.md again")
    do_action(button(app, "Back"), "click")
    # The page kept large.md aside, so on a busy machine its reading may be over before the tree
    # is first looked at: then under its title it is large.md that shows, never small.md.
    choose(app, "large.md", lambda: loading_shown(app) or app.frame("large.md"),
           "the pane to say that large.md is loading")
    loaded_unseen = not loading_shown(app)
    if loaded_unseen:
        check(not on_screen(app, SMALL_HEADING, least=5), "under large.md's title the outline does not list small.md's")
        wait_until(lambda: ink(reader_box(app)) > 2 * small_ink, timeout=60,
                   what=f"the reader to draw large.md, read before it was looked at (small.md drew {small_ink})")
    screenshot(os.path.join(journey.artifacts, "pane-large-documents-loading.png"))

    # While it loads, the window answers, each time it is asked, in time.
    answers = 0
    slowest = 0.0
    until = time.monotonic() + 180
    while not loaded_unseen:
        asked = time.monotonic()
        titled(app, "large.md")
        slowest = max(slowest, time.monotonic() - asked)
        # Asked while the last look showed it loading: an answer given while it loaded, even when
        # the document is in by the time the answer comes.
        answers += 1
        if not loading_shown(app):
            break
        check(app.is_running(), "the application keeps running while it loads")
        check(time.monotonic() < until, "the large document shows in time, not loading for ever")
        time.sleep(0.2)
    print(f"answered {answers} times while loading, the slowest in {slowest:.2f} s")
    check(loaded_unseen or answers >= 1, "the window was asked while it loaded")

    # Then the document shows.
    page = reader_box(app)
    wait_until(lambda: ink(page) > 0, timeout=60, what="the reader to show the large document")
    check(not loading_shown(app), "the loading state is gone once the document shows")
    wait_until(lambda: app.frame("large.md"), what="the window titled after the document")
    # Its outline lists its headings while the reader still draws the rest: it is made from the
    # text, not waited for until the page has drawn the whole (a minute and more).
    wait_until(lambda: find_all(app.accessible(), lambda node: node.name == "Section 1" and has_room(node, 1)),
               timeout=OUTLINE_WITHIN, what="the outline to list large.md's headings soon after it shows")
    screenshot(os.path.join(journey.artifacts, "pane-large-documents-shown.png"))

    # Chosen again at once after going Back, it shows again: the reader still holds it and draws
    # nothing anew, so the pane waits for no drawing.
    do_action(button(app, "Back"), "click")
    choose(app, "large.md", lambda: app.frame("large.md"), "the window to show large.md again")
    wait_until(lambda: not loading_shown(app) and ink(reader_box(app)) > 0, timeout=120,
               what="large.md shown again after Back")

    # Drawn whole (its outline lists its headings), then chosen again from the library: the same.
    wait_until(lambda: find_all(app.accessible(), lambda node: node.name == "Section 1" and has_room(node, 1)),
               timeout=300, what="the outline to list large.md's headings")
    do_action(button(app, "Back"), "click")
    choose(app, "large.md", lambda: app.frame("large.md"), "the window to show large.md once drawn whole")
    wait_until(lambda: not loading_shown(app) and ink(reader_box(app)) > 0, timeout=60,
               what="large.md shown again once drawn whole")

    # Chosen again after another document, the large one shows again and the window stays with
    # the person: its outline of thousands of headings does not hold the window, and the page
    # that drew it whole draws it again.
    do_action(button(app, "Back"), "click")
    choose(app, "small.md", lambda: app.frame("small.md"), "the window to show small.md")
    do_action(button(app, "Back"), "click")
    choose(app, "large.md", lambda: app.frame("large.md"), "the window to show large.md again")
    wait_until(lambda: not loading_shown(app) and ink(reader_box(app)) > 0, timeout=120, what="large.md shown again")

    # Turned to Split, the source editor takes the text in pieces, so the sidebar answers clicks
    # at once meanwhile: each pointer click on a tab, made as the pane changes over (a walk of the
    # window's whole tree takes longer than the text takes to go in), is answered within a second.
    # The editor taking the whole text at once held such clicks for seconds. Then the editor
    # holds the whole text.
    tabs = [(name, sidebar_tab(app, name)) for name in ("Recents", "Library", "Recents")]
    points = [centre(tab) for _, tab in tabs]
    split = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "Split"
                     and has_room(node), "the toolbar's Split button")
    do_action(split, "click")
    answers = []
    for (name, tab), point in zip(tabs, points):
        click(*point)
        released = time.monotonic()
        wait_until(lambda: is_chosen(tab), timeout=60, what=f"the sidebar's {name} tab to answer a click")
        answers.append(time.monotonic() - released)
    print("the sidebar answered clicks as the editor took the text in " + ", ".join(f"{took:.2f} s" for took in answers))
    check(max(answers) < CLICK_WITHIN, f"each click on the sidebar was answered within {CLICK_WITHIN} s as the editor took the text")
    editor = wait_until(lambda: on_screen(app, SOURCE_EDITOR), timeout=180, what="the source editor to show the text")[0]
    check(not loading_shown(app), "the loading state is gone once the editor shows the text")
    wait_until(lambda: editor.queryText().characterCount == len(LARGE_TEXT), timeout=60,
               what="the source editor to hold the whole text")
    screenshot(os.path.join(journey.artifacts, "pane-large-documents-split.png"))

    # Typed before it and saved, "# Large" is no heading: the outline follows the text soon, while
    # the reader still draws large.md anew (it listed the heading for minutes).
    click_into(editor, end=False)
    xdotool("type", "--delay", "50", HEADING_UNMADE)
    wait_until(lambda: editor.queryText().getText(0, len(HEADING_UNMADE) + 7) == HEADING_UNMADE + "# Large", timeout=60,
               what="the typing at the start of large.md")
    xdotool("key", "ctrl+s")
    large = os.path.join(folder, "large.md")
    wait_until(lambda: status_says(app, "Saved") and file_start(large, len(HEADING_UNMADE)) == HEADING_UNMADE,
               timeout=120, what="large.md saved with the typing")
    wait_until(lambda: not on_screen(app, LARGE_HEADING, least=5) and on_screen(app, "Section 1, heading level 2", least=5),
               timeout=OUTLINE_WITHIN, what="the outline to follow the typing and list no \"Large\"")
    screenshot(os.path.join(journey.artifacts, "pane-large-documents-heading-typed-away.png"))

    # Another long document opened in Split: a click on the editor's cover and typing while the
    # editor takes the text in are unsaved work, and Ctrl+W asks once the text is in (the window
    # closed with no question, and the typing was gone). The keyboard is elsewhere first, on the
    # outline's row, as it went there at times once the list gave way to the pane: the click on the
    # cover turns the typing to the editor (it went to that row).
    do_action(button(app, "Back"), "click")
    plain = os.path.join(folder, "plain.md")
    choose(app, "plain.md", lambda: app.frame("plain.md"), "the window to show plain.md in Split")
    row = wait_until(lambda: on_screen(app, "Plain, heading level 1", least=5), timeout=120,
                     what="the outline to list plain.md's heading")[0]
    click(*centre(row))
    cover = wait_until(lambda: editor_cover(app), timeout=120, what="the source editor to take plain.md in")
    x, y, width, height = extents(cover)
    xdotool("mousemove", str(x + width // 2), str(y + height // 2), "click", "1",
            "type", "--delay", "0", "--args", "1", TYPED, "key", "ctrl+w")
    screenshot(os.path.join(journey.artifacts, "pane-large-documents-typed-while-loading.png"))
    wait_until(lambda: status_says(app, "Edited"), timeout=60, what="the status to say Edited with the typing")
    alert = wait_until(lambda: alerts(app), timeout=FILL_WITHIN, what="closing to ask about the typing")[0]
    screenshot(os.path.join(journey.artifacts, "pane-large-documents-close-asks.png"))
    answer(app, alert, "Cancel")
    wait_until(lambda: not alerts(app), what="the question to go")
    check(app.frame("plain.md"), "Cancel kept the window")

    # The typing stands where the caret was, at the start (the cover shows no text to place it
    # in), and the view shows it; nothing was written.
    editor = wait_until(lambda: on_screen(app, SOURCE_EDITOR), what="the source editor with the text")[0]
    text = editor.queryText()
    start = text.getText(0, len(TYPED) + 7)
    check(start == TYPED + "# Plain", f"the typing at the start of the text: {start!r}")
    check(text.characterCount == len(TYPED) + len(PLAIN_TEXT),
          f"the whole text is there with the typing: {text.characterCount} characters")
    check(text.caretOffset == len(TYPED), f"the caret after the typing: {text.caretOffset}")
    _, y, _, _ = text.getCharacterExtents(0, pyatspi.WINDOW_COORDS)
    _, top, _, shown = editor.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    check(top <= y < top + shown, f"the typing in sight: at {y}, the editor from {top} to {top + shown}")
    # Not under the format bar floating over the editor's top (the line stood half under it).
    bold = wait_until(lambda: find_first(app.frame("plain.md"), lambda node: role(node) in ("push button", "toggle button")
                                         and node.name == "Bold" and has_room(node, 1)),
                      what="the floating format bar's Bold button")
    _, bar_top, _, bar_height = bold.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    check(y >= bar_top + bar_height, f"the typing below the format bar: at {y}, the bar down to {bar_top + bar_height}")
    check(file_start(plain, 7) == "# Plain", "nothing was written")
    screenshot(os.path.join(journey.artifacts, "pane-large-documents-typed-at-caret.png"))

    # Closing asks again, and Save writes the text with the typing before the window closes.
    xdotool("key", "ctrl+w")
    answer(app, wait_until(lambda: alerts(app), what="closing to ask again")[0], "Save")
    wait_until(lambda: file_start(plain, len(TYPED) + 7) == TYPED + "# Plain", timeout=120,
               what="Save to write the typing at the start of plain.md")
    wait_until(lambda: os.path.getsize(plain) == len(TYPED) + len(PLAIN_TEXT), timeout=60,
               what="the whole text written with the typing")
    wait_until(lambda: not app.is_running(), timeout=120, what="the application to end with its window")
