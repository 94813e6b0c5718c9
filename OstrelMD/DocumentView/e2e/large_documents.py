"""Large documents: a file above the read limit is refused with a message that names it and the
limit; a large file shows that it is loading at once, the window goes on answering while it loads,
and then the document shows; chosen again, straight from the library or after another document,
it shows again."""

import os
import time

from ostrel_e2e import Journey, again_until, check, do_action, find_all, has_room, ink, role, screenshot, wait_until

from pane_steps import button, document, reader_box, start_with_folder

from library_support import double_click  # noqa: E402 (pane_steps puts it on the path)

LOADING = "Loading\u2026"
# The application reads at most 512 MiB of a file; this one is a byte more (sparse: no disk used).
HUGE_SIZE = 512 * 1024 * 1024 + 1
TOO_LARGE = "\u201Chuge.md\u201D is too large to open. Ostrel MD opens files of up to 512 MB."
# Large enough that reading, decoding and drawing its start take a while, small enough for CI.
LARGE_SIZE = 40 * 1024 * 1024
# The window is asked again and again while it loads; each answer must come within this.
ANSWER_WITHIN = 10.0


def large_markdown(size):
    """Sections of ordinary markdown up to `size` bytes, a heading every few dozen paragraphs."""
    paragraph = ("Some *emphasis*, a [link](https://example.org) and `code` in a paragraph of "
                 "ordinary length, as a long report has them.\n\n")
    section = "".join(paragraph for _ in range(60))
    parts = ["# Large\n\n"]
    total = len(parts[0])
    number = 0
    while total < size:
        number += 1
        part = f"## Section {number}\n\n{section}"
        parts.append(part)
        total += len(part)
    return "".join(parts)


def label_shown(app, text):
    application = app.accessible()
    return bool(application and find_all(application, lambda node: role(node) == "label" and node.name == text
                                         and has_room(node, 1)))


def loading_shown(app):
    return label_shown(app, LOADING)


with Journey("pane-large-documents") as journey:
    app, folder = start_with_folder(journey, "Reports", {"large.md": large_markdown(LARGE_SIZE), "huge.md": "",
                                                          "small.md": "# Small\n\nA short note.\n"})
    os.truncate(os.path.join(folder, "huge.md"), HUGE_SIZE)

    # Above the limit: refused with the file's name and the limit (the window keeps its title, as
    # for any document that cannot be shown); a double click lost while the window settles is
    # given again.
    again_until(lambda: double_click(document(app, "huge.md")), lambda: label_shown(app, TOO_LARGE),
                "the pane to say that huge.md is too large", timeout=30)
    screenshot(os.path.join(journey.artifacts, "pane-large-documents-refused.png"))
    do_action(button(app, "Back"), "click")

    # A large file: the loading state shows at once.
    again_until(lambda: double_click(document(app, "large.md")), lambda: loading_shown(app),
                "the pane to say that large.md is loading", timeout=30)
    screenshot(os.path.join(journey.artifacts, "pane-large-documents-loading.png"))

    # While it loads, the window answers: each look at its tree comes back quickly.
    answers = 0
    slowest = 0.0
    until = time.monotonic() + 180
    while True:
        asked = time.monotonic()
        still_loading = loading_shown(app)
        took = time.monotonic() - asked
        slowest = max(slowest, took)
        check(took < ANSWER_WITHIN, f"the window answered within {ANSWER_WITHIN} s while loading (took {took:.1f} s)")
        if not still_loading:
            break
        answers += 1
        check(app.is_running(), "the application keeps running while it loads")
        check(time.monotonic() < until, "the large document shows in time, not loading for ever")
        time.sleep(0.2)
    print(f"answered {answers} times while loading, the slowest in {slowest:.2f} s")
    check(answers >= 1, "the window was asked while it loaded")

    # Then the document shows.
    page = reader_box(app)
    wait_until(lambda: ink(page) > 0, timeout=60, what="the reader to show the large document")
    check(not loading_shown(app), "the loading state is gone once the document shows")
    wait_until(lambda: app.frame("large.md"), what="the window titled after the document")
    screenshot(os.path.join(journey.artifacts, "pane-large-documents-shown.png"))

    # Drawn whole (its outline lists its headings), then chosen again straight from the library:
    # the reader still holds it, draws nothing anew, and the pane does not wait for a drawing.
    wait_until(lambda: find_all(app.accessible(), lambda node: node.name == "Section 1" and has_room(node, 1)),
               timeout=300, what="the outline to list large.md's headings")
    do_action(button(app, "Back"), "click")
    again_until(lambda: double_click(document(app, "large.md")), lambda: app.frame("large.md"),
                "the window to show large.md at once again", timeout=30)
    wait_until(lambda: not loading_shown(app) and ink(reader_box(app)) > 0, timeout=60, what="large.md shown at once again")

    # Chosen again after another document, the large one shows again and the window stays with
    # the person: its outline of thousands of headings does not hold the window, and the page
    # that drew it whole draws it again.
    do_action(button(app, "Back"), "click")
    again_until(lambda: double_click(document(app, "small.md")), lambda: app.frame("small.md"),
                "the window to show small.md", timeout=30)
    do_action(button(app, "Back"), "click")
    again_until(lambda: double_click(document(app, "large.md")), lambda: app.frame("large.md"),
                "the window to show large.md again", timeout=30)
    wait_until(lambda: not loading_shown(app) and ink(reader_box(app)) > 0, timeout=120, what="large.md shown again")
    check(app.is_running(), "the application keeps running")
