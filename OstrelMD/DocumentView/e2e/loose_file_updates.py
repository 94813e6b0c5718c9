"""A file handed over from a shell follows its file as a library document does: changed by another
program while it is shown, the reader shows the new text with the changed section marked and the
banner says so, also for a document of 50 KB. The marks tell what changed while the person looked:
a file changed while another document was shown opens with its new text and no marks."""

import os
import subprocess

from ostrel_e2e import Journey, check, find_all, role, screenshot, wait_for_reader_drawn, wait_until

from pane_steps import label, tinted

# About 50 KB in sections of their own; the first one is on the first screen.
HIVE = "# Hive\n\nThe hive is warm.\n\n" + "".join(
    f"## Comb {number}\n\nThe bees of comb {number} store honey in cells of wax, row by row, all summer long.\n\n"
    for number in range(1, 520))


def sed(expression, path):
    # sed writes a new file in the old one's place, as many editors save.
    subprocess.run(["sed", "-i", expression, path], check=True, stdin=subprocess.DEVNULL, timeout=30)


def outline_lists(app, heading):
    return find_all(app.accessible(), lambda node: role(node) == "list item" and node.name == f"{heading}, heading level 2")


def updated_banners(app):
    return find_all(app.accessible(), lambda node: role(node) == "label" and (node.name or "").startswith("Updated."))


with Journey("pane-loose-file-updates") as journey:
    app = journey.start_app_ready()
    hive = journey.file("hive.md", HIVE)
    ant = journey.file("ant.md", "# Ant\n\nThe ant carries a leaf.\n")
    check(journey.run_program(hive) == 0, "the file was handed to the running window")
    app.wait_for_frame("hive.md")
    page = wait_for_reader_drawn(app)
    unmarked = tinted(page)

    sed("s/The hive is warm./The hive is warmer now./", hive)
    label(app, "Updated. 1 section changed.")
    wait_until(lambda: tinted(page) > unmarked + 10, what=f"the changed section to be marked ({unmarked} tinted before)")
    screenshot(os.path.join(journey.artifacts, "pane-loose-file-updates-marked.png"))

    # Another document is shown while the file changes; opened again, the file shows its new
    # heading, unmarked.
    check(journey.run_program(ant) == 0, "the second file was handed over")
    app.wait_for_frame("ant.md")
    wait_until(lambda: outline_lists(app, "Comb 1") == [] and not updated_banners(app),
               what="the second document in place of the first")
    sed("s/^## Comb 2$/## Comb Two/", hive)
    check(journey.run_program(hive) == 0, "the changed file was handed over again")
    app.wait_for_frame("hive.md")
    wait_until(lambda: outline_lists(app, "Comb Two"), timeout=60, what="the outline to list the changed heading")
    page = wait_for_reader_drawn(app)
    check(not updated_banners(app), "no banner tells of changes made while another document was shown")
    check(tinted(page) <= unmarked + 10, f"no section is marked ({tinted(page)} tinted, {unmarked} before the changes)")
    screenshot(os.path.join(journey.artifacts, "pane-loose-file-updates-reopened.png"))
    check(app.is_running(), "the application keeps running")
