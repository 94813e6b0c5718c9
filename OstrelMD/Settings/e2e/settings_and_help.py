"""While another application opens markdown files, Settings names it, and the note under it says what
making this one the default would do. The update section of a build that does not check for updates
claims no downloads. No node of any of its panes is named after a toolkit class, nor of its lists
of choices open or closed, whose choices are each read by their text. Settings
change the reader at once: the theme and the font size reach the help page's reader and
the theme every window; Help opens from the menu and a link in a page selects another topic."""

import os

import pyatspi

from ostrel_e2e import (note_lost, START_TIMEOUT, Journey, JourneyFailure, again_until, check, check_choice_popup,
                        check_no_toolkit_names, click, do_action, extents, find_all, find_first, has_room,
                        install_markdown_handler, is_chosen, lies_within, luminance_at, move_window, pointer_to, press, role,
                        screen_pixels, screenshot, shown_tabs, wait_until, settled_extents, xdotool)

HELP_POSITION = (360, 380)
READER_POINT = (1000, 150)
# The application that opens markdown files on this desktop.
OTHER_APP = "Markable"
OTHER_APP_ID = "org.example.Markable.desktop"
SETTINGS_PANES = ("General", "Appearance", "Editor", "Files", "GitHub")
# The choices each pane offers in a list of its own (a combo row).
PANE_CHOICES = {"Appearance": ("Body font", "Code font"),
                "Editor": ("Edit documents as", "Markdown editor font", "Open the Zivodav Eror", "Typewriter"),
                "Files": ("Keep versions",)}
# A row that takes a choice only while a switch of its pane is on.
CHOICE_SWITCHES = {"Typewriter": "Key sounds"}
TOPIC_TITLES = {"Getting Started", "Keyboard Shortcuts", "Reading", "Editing", "Folders", "Library and Home",
                "Projects and Groups"}


def theme_button(app, name):
    """The theme choice on screen (every pane is in the tree, shown or not)."""
    return app.find(lambda node: role(node) in ("toggle button", "push button") and node.name == name
                    and extents(node)[2] > 0, f"the {name} theme button")


def pane_shown(app):
    """Whether the Appearance pane is on screen: its theme row has a place on the screen."""
    frame = app.wait_for_frame("Settings")
    x, y, width, height = settled_extents(frame)
    rows = find_all(frame, lambda node: role(node) == "list item" and node.name == "Theme")
    return any(x <= extents(row)[0] < x + width and y <= extents(row)[1] < y + height and extents(row)[2] > 0
               for row in rows)


def show_pane(app, name):
    """Clicks the pane's tab (the view switcher in the header or the one at the bottom, whichever
    is shown) until the pane is on screen."""
    for attempt in range(4):
        for tab in shown_tabs(app.wait_for_frame("Settings"), name):
            x, y, width, height = settled_extents(tab)
            click(x + width // 2, y + height // 2)
            try:
                return wait_until(lambda: pane_shown(app), timeout=10, what=f"the {name} pane")
            except Exception:
                note_lost(f"the {name} pane")
                continue
    raise JourneyFailure(f"the {name} pane did not come up")


def tab_chosen(app, name):
    """Whether the shown tab `name` of the Settings window shows itself as the one chosen."""
    return any(is_chosen(tab) or tab.getState().contains(pyatspi.STATE_SELECTED)
               for tab in shown_tabs(app.wait_for_frame("Settings"), name))


def scroller_of(node):
    """The scroll pane the node is shown in."""
    above = node.parent
    while above is not None and role(above) != "scroll pane":
        above = above.parent
    return above


def combo_row(settings, name):
    return wait_until(lambda: find_first(settings, lambda node: role(node) == "combo box" and node.name == name
                                         and has_room(node), limit=200), what=f"the {name} row")


def scrolled_until(settings, name, placed, what):
    """The pane's combo row `name` once `placed` holds of its place and the place its pane shows,
    as a person turns the wheel over the pane's margin (over a slider it would move the slider)."""
    control = combo_row(settings, name)
    for attempt in range(40):
        # Judged once the pane has stopped moving: a turn of the wheel scrolls it smoothly.
        shown, box = extents(scroller_of(control)), settled_extents(control)
        if placed(box, shown):
            return control
        x, y, width, height = shown
        xdotool(*pointer_to(x + 8, y + height // 2), "click", "4" if box[1] < y else "5")
        control = combo_row(settings, name)
    raise JourneyFailure(f"the {name} row never came {what}")


def flip(settings, name):
    """Turns the pane's switch `name` the other way."""
    switch = find_first(settings, lambda node: role(node) in ("check box", "toggle button", "switch") and node.name == name
                        and has_room(node), limit=200)
    was = switch.getState().contains(pyatspi.STATE_CHECKED)
    again_until(lambda: press(switch), lambda: switch.getState().contains(pyatspi.STATE_CHECKED) != was,
                f"the {name} switch turned")


def choose_pane(app, name):
    def choose():
        for tab in shown_tabs(app.wait_for_frame("Settings"), name)[:1]:
            press(tab)
    again_until(choose, lambda: tab_chosen(app, name), f"the {name} pane chosen", timeout=10)


def check_panes_named(app, settings):
    """Each pane in turn, shown: no node of the window is named after a toolkit class."""
    for name in SETTINGS_PANES:
        choose_pane(app, name)
        check_no_toolkit_names(settings, f"the Settings window showing its {name} pane")


def check_choice_lists(app, settings, artifacts):
    """Each pane's lists of choices, open and closed again: each choice is read by its text, and no
    node is named after a toolkit class or says its name twice. A pane shown again shows the row
    last chosen in it, wherever the pane was scrolled to."""
    for name, choices in PANE_CHOICES.items():
        choose_pane(app, name)
        for choice in choices:
            control = scrolled_until(settings, choice, lies_within, "into view")
            switch = CHOICE_SWITCHES.get(choice)
            if switch:
                flip(settings, switch)
            wait_until(lambda: control.getState().contains(pyatspi.STATE_SENSITIVE), what=f"the {choice} row to take a choice")
            shot = os.path.join(artifacts, f"settings-and-help-{choice.lower().replace(' ', '-')}-open.png")
            check_choice_popup(app, control, f"the {name} pane's {choice} row", shot)
            if switch:
                flip(settings, switch)
    # Every pane has been shown, so each of its rows is in the tree: none was passed over.
    rows = {node.name for node in find_all(settings, lambda node: role(node) == "combo box", limit=200)}
    check(rows == {choice for choices in PANE_CHOICES.values() for choice in choices},
          f"the lists of choices checked are those the panes have: {sorted(rows)}")


def page_area(help_frame):
    """The reader inside the help window, in screen coordinates (the window was moved to
    HELP_POSITION; the accessibility tree gives its size)."""
    _, _, width, height = extents(help_frame)
    x, y = HELP_POSITION
    return x + 250, y + 60, min(x + width - 20, 1390), min(y + height - 20, 990)


def background(pixels, area):
    left, top, right, bottom = area
    return luminance_at(pixels, right - 10, bottom - 10)


def ink_rows(pixels, area):
    """The rows of the page that carry text: pixels far from the page's background."""
    width, _, rgb = pixels
    left, top, right, bottom = area
    base = background(pixels, area)
    rows = []
    for y in range(top, bottom):
        for x in range(left, right, 2):
            offset = (y * width + x) * 3
            value = 0.2126 * rgb[offset] + 0.7152 * rgb[offset + 1] + 0.0722 * rgb[offset + 2]
            if abs(value - base) > 60:
                rows.append(y)
                break
    return rows


def first_band_height(pixels, area):
    """The height of the first line of text (the page's title)."""
    rows = ink_rows(pixels, area)
    if not rows:
        return 0
    height = 1
    while height < len(rows) and rows[height] == rows[0] + height:
        height += 1
    return height


def first_link(pixels, area):
    """A point on the first link of the page: links are drawn in a blue tone."""
    width, _, rgb = pixels
    left, top, right, bottom = area
    for y in range(top, bottom):
        for x in range(left, right):
            offset = (y * width + x) * 3
            red, green, blue = rgb[offset], rgb[offset + 1], rgb[offset + 2]
            if blue > red + 60 and blue > green + 20:
                return x + 2, y + 3
    return None


def shown_title(app):
    frame = app.wait_for_frame("Ostrel MD Help")
    labels = find_all(frame, lambda node: role(node) == "label" and node.name in TOPIC_TITLES
                      and extents(node)[0] > extents(frame)[0] + 240 and extents(node)[1] < extents(frame)[1] + 50)
    return labels[0].name if labels else None


def another_markdown_app():
    """Another application opens markdown files here."""
    install_markdown_handler(OTHER_APP_ID, OTHER_APP, "true")


with Journey("settings-and-help") as journey:
    another_markdown_app()
    app = journey.start_app()
    app.wait_until_ready()
    reader = app.wait_for_frame("Ostrel MD")
    app.dismiss_splash()

    app.choose_menu("Help", "Ostrel MD Help", frame=reader)
    help_frame = app.wait_for_frame("Ostrel MD Help")
    move_window("Ostrel MD Help", *HELP_POSITION)

    def drawn_page():
        # The window's size is read at each look: a window just shown can still be taking it.
        area = page_area(app.wait_for_frame("Ostrel MD Help"))
        return area if first_band_height(screen_pixels(), area) > 0 else None
    # The help window's reader starts a web process of its own: on a busy machine that takes the
    # time a start takes, more than a page drawn again.
    area = wait_until(drawn_page, timeout=START_TIMEOUT, what="the help page drawn")
    wait_until(lambda: shown_title(app) == "Getting Started", what="the first topic shown")
    # Its page is named for what it is, as every node of the window is, not after a toolkit class.
    check(find_all(help_frame, lambda node: node.name == "Help topic" and has_room(node, 100)), "the help page is named Help topic")
    check_no_toolkit_names(help_frame, "the help window")
    pixels = screen_pixels()
    check(background(pixels, area) > 180, "the help page starts light")
    check(luminance_at(pixels, *READER_POINT) > 180, "the reader window starts light")
    title_height = first_band_height(pixels, area)

    app.choose_menu("Edit", "Settings…", frame=reader)
    settings = app.wait_for_frame("Settings")
    # It opens on General, the shortest of its panes, as tall as a preferences window: a strip of a
    # few rows looked cut off.
    wait_until(lambda: extents(settings)[3] > 0, what="the Settings window laid out")
    screenshot(os.path.join(journey.artifacts, "settings-and-help-settings-open.png"))
    check(extents(settings)[3] >= 560, f"the Settings window opens tall enough for its rows: {extents(settings)}")
    # Another application opens markdown files: the default-app row names it, and its note says what
    # making this one the default would do, not that files go to it.
    app.find(lambda node: role(node) == "label" and node.name == OTHER_APP and extents(node)[2] > 0,
             "the default-app row naming the other application")

    def default_app_notes():
        return [node.name for node in find_all(settings, lambda node: role(node) == "label"
                                               and "you open in Files" in (node.name or ""), limit=400)
                if extents(node)[2] > 0]
    wait_until(lambda: default_app_notes() == ["Once Ostrel MD is the default, files you open in Files go to it."],
               what=f"the default-app row's note true while {OTHER_APP} opens markdown files (it reads {default_app_notes()})")
    # This build does not check for updates: the section's note says how updates come, and claims
    # no download.
    app.find(lambda node: role(node) == "label" and node.name == "This build doesn’t check for updates."
             and extents(node)[2] > 0, "the update section's row")
    notes = [node.name for node in find_all(settings, lambda node: role(node) == "label" and "update" in (node.name or ""),
                                            limit=400) if extents(node)[2] > 0]
    check("Install updates as your system installs software." in notes and not any("download" in note for note in notes),
          f"the update section's note matches a build that does not check: {notes}")
    check_panes_named(app, settings)
    show_pane(app, "Appearance")
    do_action(theme_button(app, "Dark"), "click")
    wait_until(lambda: background(screen_pixels(), area) < 90, timeout=30, what="the help page dark")
    wait_until(lambda: luminance_at(screen_pixels(), *READER_POINT) < 90, timeout=30, what="the reader window dark")

    slider = app.find(lambda node: role(node) == "slider" and node.name == "Font size", "the font size slider")
    slider.queryValue().currentValue = 28.0
    app.find(lambda node: role(node) == "label" and node.name == "28 pt", "the font size shown as 28 pt")
    wait_until(lambda: first_band_height(screen_pixels(), area) > title_height * 1.4, timeout=30,
               what=f"the page's title larger than {title_height} pixels")

    # Back to the light look and a small size, then follow a link of the page to another topic.
    do_action(theme_button(app, "Light"), "click")
    slider.queryValue().currentValue = 12.0
    app.find(lambda node: role(node) == "label" and node.name == "12 pt", "the font size shown as 12 pt")
    wait_until(lambda: background(screen_pixels(), area) > 180, timeout=30, what="the help page light again")
    link = wait_until(lambda: first_link(screen_pixels(), area), what="a link on the page")
    # The first click may only bring the window forward; a person clicks again.
    for attempt in range(3):
        click(*link)
        try:
            wait_until(lambda: shown_title(app) not in (None, "Getting Started"), timeout=5, what="another topic shown")
            break
        except JourneyFailure:
            note_lost("another topic shown")
            if attempt == 2:
                raise
    topic = shown_title(app)
    selected = app.find(lambda node: role(node) == "list item" and node.name == topic
                        and node.getState().contains(pyatspi.STATE_SELECTED), f"'{topic}' selected in the sidebar")
    check(selected is not None, "the sidebar follows the link")

    # The Settings window's lists of choices, last: a pane shown again is scrolled to its row last chosen.
    check_choice_lists(app, settings, journey.artifacts)
