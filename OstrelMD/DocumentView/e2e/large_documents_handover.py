"""Large documents handed over while typing: large.md handed to a window in Split and typed in at
once, with Ctrl+W in the same burst, before the document's editor exists: without autosave closing
asks, Cancel keeps the typing for the editor (the reader beside it then follows the editor to the
end, far below what the page engine lays out at once, and its wheel moves both) and Save writes it;
with autosave the typing is written before the window closes. Typed into small.md's editor at a
person's pace while large.md is handed over (autosave on), every key is in one of the two files: in
small.md before the switch, at the start of large.md after it. With autosave off, a word typed into
small.md's rich-text page and Forward to large.md in one burst: small.md is asked about under its own
title before the pane turns, and Cancel keeps the word. Without autosave the question about small.md
comes up as the typing goes on: no key typed into it answers it, and the keys
typed at once after the click on Save go to large.md."""

import os
import subprocess
import sys
import threading
import time

from ostrel_e2e import (RICH_TEXT_EDITOR, Journey, check, do_action, extents, find_first, has_room, ink, key, pointer_to,
                        role, screenshot, wait_until, xdotool)

from pane_steps import SOURCE_EDITOR, button, choose_mode, document, on_screen, start_settings, start_with_folder

from large_document_steps import (FILL_WITHIN, LARGE_TEXT, SMALL_TEXT, file_start, inserted, loading_shown,
                                  reader_follows_to_the_end, small_in_split, status_says)

from library_support import centre  # noqa: E402 (pane_steps puts it on the path)

# The close question's steps.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Shell", "e2e"))
from close_steps import alerts, answer, body_of  # noqa: E402


with Journey("pane-large-documents-handover") as journey:
    # The library holds the folder, as a person's does who added it before; then each scene starts
    # the application on small.md.
    start_settings(files_autosave=False)
    app, folder = start_with_folder(journey, "Reports", {"large.md": LARGE_TEXT, "small.md": SMALL_TEXT})
    document(app, "large.md")
    key("ctrl+q")
    wait_until(lambda: not app.is_running(), timeout=120, what="the application to quit")

    # large.md handed to a window in Split, and at once a click on the pane's "Loading…", a word and
    # Ctrl+W in one burst, before the document's editor exists: the keys the pane keeps for the
    # editor are unsaved work (the window closed with no question, and the word was gone). Without
    # autosave closing asks; Cancel keeps the word, which goes in at the start once the text is in,
    # and Save writes it. With autosave the word goes in and is written before the window closes.
    large = os.path.join(folder, "large.md")
    for autosave, word in ((False, "Asked about at once. "), (True, "Written on closing. ")):
        app, (x, y, width, height) = small_in_split(journey, folder, autosave)
        size_before = os.path.getsize(large)
        check(journey.run_program(large) == 0, "large.md was handed to the window in Split")
        handed = time.monotonic()
        # The window names large.md once it is read or being read: the burst comes at once.
        wait_until(lambda: app.frame("large.md"), timeout=120, what="the window to name large.md")
        xdotool("mousemove", str(x + width // 2), str(y + height // 2), "click", "1",
                "type", "--delay", "0", "--args", "1", word, "key", "ctrl+w")
        print(f"the burst came {time.monotonic() - handed:.2f} s after large.md was handed over (autosave "
              f"{'on' if autosave else 'off'})")
        screenshot(os.path.join(journey.artifacts, f"pane-large-documents-burst-autosave-{autosave}.png"))
        if autosave:
            # No question: the window closes once the word is in the file.
            until = time.monotonic() + FILL_WITHIN
            while app.is_running():
                check(not alerts(app), "closing with autosave asked nothing")
                check(time.monotonic() < until, "the window closed once the word was written")
                time.sleep(0.2)
            check(file_start(large, len(word)) == word, "the word written at the start before the window closed")
            check(os.path.getsize(large) == size_before + len(word), "the whole text written with the word")
            continue
        wait_until(lambda: alerts(app) or not app.is_running(), timeout=FILL_WITHIN, what="closing to ask about the word")
        check(app.is_running(), "the window asked about the word instead of closing with it")
        alert = wait_until(lambda: alerts(app), what="the question about the word")[0]
        screenshot(os.path.join(journey.artifacts, "pane-large-documents-burst-asks.png"))
        answer(app, alert, "Cancel")
        wait_until(lambda: not alerts(app), what="the question to go")
        check(app.frame("large.md"), "Cancel kept the window")
        editor = wait_until(lambda: on_screen(app, SOURCE_EDITOR), timeout=FILL_WITHIN, what="the source editor with large.md")[0]
        wait_until(lambda: editor.queryText().characterCount == len(word) + size_before and not loading_shown(app),
                   timeout=FILL_WITHIN, what="the whole text in the editor, with the word")
        start = editor.queryText().getText(0, len(word) + 7)
        check(start == word + "# Large", f"the word at the start of the text: {start!r}")
        check(os.path.getsize(large) == size_before, "nothing was written")
        # Drawn beside the editor, large.md lays out taller than the page engine places anything.
        reader_follows_to_the_end(app, editor, shift=len(word))
        screenshot(os.path.join(journey.artifacts, "pane-large-documents-split-end.png"))
        xdotool("key", "ctrl+w")
        answer(app, wait_until(lambda: alerts(app), what="closing to ask again")[0], "Save")
        wait_until(lambda: file_start(large, len(word)) == word, timeout=120, what="Save to write the word at the start of large.md")
        wait_until(lambda: os.path.getsize(large) == size_before + len(word), timeout=60, what="the whole text written with the word")
        wait_until(lambda: not app.is_running(), timeout=120, what="the application to end with its window")

    # Typed into small.md's editor at a person's pace while large.md is handed over, with autosave:
    # the keys that came as the pane turned away went into small.md's leaving editor and were in
    # neither file. Each key is in small.md (typed before the switch, saved as its editor closed) or
    # at the start of large.md (kept for its editor), in the order typed.
    small = os.path.join(folder, "small.md")
    with open(small, encoding="utf-8") as handle:
        small_before = handle.read()
    app, (x, y, width, height) = small_in_split(journey, folder, autosave=True)
    size_before = os.path.getsize(large)
    typed = "Every key typed across the hand-over is kept."
    typer = threading.Thread(target=lambda: xdotool("mousemove", str(x + width // 2), str(y + height // 2), "click", "1",
                                                    "type", "--delay", "90", "--args", "1", typed))
    typer.start()
    # A few keys reach small.md first; the rest come while the window turns to large.md.
    time.sleep(0.6)
    check(journey.run_program(large) == 0, "large.md was handed to the window while typing went on")
    typer.join()
    wait_until(lambda: app.frame("large.md"), timeout=120, what="the window to name large.md")
    editor = wait_until(lambda: on_screen(app, SOURCE_EDITOR), timeout=FILL_WITHIN, what="the source editor with large.md")[0]
    wait_until(lambda: editor.queryText().characterCount > size_before and not loading_shown(app), timeout=FILL_WITHIN,
               what="large.md's whole text in the editor")
    screenshot(os.path.join(journey.artifacts, "pane-large-documents-typed-across.png"))
    xdotool("key", "ctrl+w")
    wait_until(lambda: not app.is_running(), timeout=FILL_WITHIN, what="the window to close once its typing is written")
    with open(small, encoding="utf-8") as handle:
        small_after = handle.read()
    # What small.md took, where its caret was: the text around it is as it was.
    into_small = inserted(small_before, small_after)
    check(into_small is not None, f"small.md kept its own text: {small_after!r}")
    rest = typed[len(into_small):]
    into_large = file_start(large, len(rest))
    print(f"small.md took {into_small!r}, large.md {into_large!r}")
    check(typed.startswith(into_small) and into_large == rest,
          f"every key in one of the files, in order: small.md took {into_small!r}, large.md starts {into_large!r}")
    check(os.path.getsize(large) == size_before + len(rest), "large.md written whole with its part of the typing")

    # With autosave off, a word typed into small.md's rich-text page and, in the same burst, Forward
    # to large.md: the page tells small.md's editor of the word a moment after it took the keys, so
    # the switch found nothing unsaved, and the word went with no question (or was asked about over
    # large.md's "Loading…"). small.md is asked about under its own title before the pane turns, and
    # Cancel keeps small.md with the word.
    with open(small, encoding="utf-8") as handle:
        small_before = handle.read()
    start_settings(files_autosave=False)
    app = journey.start_app(small)
    app.wait_until_ready()
    app.wait_for_frame("small.md", timeout=240)
    app.dismiss_splash()
    choose_mode(app, "Read")
    size_before = os.path.getsize(large)
    check(journey.run_program(large) == 0, "large.md was handed to the window")
    wait_until(lambda: app.frame("large.md"), timeout=120, what="the window to name large.md")
    do_action(button(app, "Back"), "click")
    wait_until(lambda: app.frame("small.md"), timeout=60, what="Back to show small.md again")
    choose_mode(app, "Edit")
    page = wait_until(lambda: next(iter(on_screen(app, RICH_TEXT_EDITOR)), None), timeout=120,
                      what="small.md's rich-text page")
    px, py, pw, ph = extents(page)
    # Below the editor's floating toolbar: the document's own text.
    wait_until(lambda: ink((px, py + 90, pw, ph - 90)) > 0 and status_says(app, "Saved"), timeout=60,
               what="the rich-text page to show small.md, nothing edited")
    fx, fy, fw, fh = extents(button(app, "Forward"))
    word = "Mine"
    xdotool("mousemove", str(px + pw // 2), str(py + ph - 40), "click", "1", "key", "ctrl+End",
            "type", "--delay", "0", "--args", "1", word, "mousemove", str(fx + fw // 2), str(fy + fh // 2), "click", "1")
    alert = wait_until(lambda: alerts(app), timeout=120, what="the question about the word typed into small.md")[0]
    # Asked while small.md is still shown: its title, no "Loading…" of large.md.
    check(app.frame("small.md") and not loading_shown(app),
          f"small.md asked about under its own title, before the pane turned (the windows: {app.frame_titles()})")
    check("small.md" in body_of(alert), f"the question names small.md: {body_of(alert)!r}")
    screenshot(os.path.join(journey.artifacts, "pane-large-documents-asked-before-turning.png"))
    answer(app, alert, "Cancel")
    wait_until(lambda: not alerts(app), what="the question to go")
    check(app.frame("small.md") and not loading_shown(app) and on_screen(app, RICH_TEXT_EDITOR),
          "Cancel kept small.md in its editor")
    # Saved, the word is in small.md and nothing in large.md.
    xdotool("key", "ctrl+s")
    wait_until(lambda: word in file_start(small, 4096), timeout=60, what="Ctrl+S to write small.md with the word")
    with open(small, encoding="utf-8") as handle:
        small_now = handle.read()
    # The page writes the text as it writes markdown (a line break within a paragraph as a space).
    check(small_now.count(word) == 1 and small_now.replace(word, "", 1).split() == small_before.split(),
          f"small.md took the word whole and kept its own text: {small_now!r}, before {small_before!r}")
    check(os.path.getsize(large) == size_before, "large.md was not written")
    xdotool("key", "ctrl+w")
    wait_until(lambda: not app.is_running(), timeout=120, what="the window to close with nothing unsaved")

    # The same typing without autosave: small.md's edits are asked about as large.md is handed over,
    # and the question comes up with the keyboard on Save while the typing goes on. A space typed
    # then pressed Save (small.md was written with no choice made), and the key typed after the
    # answer was in neither file. The question stays until it is answered; the keys typed at once
    # after the answer go to large.md.
    with open(small, encoding="utf-8") as handle:
        small_before = handle.read()
    app, (x, y, width, height) = small_in_split(journey, folder, autosave=False)
    size_before = os.path.getsize(large)
    large_before = file_start(large, 20)
    typed = "Keys typed as the question comes up answer nothing at all, however long it goes on."
    typer = threading.Thread(target=lambda: xdotool("mousemove", str(x + width // 2), str(y + height // 2), "click", "1",
                                                    "type", "--delay", "90", "--args", "1", typed))
    typer.start()
    wait_until(lambda: status_says(app, "Edited"), timeout=60, what="small.md edited by the first keys")
    check(journey.run_program(large) == 0, "large.md was handed to the window while typing went on")
    typer.join()
    alert = wait_until(lambda: alerts(app), timeout=120, what="the question about small.md's edits")[0]
    screenshot(os.path.join(journey.artifacts, "pane-large-documents-typed-into-question.png"))
    with open(small, encoding="utf-8") as handle:
        check(handle.read() == small_before, "no key typed into the question saved small.md")
    check(app.frame("small.md"), "the window stays on small.md while it asks")
    after = "Typed after the answer. "
    # Save pressed with the pointer, as a person does, and the typing again at once in the same
    # burst, while small.md is written and its editor closes. The display's keyboard goes to the
    # window under the pointer, as on a fresh desktop (the private desktop has no window manager
    # to give it to the question): the question's while the pointer is on Save, so the first keys
    # reach the question before the application has taken the click. The first letter was in
    # neither file.
    save_x, save_y = centre(lambda: find_first(alert, lambda node: role(node) in ("push button", "button")
                                               and node.name == "Save" and has_room(node, 1)), "the question's Save")
    root = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True, check=True).stdout
    xdotool("windowfocus", "--sync", root.split("Window id:")[1].split()[0])
    xdotool(*pointer_to(save_x, save_y), "sleep", "0.3", "mousedown", "1", "sleep", "0.15", "mouseup", "1",
            "type", "--delay", "90", "--args", "1", after)
    wait_until(lambda: not alerts(app), what="the question to go once answered")
    wait_until(lambda: app.frame("large.md"), timeout=120, what="the window to turn to large.md")
    editor = wait_until(lambda: on_screen(app, SOURCE_EDITOR), timeout=FILL_WITHIN, what="the source editor with large.md")[0]
    wait_until(lambda: editor.queryText().characterCount >= size_before and not loading_shown(app), timeout=FILL_WITHIN,
               what="large.md's whole text in the editor")
    start = editor.queryText().getText(0, len(after) + len(large_before))
    check(start == after + large_before, f"the keys typed after the answer at the start of large.md: {start!r}")
    check(editor.queryText().characterCount == size_before + len(after), "large.md's text holds only those keys besides")
    with open(small, encoding="utf-8") as handle:
        small_after = handle.read()
    into_small = inserted(small_before, small_after)
    print(f"small.md took {into_small!r} before the question")
    check(into_small and typed.startswith(into_small),
          f"Save wrote small.md with the keys typed before the question: {small_after!r}")
    xdotool("key", "ctrl+w")
    answer(app, wait_until(lambda: alerts(app), what="closing to ask about large.md")[0], "Discard")
    wait_until(lambda: not app.is_running(), timeout=120, what="the application to end with its window")
    check(os.path.getsize(large) == size_before, "Discard left large.md as it was")
