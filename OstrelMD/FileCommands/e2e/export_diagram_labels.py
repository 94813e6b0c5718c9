"""A document of diagrams, each after a block of code one line longer than the one before, so that
the diagrams fall at every place on their pages, is exported to PDF through the File menu, the
export sheet and the save panel: the PDF's text holds every label of every diagram. At some places
the print moved a diagram's labels out of its boxes, and they were lost from the PDF."""

import os
import subprocess
import sys

from ostrel_e2e import (Journey, check, press, save_through_panel, screenshot, wait_for_reader_drawn, wait_until,
                        window_on_screen)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "LibraryBrowser", "e2e"))
from library_support import open_from_list, start_with_folder  # noqa: E402

from export_support import sheet_button  # noqa: E402

# A few dozen code lines fill most of a page, A4 or Letter.
LENGTHS = range(24, 49)
LABELS = [f"{word} {lines}" for lines in LENGTHS for word in ("Start", "Middle", "End")]
MARKDOWN = "# Flows\n\n" + "".join(
    f"## Case {lines}\n\n```\n" + "".join(f"code line {line}\n" for line in range(lines)) + f"```\n\nText {lines}.\n\n"
    f"```mermaid\ngraph TD\n  A[Start {lines}] --> B[Middle {lines}]\n  B --> C[End {lines}]\n```\n\n"
    for lines in LENGTHS)
SHEET = "Export \u201cflows.md\u201d"


def pdf_text(path):
    return subprocess.run(["pdftotext", path, "-"], check=True, capture_output=True, text=True, timeout=60).stdout


with Journey("filecommands-export-diagram-labels") as journey:
    app, folder = start_with_folder(journey, "Charts", {"flows.md": MARKDOWN})
    window = open_from_list(app, "flows.md")
    wait_for_reader_drawn(app)
    out = os.path.join(journey.scratch, "exported")
    os.makedirs(out, exist_ok=True)
    paper = os.path.join(out, "flows.pdf")

    app.choose_menu("File", "Export As", "PDF\u2026", frame=window)
    sheet = app.wait_for_frame(SHEET)
    wait_until(lambda: window_on_screen(SHEET), what="the export sheet on the screen")
    press(sheet_button(sheet, "Export"))
    save_through_panel(app, paper, os.path.join(journey.artifacts, "filecommands-export-diagram-labels-panel.png"))
    wait_until(lambda: os.path.exists(paper), timeout=240, what="flows.pdf on disk")
    wait_until(lambda: not window_on_screen(SHEET), what="the export sheet to close")
    text = wait_until(lambda: pdf_text(paper), what="the PDF's text")
    screenshot(os.path.join(journey.artifacts, "filecommands-export-diagram-labels.png"))
    missing = [label for label in LABELS if label not in text]
    check(not missing, f"the PDF holds every diagram's labels; missing: {missing}")
    check(app.is_running(), "the application keeps running")
