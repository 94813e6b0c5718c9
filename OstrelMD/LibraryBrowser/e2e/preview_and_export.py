"""The document list's Quick Look shows the document in a preview window of its own; its Export >
HTML… opens the export sheet on the file as the list read it and writes the HTML file where the
save panel says."""

import os

from ostrel_e2e import (Journey, check, check_no_toolkit_names, do_action, extents, file_text, find_all, has_room, ink, role, save_through_panel,
                        screenshot, wait_until)

from library_support import choose_from_context_menu, document, start_with_folder


with Journey("library-preview-and-export") as journey:
    app, folder = start_with_folder(journey, "Field Notes", {"heron.md": "# Heron\n\nGrey, patient, by the water.\n"})
    document(app, "heron.md")

    choose_from_context_menu(app, "heron.md", "Quick Look")
    preview = app.wait_for_frame("heron.md")
    pages = wait_until(lambda: [node for node in find_all(preview, lambda node: node.name == "Preview") if has_room(node)],
                       what="the preview's page")
    wait_until(lambda: ink(extents(pages[0]), step=3) > 50, what="the preview to show the document")
    check_no_toolkit_names(preview, "the preview window")
    screenshot(os.path.join(journey.artifacts, "library-preview.png"))
    close = wait_until(lambda: next(iter(find_all(preview, lambda node: role(node) in ("push button", "button")
                                                  and node.name == "Close")), None), what="the preview's close button")
    do_action(close, "click")
    wait_until(lambda: "heron.md" not in app.frame_titles(), what="the preview window to close")

    target = os.path.join(journey.scratch, "heron-exported.html")
    choose_from_context_menu(app, "heron.md", "Export", "HTML\u2026")
    sheet = app.wait_for_frame("Export \u201cheron.md\u201d")
    export = wait_until(lambda: next(iter(find_all(sheet, lambda node: role(node) == "push button"
                                                   and node.name == "Export")), None), what="the Export button")
    do_action(export, "click")
    save_through_panel(app, target)
    wait_until(lambda: "Grey, patient, by the water." in file_text(target), timeout=60, what="the HTML file on disk")
    check("<html" in file_text(target).lower(), "the file is an HTML page")
    check(app.is_running(), "the application keeps running")
