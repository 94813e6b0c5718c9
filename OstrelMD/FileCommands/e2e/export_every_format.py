"""A library document with a picture is exported to each format through the File menu, the export
sheet and the save panel, and each file opens in a program of its own kind: the markdown is the
file's own bytes, the HTML page parses with the document's heading and the picture inlined, the
PDF's text holds the document's text with the word link over its own word and the picture and drawing
links over the picture and the drawing, every cell of a table wider than the paper printed whole
within the paper's margins, and carries the document's name as its title, and the Word package
holds the text and the picture."""

import html
import os
import re
import subprocess
import sys
import zipfile
from html.parser import HTMLParser

import pyatspi
from ostrel_e2e import (Journey, check, find_all, press, role, save_through_panel, screenshot, wait_until,
                        window_on_screen)
from screen_capture import plain_png

# The document list's helpers live with the library's journeys.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "LibraryBrowser", "e2e"))
from library_support import open_from_list, start_with_folder  # noqa: E402

from export_support import sheet_button  # noqa: E402

HEADING = "Harbour"
SENTENCE = "Boats rest in the lee of the mole."
# A table wider than the paper: each cell is marked by one word, printed whole only if it is not cut.
CELLS = [[f"berth{row}x{column}" for column in range(8)] for row in range(3)]
TABLE = ("| " + " | ".join(f"Pier {column} of the breakwater" for column in range(8)) + " |\n"
         + "|---" * 8 + "|\n"
         + "".join("| " + " | ".join(f"{cell} moors beside the breakwater" for cell in row) + " |\n" for row in CELLS))
MARKDOWN = (f"# {HEADING}\n\n{SENTENCE}\n\nThe word here, and then a link: [here](https://example.com/here)\n\n"
            "[![A red buoy](buoy.png)](https://example.com/buoy)\n\n"
            "A badge: [![Tide](tide.svg)](https://example.com/tide)\n\n" + TABLE)
MARGIN = 51
# A drawing prints as lines, not as a picture; its link is found all the same.
BADGE = ("<svg xmlns='http://www.w3.org/2000/svg' width='90' height='20'>"
         "<rect width='90' height='20' fill='#2a6'/></svg>")
SHEET = "Export \u201charbour.md\u201d"


PICTURE = plain_png(40, 20, (0xc0, 0x30, 0x30))


def has_shape(box, ratio):
    """Whether a link box is `ratio` times as wide as it is high, give or take the point a box's
    edges may lie off the picture on each side: a 30 by 15 point picture's box can be 32 by 17."""
    width, height = box[2] - box[0], box[3] - box[1]
    return abs(width - ratio * height) <= 2 * (ratio + 1)


class Page(HTMLParser):
    """The level-one headings' text and the images' sources of an HTML page."""

    def __init__(self):
        super().__init__()
        self.headings = []
        self.sources = []
        self.depth = 0

    def handle_starttag(self, tag, attributes):
        if tag == "h1":
            self.depth += 1
            self.headings.append("")
        elif tag == "img":
            self.sources.append(dict(attributes).get("src") or "")

    def handle_endtag(self, tag):
        if tag == "h1" and self.depth:
            self.depth -= 1

    def handle_data(self, data):
        if self.depth:
            self.headings[-1] += data


def read_bytes(path):
    try:
        with open(path, "rb") as handle:
            return handle.read()
    except OSError:
        return b""


def chosen_format(sheet):
    """The name of the format the sheet's picker has selected."""
    def selected(node):
        try:
            return role(node) == "radio button" and node.getState().contains(pyatspi.STATE_CHECKED)
        except Exception:
            return False
    rows = find_all(sheet, selected)
    return rows[0].name if len(rows) == 1 else None


def export(app, window, journey, menu, target, shown, row=None):
    """Exports through the menu path `menu`, whose sheet comes up with the format `shown`; `row` is
    the format then picked on the sheet. Returns when the sheet has closed after saving to `target`."""
    if os.path.exists(target):
        os.remove(target)
    app.choose_menu("File", *menu, frame=window)
    sheet = app.wait_for_frame(SHEET)
    wait_until(lambda: window_on_screen(SHEET), what="the export sheet on the screen")
    wait_until(lambda: chosen_format(sheet) == shown, what=f"the sheet to come up with {shown}")
    if row:
        press(wait_until(lambda: next(iter(find_all(sheet, lambda node: node.name == row
                                                    and role(node) == "radio button")), None),
                         what=f"the {row} row"))
        wait_until(lambda: chosen_format(sheet) == row, what=f"the sheet to select {row}")
    kind = os.path.splitext(target)[1][1:]
    screenshot(os.path.join(journey.artifacts, f"filecommands-export-{kind}-sheet.png"))
    press(sheet_button(sheet, "Export"))
    save_through_panel(app, target, os.path.join(journey.artifacts, f"filecommands-export-{kind}-panel.png"))
    wait_until(lambda: os.path.exists(target), timeout=90, what=f"{os.path.basename(target)} on disk")
    wait_until(lambda: not window_on_screen(SHEET), what="the export sheet to close")


def pdf_links(path):
    """Each link annotation of the PDF's one page: its rectangle (points from the page's top) and address."""
    data = read_bytes(path)
    height = float(re.search(rb"/MediaBox \[ *[0-9.]+ +[0-9.]+ +[0-9.]+ +([0-9.]+)", data).group(1))
    links = []
    for annotation in re.finditer(rb"<< /A << /S /URI /URI \(([^)]*)\) >>.*?/Rect \[ *([-0-9.]+) +([-0-9.]+) +([-0-9.]+) +([-0-9.]+) *\]"
                                  rb"[^>]*/Subtype /Link", data):
        left, bottom, right, top = (float(value) for value in annotation.groups()[1:])
        links.append(((left, height - top, right, height - bottom), annotation.group(1).decode()))
    return links


def pdf_words(path):
    """Each printed word with its box, points from the page's top."""
    page = subprocess.run(["pdftotext", "-bbox", path, "-"], check=True, capture_output=True, text=True,
                          timeout=60).stdout
    return [(html.unescape(word), tuple(float(value) for value in box)) for *box, word in
            re.findall(r'<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>',
                       page)]


def pdf_width(path):
    return float(re.search(rb"/MediaBox \[ *[0-9.]+ +[0-9.]+ +([0-9.]+)", read_bytes(path)).group(1))


def pdf_title(path):
    info = subprocess.run(["pdfinfo", path], check=True, capture_output=True, text=True, timeout=60).stdout
    return next((line.split(":", 1)[1].strip() for line in info.splitlines() if line.startswith("Title:")), None)


def pdf_text(path):
    return subprocess.run(["pdftotext", "-layout", path, "-"], check=True, capture_output=True, text=True,
                          timeout=60).stdout


with Journey("filecommands-export-every-format") as journey:
    folder = os.path.join(journey.scratch, "Moorings")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "buoy.png"), "wb") as handle:
        handle.write(PICTURE)
    with open(os.path.join(folder, "tide.svg"), "w") as handle:
        handle.write(BADGE)
    app, folder = start_with_folder(journey, "Moorings", {"harbour.md": MARKDOWN})
    window = open_from_list(app, "harbour.md")
    out = os.path.join(journey.scratch, "exported")
    os.makedirs(out, exist_ok=True)

    # File > Export… opens the sheet on PDF; the Markdown row is picked on the sheet.
    source = os.path.join(out, "harbour-source.md")
    export(app, window, journey, ["Export\u2026"], source, "PDF", row="Markdown Source")
    check(read_bytes(source) == MARKDOWN.encode(), "the markdown export is the file's own bytes")

    # File > Export As > … opens the sheet on the format chosen in the menu.
    page = os.path.join(out, "harbour.html")
    export(app, window, journey, ["Export As", "HTML\u2026"], page, "HTML")
    parsed = Page()
    parsed.feed(read_bytes(page).decode("utf-8"))
    check([heading.strip() for heading in parsed.headings] == [HEADING], f"the page's heading: {parsed.headings}")
    check(SENTENCE in read_bytes(page).decode("utf-8"), "the page holds the paragraph")
    check(any(source.startswith("data:image/png;base64,") for source in parsed.sources),
          f"the picture is inlined in the page: {[source[:40] for source in parsed.sources]}")

    paper = os.path.join(out, "harbour.pdf")
    export(app, window, journey, ["Export As", "PDF\u2026"], paper, "PDF")
    check(read_bytes(paper).startswith(b"%PDF-"), "the file is a PDF")
    text = wait_until(lambda: pdf_text(paper), what="the PDF's text")
    check(HEADING in text and SENTENCE in text, f"the PDF holds the document's text: {text!r}")
    check(text.index(HEADING) < text.index(SENTENCE), "the PDF reads in the document's order")
    # The word link lies over its own word, not the same word printed before it; the picture link over the picture.
    links = pdf_links(paper)
    check(sorted(address for _, address in links) == ["https://example.com/buoy", "https://example.com/here",
                                                      "https://example.com/tide"],
          f"the PDF links the word, the picture and the drawing: {links}")
    heres = sorted(box for word, box in pdf_words(paper) if word.startswith("here"))
    check(len(heres) == 2, f"the word is printed twice: {heres}")
    area = next(box for box, address in links if address.endswith("/here"))
    check(area[0] >= heres[0][2] and area[0] <= heres[1][0] + 1 and area[2] >= heres[1][2] - 1 and area[2] <= heres[1][0] + (heres[1][2] - heres[1][0]) * 2,
          f"the link lies over the linked word {heres[1]}, not the plain one {heres[0]}: {area}")
    picture = next(box for box, address in links if address.endswith("/buoy"))
    check(has_shape(picture, 2), f"the picture's link has the picture's shape: {picture}")
    drawing = next(box for box, address in links if address.endswith("/tide"))
    check(has_shape(drawing, 4.5), f"the drawing's link has the drawing's shape: {drawing}")
    # A table wider than the column is not cut at the paper's edge: every cell is printed whole inside the margins.
    width = pdf_width(paper)
    printed = {word: box for word, box in pdf_words(paper)}
    cut = [cell for row in CELLS for cell in row
           if cell not in printed or printed[cell][0] < MARGIN - 0.5 or printed[cell][2] > width - MARGIN + 0.5]
    check(not cut, f"every cell of the wide table is printed whole within the margins, not: {cut}")
    # The PDF is titled as the HTML page is: by the document's name.
    check(pdf_title(paper) == "harbour", f"the PDF's title is the document's name: {pdf_title(paper)!r}")
    check(re.search(r"<title>harbour</title>", read_bytes(page).decode("utf-8")), "the HTML page has the same title")

    word = os.path.join(out, "harbour.docx")
    export(app, window, journey, ["Export As", "Word Document\u2026"], word, "Word Document")
    check(zipfile.is_zipfile(word), "the Word file is a zip package")
    with zipfile.ZipFile(word) as package:
        check(package.testzip() is None, "every part of the package reads back")
        body = package.read("word/document.xml").decode("utf-8")
        check(HEADING in body and SENTENCE in body, "word/document.xml holds the document's text")
        media = [name for name in package.namelist() if name.startswith("word/media/")]
        check(len(media) == 1, f"the package holds the one picture: {media}")
        check(package.read(media[0]) == PICTURE, "the picture is the document's own")

    check(sorted(os.listdir(out)) == ["harbour-source.md", "harbour.docx", "harbour.html", "harbour.pdf"],
          f"only the four exports were written: {sorted(os.listdir(out))}")
    check(read_bytes(os.path.join(folder, "harbour.md")) == MARKDOWN.encode(), "the document itself is unchanged")
    screenshot(os.path.join(journey.artifacts, "filecommands-export-every-format.png"))
    check(app.is_running(), "the application keeps running")
