"""File > Convert Word Document… asks for a Word document, then for the folder of the markdown file
(it opens in the Word document's own folder), writes the markdown there and shows it in the window:
its heading in the outline, its text in the reader and in the source editor of Split."""

import os
import zipfile

from ostrel_e2e import (READER, Journey, check, children, do_action, file_text, find_all, has_room, ink, extents, role,
                        screenshot, type_path_into_panel, wait_until, window_on_screen)

HEADING = "Tide Tables"
SENTENCE = "High water comes twice a day."
SOURCE_TITLE = "Choose a Word document to convert to markdown."
FOLDER_TITLE = "Choose the folder for the markdown file. Pictures go in a folder beside it."

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
RELATIONSHIPS = "http://schemas.openxmlformats.org/package/2006/relationships"
OFFICE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PARTS = {
    "[Content_Types].xml":
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/word/document.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
        '<Override PartName="/word/styles.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/></Types>',
    "_rels/.rels":
        f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="{RELATIONSHIPS}">'
        f'<Relationship Id="rId1" Type="{OFFICE}/officeDocument" Target="word/document.xml"/></Relationships>',
    "word/_rels/document.xml.rels":
        f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="{RELATIONSHIPS}">'
        f'<Relationship Id="rId1" Type="{OFFICE}/styles" Target="styles.xml"/></Relationships>',
    "word/styles.xml":
        f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:styles xmlns:w="{W}">'
        '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>'
        '<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>'
        '<w:pPr><w:outlineLvl w:val="0"/></w:pPr></w:style></w:styles>',
    "word/document.xml":
        f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="{W}"><w:body>'
        f'<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>{HEADING}</w:t></w:r></w:p>'
        f'<w:p><w:r><w:t>{SENTENCE}</w:t></w:r></w:p></w:body></w:document>',
}


def write_docx(path):
    """The smallest Word package that LibreOffice and pandoc open alike: a heading and a paragraph."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as package:
        for name, text in PARTS.items():
            package.writestr(name, text)


def dialog(app, title):
    panel = wait_until(lambda: next((node for node in children(app.accessible()) if node.name == title), None),
                       timeout=60, what=f"the panel '{title}'")
    wait_until(lambda: window_on_screen(title), what=f"the panel '{title}' on the screen")
    return panel


def dialog_button(panel, name):
    # A dialog's buttons are named by their label, once.
    return wait_until(lambda: next(iter(find_all(panel, lambda node: role(node) == "push button"
                                                 and node.name == name)), None),
                      what=f"the panel's {name} button")


def source_text(app):
    editors = [node for node in find_all(app.accessible(), lambda node: node.name == "Markdown source") if has_room(node, 100)]
    if not editors:
        return ""
    text = editors[0].queryText()
    return text.getText(0, text.characterCount)


with Journey("filecommands-convert-docx") as journey:
    app = journey.start_app()
    app.wait_until_ready()
    window = app.wait_for_frame("Ostrel MD")
    app.dismiss_splash()
    folder = os.path.join(journey.scratch, "Almanac")
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    source = os.path.join(folder, "Tides.docx")
    write_docx(source)

    app.choose_menu("File", "Convert Word Document\u2026", frame=window)
    panel = dialog(app, SOURCE_TITLE)
    open_button = dialog_button(panel, "Open")
    # The panel opens on recent files: the path is typed into its location field.
    type_path_into_panel(panel, source)
    screenshot(os.path.join(journey.artifacts, "filecommands-convert-docx-source.png"))
    do_action(open_button, "click")
    wait_until(lambda: not window_on_screen(SOURCE_TITLE), what="the Word document panel to close")

    panel = dialog(app, FOLDER_TITLE)
    convert = dialog_button(panel, "Convert Here")
    screenshot(os.path.join(journey.artifacts, "filecommands-convert-docx-folder.png"))
    do_action(convert, "click")
    wait_until(lambda: not window_on_screen(FOLDER_TITLE), what="the folder panel to close")

    converted = os.path.join(folder, "Tides.md")
    wait_until(lambda: os.path.exists(converted), timeout=60, what="Tides.md on disk")
    window = app.wait_for_frame("Tides.md", timeout=90)
    text = file_text(converted)
    check(text.startswith(f"# {HEADING}\n") and SENTENCE in text, f"the markdown on disk: {text!r}")
    check(sorted(os.listdir(folder)) == ["Tides.docx", "Tides.md"], f"the folder holds the two files: {os.listdir(folder)}")

    app.find(lambda node: role(node) == "list item" and node.name == f"{HEADING}, heading level 1",
             "the heading in the outline")
    reader = wait_until(lambda: [node for node in find_all(window, lambda node: node.name == READER)
                                 if has_room(node, 100)], what="the reader")[0]
    wait_until(lambda: ink(extents(reader), step=3) > 50, timeout=60, what="the reader to show the document")
    screenshot(os.path.join(journey.artifacts, "filecommands-convert-docx-opened.png"))

    # Split puts the source editor beside the reader: it holds the converted text itself.
    split = app.find(lambda node: role(node) == "push button" and node.name == "Split" and has_room(node), "the Split button")
    do_action(split, "click")
    wait_until(lambda: source_text(app) == text, what="the source editor to show the converted markdown")
    screenshot(os.path.join(journey.artifacts, "filecommands-convert-docx-source-editor.png"))
    check(file_text(converted) == text, "showing the file left it unchanged")
    check(app.is_running(), "the application keeps running")
