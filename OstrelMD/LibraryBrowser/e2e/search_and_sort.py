"""The library's search field narrows the list as a person types, and a search without results
says so; in the table, a click on the "Last Opened" header sorts the documents by when they were
last opened, and a second click turns the order round. Cards and rows say where each file lives
(two files of one name are told apart) and when it was last opened, a time that moves on as it ages.
In the table, with previews or without, a name shows whole where its column has room for it. No
node of the library, in cards or either table or with its View Options or Sort menu open, is named
after a toolkit class."""

import os
import pwd
import re

from ostrel_e2e import (MENU_ITEM_ROLES, Journey, JourneyFailure, again_until, check, check_menu_names, check_no_toolkit_names,
                        click, do_action, extents, find_all, find_first, has_action, has_room, is_chosen, key, resize_window,
                        role, screenshot, settled_extents, type_text, wait_until)

from library_support import centre_click, document, listed, menu_item, open_from_list, start_with_folder

NAMES = ["alpha.md", "beta.md", "gamma.md"]
# Listed beside them; the steps that count rows look only at NAMES.
LONG = "field-notes-on-the-grey-herons-of-the-marsh.md"
# When a document was opened, as the list writes it for the last minutes.
RECENTLY = re.compile(r"^(now|\d+ seconds? ago|\d+ minutes? ago)$")


def shortened(folder):
    """A folder as the location line writes it: the home folder as "~"."""
    home = pwd.getpwuid(os.getuid()).pw_dir
    if folder == home:
        return "~"
    return "~" + folder[len(home):] if folder.startswith(home + "/") else folder


def location_lines(app):
    """The folders the location lines on the screen show in Files."""
    return {node.name[len("Show in Files, "):] for node in find_all(app.accessible(), lambda node: role(node) == "push button"
            and (node.name or "").startswith("Show in Files, ") and has_room(node))}


def labels(app, pattern):
    return [node.name for node in find_all(app.accessible(), lambda node: role(node) == "label"
            and pattern.search(node.name or "") and has_room(node))]


def shown(app):
    """The documents the list shows on the screen, top to bottom, then left to right."""
    nodes = find_all(app.accessible(), lambda node: node.name in NAMES and role(node) in (
        "list item", "grid cell", "table cell", "button", "group", "label") and has_room(node))
    places = {}
    for node in nodes:
        x, y, _, _ = extents(node)
        places[node.name] = min(places.get(node.name, (y, x)), (y, x))
    return sorted(places, key=places.get)


def open_document(app, name):
    """Opens the document from its card, as a person does, waits for the window to show it, and
    steps back to the list with the window's Back button."""
    open_from_list(app, name)
    back = app.find(lambda node: node.name == "Back" and role(node) == "push button" and has_room(node), "the window's Back button")
    centre_click(back)
    wait_until(lambda: set(shown(app)) == set(NAMES), what="the project's list shown again")


with Journey("library-search-and-sort") as journey:
    app, folder = start_with_folder(journey, "Reading", {name: f"# {name[:-3].title()}\n" for name in NAMES + [LONG]})
    for name in NAMES:
        document(app, name)

    # Two files named notes.md, opened from the shell, are both listed in Home; their cards'
    # location lines tell them apart, and the subtitle says when each was opened.
    twins = [os.path.join(journey.scratch, name) for name in ("Old", "New")]
    for twin in twins:
        os.makedirs(twin, exist_ok=True)
        with open(os.path.join(twin, "notes.md"), "w") as handle:
            handle.write(f"# Notes in {os.path.basename(twin)}\n")
        check(journey.run_program(os.path.join(twin, "notes.md")) == 0, "notes.md was handed to the window")
        app.wait_for_frame("notes.md")
        back = app.find(lambda node: node.name == "Back" and role(node) == "push button" and has_room(node),
                        "the window's Back button")
        again_until(lambda: centre_click(back), lambda: set(NAMES) <= set(shown(app)), "the list shown again")
    # Home lists both; each card's location line shows its own folder.
    home = app.find(lambda node: node.name == "Home" and role(node) in ("list item", "label") and has_room(node),
                    "the sidebar's Home")
    again_until(lambda: centre_click(home), lambda: {shortened(twin) for twin in twins} <= location_lines(app),
                "each notes.md card in Home to show its own folder", timeout=15)
    wait_until(lambda: [text for text in labels(app, re.compile(" \u00b7 ")) if RECENTLY.match(text.split(" \u00b7 ")[-1])],
               what="a card's subtitle to say where it is and that it was opened just now")
    # The time goes on as it ages: "12 seconds ago" does not stand for minutes.
    subtitles = set(labels(app, re.compile(" \u00b7 ")))
    wait_until(lambda: set(labels(app, re.compile(" \u00b7 "))) - subtitles, timeout=20,
               what="a card's time of opening to move on while the list is shown")
    check(shortened(folder) in location_lines(app), "the folder's documents show their folder")
    screenshot(os.path.join(journey.artifacts, "library-search-and-sort-cards.png"))
    reading = app.find(lambda node: node.name == "Reading" and role(node) in ("list item", "label", "tree item")
                       and has_room(node), "the sidebar's Reading project")
    again_until(lambda: centre_click(reading), lambda: not location_lines(app) & {shortened(f) for f in twins},
                "the Reading project's documents alone", timeout=15)

    # Typed key by key: the list narrows as the query grows.
    search = app.find(lambda node: node.name == "Search documents" and role(node) in ("text", "entry", "search box")
                      and has_room(node), "the library's search field")
    centre_click(search)
    type_text("gam")
    wait_until(lambda: shown(app) == ["gamma.md"], what="the list to narrow to gamma.md")
    screenshot(os.path.join(journey.artifacts, "library-search-and-sort-narrowed.png"))
    type_text("zz")
    app.find(lambda node: node.name == "No Results for \u201cgamzz\u201d" and has_room(node), "the search's empty result")
    check(not listed(app, "gamma.md"), "nothing is listed for a query that matches nothing")
    key("ctrl+a")
    key("BackSpace")
    wait_until(lambda: shown(app) == NAMES, what="every document listed again once the field is empty")

    # gamma.md is opened before alpha.md, once its window has shown it; beta.md is never opened.
    # Openings are kept to the microsecond, so one after the other need no pause between them.
    open_document(app, "gamma.md")
    open_document(app, "alpha.md")

    # No card, cell or picture of the library is named after a toolkit class, in any of its views.
    check_no_toolkit_names(app.frame("Ostrel MD"), "the library showing cards")

    # The table, sorted by name to start with.
    view_list = app.find(lambda node: node.name == "List" and role(node) in ("toggle button", "push button") and has_room(node),
                         "the view picker's List button")
    # A click that comes while the window settles is lost: a person sees the grid stay and clicks again.
    again_until(lambda: centre_click(view_list), lambda: is_chosen(view_list), "the List view to be chosen", timeout=8)
    app.find(lambda node: node.name == "Documents" and role(node) in ("table", "tree table") and has_room(node), "the table")
    wait_until(lambda: shown(app) == NAMES, what="the table's rows in name order")
    check_no_toolkit_names(app.frame("Ostrel MD"), "the library showing a list")
    # Each row's folder is a link to it in Files, and its last opening is written relative to now.
    wait_until(lambda: shortened(folder) in location_lines(app), what="the rows' location lines")
    wait_until(lambda: len(labels(app, RECENTLY)) >= 2, what="the two opened documents' Last Opened cells")
    # And the cells' times move on as they age.
    cells = set(labels(app, RECENTLY))
    wait_until(lambda: set(labels(app, RECENTLY)) - cells, timeout=20, what="a Last Opened cell's time to move on")

    header = app.find(lambda node: node.name == "Last Opened" and role(node) in ("column header", "push button", "button", "label")
                      and has_room(node), "the table's Last Opened header")
    centre_click(header)
    wait_until(lambda: shown(app) == ["beta.md", "gamma.md", "alpha.md"],
               what="the rows oldest opening first, the never-opened document before them")
    screenshot(os.path.join(journey.artifacts, "library-search-and-sort-oldest-first.png"))
    centre_click(header)
    wait_until(lambda: shown(app) == ["alpha.md", "gamma.md", "beta.md"],
               what="the rows newest opening first, the never-opened document last")
    screenshot(os.path.join(journey.artifacts, "library-search-and-sort-newest-first.png"))

    # At 800 px the header keeps the search field usable: the style buttons and the sort menu give
    # way to one menu of both, which works; wide again, they are back.
    def on_screen(name, roles=("push button", "toggle button", "text", "entry", "search box")):
        return find_first(app.accessible(), lambda node: node.name == name and role(node) in roles and has_room(node))

    def narrow_header():
        field, options = on_screen("Search documents"), on_screen("View Options")
        if not field or not options or on_screen("Cards") or on_screen("Sort"):
            return None
        return field, options
    resize_window("Ostrel MD", 800, 760)
    field, options = wait_until(narrow_header, what="the narrow header, the style and sort choices in one menu")
    # The table's names keep the room they need: the other columns give way, and none runs past the
    # table's right edge.
    def header(title):
        return find_first(app.accessible(), lambda node: node.name == title and role(node) in (
            "column header", "push button", "button", "label") and has_room(node))

    def name_cells():
        return [node for node in find_all(app.accessible(), lambda node: node.name in NAMES and role(node) == "label"
                                          and has_room(node))]

    def fitted_table():
        table = find_first(app.accessible(), lambda node: node.name == "Documents" and role(node) in ("table", "tree table")
                           and has_room(node))
        last, cells = header("Last Opened"), name_cells()
        if not table or not last or len(cells) != len(NAMES):
            return None
        right = extents(table)[0] + extents(table)[2]
        # A name cut to a few letters ("al…d") has some four pixels a letter; whole, it has more than six.
        cut = [(node.name, extents(node)[2]) for node in cells if extents(node)[2] < 6 * len(node.name)]
        if cut or extents(last)[0] + extents(last)[2] > right + 1:
            return None
        return table, last, cells
    try:
        fitted = wait_until(fitted_table, timeout=20, what="at 800 px the names whole and the last column inside the table")
    except JourneyFailure:
        fitted = None
    screenshot(os.path.join(journey.artifacts, "library-search-and-sort-800.png"))
    check(fitted, f"at 800 px the table's names {[(node.name, extents(node)) for node in name_cells()]} are whole and its "
          f"last column {header('Last Opened') and extents(header('Last Opened'))} lies inside the table")
    check(extents(field)[2] >= 150, f"at 800 px the search field keeps room for a query: {extents(field)}")
    controls = [extents(node) for node in (field, on_screen("Labels"), options) if node]
    for left, right in zip(controls, controls[1:]):
        check(left[0] + left[2] <= right[0] + 1, f"the header's controls {left} and {right} overlap")
    pane = extents(app.find(lambda node: node.name == "Documents" and has_room(node), "the documents"))
    check(controls[-1][0] + controls[-1][2] <= pane[0] + pane[2] + 1, f"the header's last control {controls[-1]} runs past {pane}")

    # A long name reads to a useful length beside the sidebar at 800 px and alone at 360: the Place
    # and Folder columns make way for it, and it wraps at its words onto a second line before its
    # end is cut.
    def long_name_shown():
        """The long name's label: its width times its lines, at six pixels a letter or more once
        it shows whole; and whether Last Opened lies inside the table."""
        table = find_first(app.accessible(), lambda node: node.name == "Documents" and role(node) in ("table", "tree table")
                           and has_room(node))
        cell = find_first(app.accessible(), lambda node: node.name == LONG and role(node) == "label" and has_room(node))
        short = find_first(app.accessible(), lambda node: node.name == "alpha.md" and role(node) == "label" and has_room(node))
        last = header("Last Opened")
        if not table or not cell or not short:
            return None
        _, _, width, height = extents(cell)
        lines = max(1, round(height / max(1, extents(short)[3])))
        inside = not last or extents(last)[0] + extents(last)[2] <= extents(table)[0] + extents(table)[2] + 1
        return width * lines, (width, lines), inside

    for width in (800, 360):
        resize_window("Ostrel MD", width, 760)
        try:
            wait_until(lambda: (long_name_shown() or (0, None, False))[0] >= 6 * len(LONG) and long_name_shown()[2],
                       timeout=20, what=f"at {width} px the long name shown at a useful length")
        except JourneyFailure:
            pass
        screenshot(os.path.join(journey.artifacts, f"library-search-and-sort-long-name-{width}.png"))
        shown_now = long_name_shown()
        check(shown_now and shown_now[0] >= 6 * len(LONG) and shown_now[2],
              f"at {width} px the long name reads to a useful length (width and lines {shown_now and shown_now[1]}) "
              f"and Last Opened lies inside the table")
    check(not header("Folder") and header("Last Opened"),
          "at 360 px the Folder column makes way for the names, and the time of opening stays")
    resize_window("Ostrel MD", 800, 760)

    # With previews, a name shows whole on one line where its column has room for it, short or long,
    # as it does without them.
    def options_menu():
        opener = app.find(lambda node: node.name in ("View Options", "View and sort documents") and has_action(node, "click")
                          and has_room(node), "the View Options button")
        again_until(lambda: do_action(opener, "click"), lambda: menu_item(app, "Cards", timeout=2), "the View Options menu")
    options_menu()
    check_menu_names(app, "the window with its View Options menu open")
    do_action(menu_item(app, "List with Previews"), "click")
    resize_window("Ostrel MD", 1200, 760)

    def names_on_one_line():
        """Each name's label's width and lines, by the height of the heading's count, a line of the
        same text size; None while a name or the count is not shown."""
        line = find_first(app.accessible(), lambda node: role(node) == "label" and re.fullmatch(r"\d+ documents?", node.name or "")
                          and has_room(node))
        cells = {name: find_first(app.accessible(), lambda node: node.name == name and role(node) == "label" and has_room(node))
                 for name in NAMES + [LONG]}
        if not line or not all(cells.values()):
            return None
        height = max(1, extents(line)[3])
        return {name: (extents(cell)[2], round(extents(cell)[3] / height)) for name, cell in cells.items()}

    def whole(found):
        return found and all(lines == 1 and width >= 6 * len(name) for name, (width, lines) in found.items())
    try:
        wait_until(lambda: whole(names_on_one_line()), timeout=20, what="at 1200 px the names with previews whole")
    except JourneyFailure:
        pass
    screenshot(os.path.join(journey.artifacts, "library-search-and-sort-previews-1200.png"))
    check(whole(names_on_one_line()), f"at 1200 px with previews each name shows whole on one line: "
          f"(width, lines) {names_on_one_line()}")
    check_no_toolkit_names(app.frame("Ostrel MD"), "the library showing a list with previews")
    resize_window("Ostrel MD", 360, 760)
    wait_until(lambda: (names_on_one_line() or {}).get(LONG, (0, 0))[1] == 2, what="at 360 px the long name on two lines")
    screenshot(os.path.join(journey.artifacts, "library-search-and-sort-previews-360.png"))
    resize_window("Ostrel MD", 800, 760)
    opener = app.find(lambda node: node.name in ("View Options", "View and sort documents") and has_action(node, "click")
                      and has_room(node), "the View Options button")
    again_until(lambda: do_action(opener, "click"), lambda: menu_item(app, "Cards", timeout=2), "the View Options menu")
    do_action(menu_item(app, "Cards"), "click")
    resize_window("Ostrel MD", 1200, 760)
    wait_until(lambda: on_screen("Cards") and on_screen("Sort") and not on_screen("View Options"),
               what="the style buttons and the sort menu back in a wide header")
    wait_until(lambda: is_chosen(on_screen("Cards")), what="the style chosen in the menu to be the one the buttons show")

    # The header's Sort menu, open, names each item once and nothing after a toolkit class.
    sort = app.find(lambda node: node.name == "Sort" and role(node) in ("push button", "toggle button") and has_room(node),
                    "the Sort button")
    x, y, width, height = settled_extents(sort)

    def sort_items():
        # The View Options menu offers the same orders, in the narrow header.
        return [node for node in find_all(app.accessible(), lambda node: role(node) in MENU_ITEM_ROLES and has_room(node))
                if node.name in ("Name", "Last Opened")]
    # A menu button has no action of its own on the bus: it is clicked.
    again_until(lambda: click(x + width // 2, y + height // 2), lambda: len({node.name for node in sort_items()}) == 2,
                "the Sort menu's orders")
    check_menu_names(app, "the window with its Sort menu open")
    key("Escape")
    wait_until(lambda: not sort_items(), what="the Sort menu to close")
    check_no_toolkit_names(app.frame("Ostrel MD"), "the library with its Sort menu closed")
