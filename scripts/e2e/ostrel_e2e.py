"""End-to-end harness: starts the real ostrelmd on the private desktop of scripts/with-desktop and
drives it as a person would, through the accessibility tree (AT-SPI): find controls by role and
name, click, press keys, read what is shown. A failing journey leaves a screenshot of the screen.

    from ostrel_e2e import Journey
    with Journey("first-start") as journey:
        app = journey.start_app()
        window = app.wait_for_frame("Ostrel MD")
        ...

Run a journey with `scripts/with-desktop /usr/bin/python3 JOURNEY.py`; CTest does so for every
journey registered with ostrel_add_e2e (label e2e). OSTREL_APP names the program under test.
"""

import ctypes
import os
import re
import signal
import shutil
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

import journey_times
import screen_capture
import tree_snapshot

# Long enough for a cold start on a slow CI machine; journeys poll, they never sleep for a result.
DEFAULT_TIMEOUT = 30.0
# A sanitized build starting on a machine busy with other tests can take longer than that to
# come up on the accessibility bus; once it is up, the journey's own waits apply.
START_TIMEOUT = 90.0

# A call into the application (an action, a text read) waits this long for its answer. The
# library's own 0.8 s is shorter than a sanitized build on a loaded machine may take to restyle a
# window after a menu command, and a call given up on cannot be told from one that failed.
Atspi.set_timeout(20000, 60000)
# A look at the tree costs the sanitized application tens of milliseconds of processor time, so a
# wait looks again quickly at first and then less often.
POLL_INTERVAL = 0.1
LONGEST_POLL_INTERVAL = 0.5
# A wait that has gone on for LONG_WAIT looks less often where a look takes long (a large tree, a
# menu, the screen read back): it rests at least REST_PER_LOOK times as long as its last look
# took, at most LONGEST_REST, so that its looks take at most a quarter of its time. Looked at back
# to back, a window spent half of a minutes-long wait answering them, beside the very work
# being waited for.
LONG_WAIT = 5.0
REST_PER_LOOK = 3
LONGEST_REST = 3.0
MENU_ATTEMPTS = 4
# A menu of the sanitized program on a busy machine can take seconds to appear; clicking again
# too early would close it.
MENU_WAIT = 10.0
MENU_ITEM_ROLES = ("menu item", "check menu item", "radio menu item")
# The accessible names of the document's web views: the reader and the rich-text editor.
READER = "Reader"
RICH_TEXT_EDITOR = "Rich Text editor"
# The document's web view on screen is either.
WEB_VIEWS = (READER, RICH_TEXT_EDITOR)


def stop_process(process):
    """Asks a started program to end, then ends it if it has not within ten seconds."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def adopt_orphans():
    """Makes this process the parent of whatever its programs leave behind: a web process busy in a
    long script outlives its application, and would slow every later test."""
    PR_SET_CHILD_SUBREAPER = 36
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except (OSError, AttributeError):
        pass


def descendants(pid):
    """The processes below `pid`, as (process id, name), parents before their children."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as handle:
                line = handle.read()
            name = line[line.index("(") + 1:line.rindex(")")]
            parent = int(line[line.rindex(")") + 2:].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append((int(entry), name))
    below = []
    pending = list(children.get(pid, []))
    while pending:
        child = pending.pop()
        below.append(child)
        pending.extend(children.get(child[0], []))
    return below


def web_processes(pid):
    """The web processes among the descendants of `pid` (WebKit starts them through its sandbox)."""
    return {child for child, name in descendants(pid) if name.startswith("WebKitWebProces")}


def end_leftovers():
    """Ends every process still below this one, deepest first."""
    below = [child for child, _ in descendants(os.getpid())]
    for pid in reversed(below):
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    for pid in below:
        try:
            os.waitpid(pid, 0)
        except ChildProcessError:
            pass


class JourneyFailure(AssertionError):
    pass


# The waits whose conditions are being looked at now, innermost last, as (when it began, whether
# this is its last look); see `fresh_due`.
_looks = []


def wait_until(condition, timeout=DEFAULT_TIMEOUT, what="the condition"):
    """Polls `condition` until it returns something true, and returns that; fails after `timeout`."""
    started = time.monotonic()
    deadline = started + timeout
    interval = POLL_INTERVAL
    last = False
    outermost = not _looks
    while True:
        looked = time.monotonic()
        last = last or deadline - looked < 0.05
        _looks.append((started, last))
        try:
            result = condition()
        except Exception:  # the tree changes under us while windows come and go
            result = None
        finally:
            _looks.pop()
            if outermost:
                journey_times.looked(time.monotonic() - looked)
        if result:
            if outermost:
                journey_times.waited(what, time.monotonic() - started)
            return result
        now = time.monotonic()
        if now > deadline:
            if last:
                if outermost:
                    journey_times.waited("FAILED " + what, time.monotonic() - started)
                raise JourneyFailure(f"timed out after {timeout:.0f} s waiting for {what}")
            # A look that began before the deadline and ended after it was not the last look.
            last = True
            continue
        rest = interval
        if now - started > LONG_WAIT:
            rest = max(interval, min(REST_PER_LOOK * (now - looked), LONGEST_REST))
        # The last look comes at the deadline rather than a rest after it.
        rest = max(min(rest, deadline - now), 0.01)
        time.sleep(rest)
        if outermost:
            journey_times.rested(rest)
        interval = min(interval * 1.5, LONGEST_POLL_INTERVAL)


# Unless states are cached, the library asks a node for its states before every other question
# about it (to test it for "transient"): more than half of all round trips to the application.
# So states are cached, and a journey that asks for a node's states gets them fresh: asked of the
# application itself, not by clearing the library's cache, which dropped the node's kept interfaces
# and role (and those of every node below it) to be asked for again.
_cached_states = Atspi.Accessible.get_state_set


def fresh_states(accessible):
    # A node found in a snapshot answers for its accessible.
    accessible = tree_snapshot.real(accessible)
    bus_name = tree_snapshot.bus_name_of(accessible)
    if not bus_name:
        accessible.clear_cache()
        return _cached_states(accessible)
    return tree_snapshot.states_asked(bus_name, accessible.path)


Atspi.Accessible.getState = fresh_states
Atspi.Accessible.get_state_set = fresh_states


def children(accessible):
    """The children, counted once: iterating an accessible asks for the count again before each
    child, which doubles the round trips of every walk through the tree."""
    try:
        count = accessible.get_child_count()
        return [child for child in (accessible.get_child_at_index(index) for index in range(count))
                if child is not None]
    except Exception:
        return []


def walk(root, limit=60):
    """`root` and every accessible below it, depth first, asked of the application node by node."""
    stack = [(root, 0)]
    while stack:
        node, depth = stack.pop()
        yield node
        if depth < limit:
            stack.extend((child, depth + 1) for child in reversed(children(node)))


def each_match(root, predicate, limit=60, snapshot=True):
    """Yields each accessible below `root` (itself included) for which `predicate` holds, depth
    first. The tree is read at once where the toolkit allows it (see tree_snapshot); the nodes
    yielded then answer name, description, role and parent as they were when it was read. A search
    that finds nothing is done again with every node asked afresh (see `fresh_due`), so that only
    the toolkit's own answers say that something is not there."""
    for fresh in (False, True):
        if fresh and not fresh_due(root):
            return
        tree = tree_snapshot.snapshot_below(root, limit, fresh, quiet=not fresh) if snapshot else None
        if tree and tree.reused:
            kept = _kept_matches(tree, root, predicate, limit)
            if kept is not None:
                yield from kept
                if kept:
                    return
                continue
            tree = tree_snapshot.snapshot_below(root, limit, fresh)
        found = False
        for node in _matching(tree.nodes_below(root, limit) if tree else walk(root, limit), predicate):
            found = True
            yield node
        if found or not tree:
            return


# A snapshot kept from an earlier look (see tree_snapshot.QUIET_AGE) may hold a name since changed
# unannounced: what it finds counts once the application itself still gives each match its name,
# description and role. More matches than this are read anew, which costs less than asking each.
KEPT_MATCHES_CHECKED = 3


def _kept_matches(tree, root, predicate, limit):
    """The matches in a kept snapshot, each checked with the application; None where the tree must
    be read anew."""
    found = []
    for node in _matching(tree.nodes_below(root, limit), predicate):
        found.append(node)
        if len(found) > KEPT_MATCHES_CHECKED:
            return None
    try:
        for node in found:
            real = node.resolve()
            if (real.name, real.description) != (node.name, node.description) or (
                    node.listed_role is not None and int(real.get_role()) != node.listed_role):
                return None
    except (tree_snapshot.StaleNode, GLib.Error):
        return None
    return found


def _matching(nodes, predicate):
    for node in nodes:
        try:
            matches = predicate(node)
        except Exception:
            matches = False
        if matches:
            yield node


# A search that finds nothing asks every node afresh, which costs a sanitized application a
# quarter of a second in a large window: a wait that has gone on for a while does so less often,
# at most once per this share of the time it has waited, and always at its last look.
FRESH_SHARE = 4


def fresh_due(root):
    started, last = _looks[-1] if _looks else (time.monotonic(), False)
    interval = max(tree_snapshot.FRESH_INTERVAL, (time.monotonic() - started) / FRESH_SHARE)
    return tree_snapshot.fresh_due(tree_snapshot.bus_name_of(tree_snapshot.real(root)), interval, now_anyway=last)


def find_all(root, predicate, limit=60):
    """Every accessible below `root` (itself included) for which `predicate` holds, depth first."""
    return list(each_match(root, predicate, limit))


def find_first(root, predicate, limit=60):
    """The first of `find_all`, as the application's own accessible. Should the tree have changed
    since it was read (a list's rows are reused for other entries as it changes), it is read again,
    and after some tries searched node by node."""
    for _ in range(3):
        found = next(each_match(root, predicate, limit), None)
        if not isinstance(found, tree_snapshot.Node):
            return found
        try:
            real = found.resolve()
            if real.name == found.name:
                return real
        except (tree_snapshot.StaleNode, GLib.Error):
            pass
        tree_snapshot.forget(tree_snapshot.bus_name_of(tree_snapshot.real(root)))
    return next(each_match(root, predicate, limit, snapshot=False), None)


def in_tree(accessible):
    """Whether the toolkit still shows the node in its window: each of its ancestors up to the
    window gives it among its children. A hidden widget keeps its node, and a snapshot may hold
    it; asking the few nodes above it costs less than reading the whole window again."""
    child = current = tree_snapshot.real(accessible)
    bus_name = tree_snapshot.bus_name_of(child)
    while True:
        parent = current.parent
        if parent is None:
            return False
        if role(parent) in ("frame", "dialog", "window", "application"):
            return True
        # A stack gives its pages' children in place of its pages.
        if parent.name == "GtkStackPage":
            current = parent
            continue
        if (bus_name, child.path) not in tree_snapshot.children_asked(bus_name, parent.path):
            return False
        child = current = parent


def role(accessible):
    try:
        return accessible.getRoleName()
    except Exception:
        return ""


def may_be(node, state):
    """Whether the node may be in `state` now: false only where the tree read at once lists it
    without that state. A cheap first test among many nodes before asking the application itself:
    a long outline's rows, each asked for its states and place, took seconds a look."""
    if isinstance(node, tree_snapshot.Node) and node.listed_states is not None:
        return bool(node.listed_states >> int(state) & 1)
    return True


def is_chosen(accessible):
    """Whether a toggle or a toolbar's mode button shows itself as chosen."""
    state = accessible.getState()
    return state.contains(pyatspi.STATE_CHECKED) or state.contains(pyatspi.STATE_PRESSED)


def is_expanded(accessible):
    """Whether a menu title or an expander shows its menu or content open."""
    return accessible.getState().contains(pyatspi.STATE_EXPANDED)


def has_action(accessible, name=None):
    try:
        actions = accessible.queryAction()
    except Exception:
        return False
    names = [actions.getName(index) for index in range(actions.nActions)]
    return bool(names) if name is None else name in names


def do_action(accessible, name):
    actions = accessible.queryAction()
    for index in range(actions.nActions):
        if actions.getName(index) == name:
            actions.doAction(index)
            return
    raise JourneyFailure(f"{role(accessible)} '{accessible.name}' has no action {name}")


def extents(accessible):
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def screenshot(path):
    """The whole virtual screen as a PNG."""
    screen_capture.write_png(path, *screen_pixels())


def screen_pixels():
    """The screen as (width, height, rgb bytes)."""
    return screen_capture.rgb_pixels()


def luminance_at(pixels, x, y):
    width, height, rgb = pixels
    if not (0 <= x < width and 0 <= y < height):
        raise JourneyFailure(f"({x}, {y}) is off the screen")
    offset = (y * width + x) * 3
    red, green, blue = rgb[offset], rgb[offset + 1], rgb[offset + 2]
    return 0.2126 * red + 0.7152 * green + 0.0722 * blue


class App:
    """One running ostrelmd process that this journey started, and its accessible application."""

    def __init__(self, journey, arguments):
        self.journey = journey
        self._accessible = None
        self._launched = time.monotonic()
        self.process = subprocess.Popen([*journey.prefix, journey.program, *arguments], stdin=subprocess.DEVNULL,
                                        stdout=journey.log, stderr=subprocess.STDOUT, env=journey.environment)

    def accessible(self):
        """The application in the accessibility tree (matched by our process id); None once the
        process has ended. Found once: a process registers one application for its whole life, and
        looking for it among the desktop's took round trips at every look of every wait."""
        if self.process.poll() is not None:
            return None
        if self._accessible is None:
            self._accessible = self._registered()
        return self._accessible

    def _registered(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for application in children(desktop):
            try:
                if application.get_process_id() == self.process.pid:
                    # The toolkit does not announce every change (menus filled when they open),
                    # so nothing of the tree is kept between questions, except states for the
                    # library's own use (see `fresh_states`), and roles and interfaces, which the
                    # toolkit never changes once a node has them. Unkept, the interfaces were asked
                    # for before every question through one (each extents read took two round
                    # trips: a quarter of all a journey's calls into the application).
                    application.set_cache_mask(Atspi.Cache.STATES | Atspi.Cache.ROLE | Atspi.Cache.INTERFACES)
                    return application
            except Exception:
                continue
        return None

    def wait_until_ready(self):
        # A program that has ended will not appear: say so at once, with its status.
        found = wait_until(lambda: self.accessible() if self.process.poll() is None else "ended",
                           timeout=START_TIMEOUT, what="the application on the accessibility bus")
        if found == "ended":
            self.journey.log.flush()
            last = [line for line in file_text(self.journey.log_path).splitlines() if line.strip()][-5:]
            raise JourneyFailure(f"the application ended with status {self.process.returncode} before it "
                                 f"appeared on the accessibility bus; the end of its log:\n" + "\n".join(last))
        if self._launched is not None:
            journey_times.started(time.monotonic() - self._launched)
            self._launched = None
        return found

    def frames(self):
        application = self.accessible()
        if application is None:
            return []
        return [frame for frame in children(application) if role(frame) == "frame"]

    def frame_titles(self):
        return sorted(frame.name for frame in self.frames())

    def frame(self, title):
        """The window titled `title`, or None."""
        return next((frame for frame in self.frames() if frame.name == title), None)

    def wait_for_frame(self, title, timeout=DEFAULT_TIMEOUT):
        return wait_until(lambda: self.frame(title), timeout, f"a window titled '{title}'")

    def find(self, predicate, what, timeout=DEFAULT_TIMEOUT):
        def search():
            application = self.accessible()
            return find_first(application, predicate) if application else None
        return wait_until(search, timeout, what)

    def act(self, predicate, what, action="click", timeout=DEFAULT_TIMEOUT):
        """Finds the node and does its action. A node replaced between the two (a list filled anew
        as results come in) is looked for again, as a person's eyes go back to it."""
        def attempt():
            do_action(self.find(predicate, what, timeout), action)
            return True
        return wait_until(attempt, timeout, f"{what} to take the {action}")

    def dismiss_splash(self):
        """Closes the start-up splash with its close button, as a person would. A start slowed down
        by a busy machine may have outlasted the splash, which then is gone already: the first
        window holds its splash from the start, so a window that shows none has none to come."""
        wait_until(self.frames, what="the first window")
        try:
            button = self.find(lambda node: role(node) == "push button" and node.description == "splash.close",
                               "the splash's close button", timeout=0)
        except JourneyFailure:
            return
        do_action(button, "click")
        # Gone from the tree once it has faded out and no longer covers the window. Its own
        # ancestors say so at once, where a search of the whole window may still hold it.
        wait_until(lambda: not in_tree(button) or not find_all(self.accessible(),
                                                               lambda node: node.description == "splash.close"),
                   what="the splash to go away")

    def choose_menu(self, *path, frame=None, once=False, submenu=False):
        """Chooses a menu-bar command: the menu title is clicked, the items are activated in turn.
        With `once`, the first click must open the menu: it is not given again. With `submenu`,
        the last item opens a submenu, and the menu is left open for the journey to go on in."""
        root = frame or self.accessible()
        title = wait_until(lambda: find_first(root, lambda node: role(node) == "menu item" and node.name == path[0]),
                           what=f"the menu '{path[0]}'")
        x, y, width, height = settled_extents(title)

        def menu_item(name):
            def search():
                return find_first(self.accessible(), lambda node: role(node) in MENU_ITEM_ROLES
                                  and node.name == name and has_action(node, "click"))
            return search

        # A click that arrives while the window is still settling is lost; a person clicks again.
        attempts, wait = (1, DEFAULT_TIMEOUT) if once else (MENU_ATTEMPTS, MENU_WAIT)
        for attempt in range(attempts):
            click(x + width // 2, y + height // 2)
            try:
                item = wait_until(menu_item(path[1]), timeout=wait, what=f"the menu item '{path[1]}'")
                break
            except JourneyFailure:
                note_lost(f"the menu item '{path[1]}'")
                if attempt == attempts - 1:
                    raise
        # The first item is the one just found; a submenu's items appear once their parent opens it.
        for index, name in enumerate(path[1:]):
            if index > 0:
                item = wait_until(menu_item(name), what=f"the menu item '{name}'")
            do_action(item, "click")
        if submenu:
            return
        # A menu title clicked while its menu still closes only closes it: the next menu command
        # starts once this menu has closed. The toolkit keeps a closed menu's items in the tree
        # where they were; its title says whether its menu is open.
        try:
            wait_until(lambda: not is_expanded(title), timeout=MENU_WAIT, what=f"the menu of '{path[-1]}' to close")
        except JourneyFailure:
            pass

    def is_running(self):
        return self.process.poll() is None

    def ask_past_last_window(self, steady=True):
        """Asks the application for the window one past the last it counts, as a screen reader
        does that counted the windows just before one closed, and checks that the program lives on.
        With `steady` (no window coming or going), the answer, if any, is one of the shown windows."""
        application = self.accessible()
        check(application is not None, "the program runs")
        count = application.get_child_count()
        try:
            answer = application.get_child_at_index(count)
        except Exception:
            answer = None
        check(self.is_running(), "the program lives on after a screen reader asked for the window past the last")
        if steady and answer is not None:
            shown = {window.name for window in children(application)}
            check(answer.name in shown, f"the window past the last is one of the shown windows {sorted(shown)}: {answer.name!r}")

    def stop(self):
        stop_process(self.process)


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], check=True, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=DEFAULT_TIMEOUT).stdout


_last_aim = None


def pointer_to(x, y):
    """xdotool arguments that bring the pointer to a point of the screen and wait until it is there.
    Asked to wait for a move that is not needed, xdotool waits some 15 s for a motion that never
    comes, so a pointer already there is first moved off by a pixel and back, which also lets the
    toolkit see it over whatever is there now."""
    global _last_aim
    _last_aim = (x, y)
    here = xdotool("getmouselocation", "--shell")
    position = dict(line.split("=", 1) for line in here.split() if "=" in line)
    moves = []
    if (position.get("X"), position.get("Y")) == (str(x), str(y)):
        moves = ["mousemove", "--sync", str(x - 1 if x > 0 else x + 1), str(y)]
    return moves + ["mousemove", "--sync", str(x), str(y)]


def click(x, y):
    """A click at a point of the screen, through the X server itself: the accessibility bus's own
    mouse events were now and then dropped on the way. The pointer enters first, since the toolkit
    only takes a click on a widget the pointer is over, and the press is held as a hand holds it."""
    xdotool(*pointer_to(x, y), "sleep", "0.3", "mousedown", "1", "sleep", "0.15", "mouseup", "1")


def window_id(title):
    """The X window of the top-level window of this title, once it is shown. A search walks every
    window of the display, and fails when one (a menu's, just closed) goes while it looks at it:
    such a search is made again."""
    for attempt in range(10):
        try:
            return xdotool("search", "--sync", "--onlyvisible", "--name", f"^{title}$").split()[0]
        except subprocess.CalledProcessError as failure:
            if attempt == 9:
                raise JourneyFailure(f"no window titled {title!r} could be found: {failure.stderr.strip()}") from failure
            print(f"window search for {title!r} made again: {failure.stderr.strip()}", file=sys.stderr)


def resize_window(title, width, height):
    """One request for a size of a top-level window, as a window manager makes when a person lets go
    of the window's edge."""
    xdotool("windowsize", "--sync", window_id(title), str(width), str(height))


def move_window(title, x, y):
    """Moves a top-level window on the virtual screen (there is no window manager to place it),
    once it is shown, and checks that it got there."""
    window = window_id(title)

    def moved():
        xdotool("windowmove", "--sync", window, str(x), str(y))
        geometry = xdotool("getwindowgeometry", window)
        return f"Position: {x},{y}" in geometry
    wait_until(moved, what=f"the window '{title}' to move")


def window_geometry(title):
    """(x, y, width, height) of the top-level window of this title, as the X server has it."""
    found = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", window_id(title)).split()
                 if "=" in line)
    return int(found["X"]), int(found["Y"]), int(found["WIDTH"]), int(found["HEIGHT"])


def window_on_screen(title):
    """Whether a window of this title is mapped on the screen, asked of the X server. A journey waits
    this way for a panel or sheet to go: asked through the accessibility bus while a window hides,
    GTK 4.8 can be asked for a child it no longer counts and then crashes the application."""
    pattern = "^" + re.sub(r"([][.^$*+?(){}|\\])", r"\\\1", title) + "$"
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern], stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=DEFAULT_TIMEOUT)
    return found.returncode == 0 and bool(found.stdout.split())


def key(name):
    """A key or a chord by name ("ctrl+s", "Escape", "shift+Home") on the focused window."""
    xdotool("key", name)


def type_text(text):
    """Types the text on the focused window, key by key, as a person types."""
    xdotool("type", "--delay", "15", text)


_lost_steps = 0


def note_lost(what):
    """Writes down a step that had to be done again, with the screen as it was, in the artifacts'
    "lost" folder: each costs a journey its whole wait, and the pictures show why it was lost."""
    global _lost_steps
    _lost_steps += 1
    folder = os.path.join(os.environ.get("OSTREL_E2E_ARTIFACTS", os.path.join(os.getcwd(), "e2e-artifacts")), "lost")
    journey = os.path.splitext(os.path.basename(sys.argv[0]))[0]
    name = f"{journey}-{os.getpid()}-{_lost_steps}"
    try:
        os.makedirs(folder, exist_ok=True)
        screenshot(os.path.join(folder, f"{name}.png"))
        pointer = " ".join(xdotool("getmouselocation").split()[:2])
        with open(os.path.join(folder, "lost.txt"), "a") as handle:
            handle.write(f"{time.strftime('%H:%M:%S')} {name}: {what} (last aimed at {_last_aim}, pointer at {pointer})\n")
    except Exception as error:
        print(f"{journey}: could not note the lost step ({error})", file=sys.stderr)


def again_until(action, condition, what, attempts=4, timeout=10):
    """Does `action` until `condition` holds after it, and gives what `condition` gave. A click that
    comes while the window settles, or a list sorts itself anew, is lost: a person does it again."""
    for attempt in range(attempts):
        action()
        try:
            return wait_until(condition, timeout, what)
        except JourneyFailure:
            note_lost(what)
            if attempt == attempts - 1:
                raise


def settled_extents(accessible, timeout=DEFAULT_TIMEOUT, what=None, steady_for=0.0):
    """Where the node is once it has stayed put between two looks. A click aimed while a page
    slides in, or while a list sorts itself anew, lands beside it; a person waits for it to stop.
    `accessible` may be a function that finds the node at each look, for a list whose rows are
    made anew as it changes. With `steady_for`, the node found must also stay the same one, that
    many seconds at least: a double click on a row made anew between its two clicks is two single
    clicks on two rows, and a library's rows are made anew while it settles."""
    look = accessible if callable(accessible) else (lambda: accessible)
    last = None
    since = 0.0

    def steady():
        nonlocal last, since
        node = look()
        now = (node if steady_for else None, extents(node))
        if now != last:
            last, since = now, time.monotonic()
            return None
        return now[1] if time.monotonic() - since >= steady_for else None
    if what is None:
        what = "the node" if callable(accessible) else repr(accessible.name)
    return wait_until(steady, timeout, f"{what} to stay in place")


# The toolkit names a node after its class ("GtkOverlay", "AdwFlap", "WebKitWebView") when nothing
# names it; the program's own widget classes are named "Ostrel..." the same way.
_TOOLKIT_NAME = re.compile(r"(Gtk|Adw|Ostrel|WebKit)[A-Z][A-Za-z]*")


def check_no_toolkit_names(root, what):
    """No node under `root`, shown or hidden, is named after a widget class: a screen reader reads
    such a name out."""
    named = sorted({f"{role(node)} {node.name!r}" for node in find_all(root, lambda node: _TOOLKIT_NAME.fullmatch(node.name or ""))})
    check(not named, f"nodes of {what} are named after the toolkit's classes: {named}")


def says_twice(name):
    """Whether a name is one phrase said twice ("Key sounds Key sounds")."""
    words = (name or "").split()
    half = len(words) // 2
    return half > 0 and len(words) % 2 == 0 and words[:half] == words[half:]


def shown_text(node):
    """The text the node's labels show, in their order."""
    return " ".join(label.name for label in find_all(node, lambda below: role(below) == "label" and below.name))


def choice_rows(control, shown_apart):
    """The rows of the drop-down or combo row `control`: with `shown_apart`, those of its list of
    choices, which lie outside it; else the slot inside it that shows the choice made (a drop-down's
    is a plain part, a combo row's a list's row)."""
    box = extents(control)
    roles = ("list item",) if shown_apart else ("list item", "filler")
    return [node for node in find_all(control, lambda node: role(node) in roles and has_room(node))
            if lies_within(extents(node), box) != shown_apart and (shown_apart or shown_text(node))]


def check_choice_names(app, control, rows, what):
    """Each row is read by the text it shows, and no node is named after a toolkit class or says
    its name twice."""
    unread = [(row.name, shown_text(row)) for row in rows if not row.name or row.name != shown_text(row)]
    check(not unread, f"the choices of {what} are not read by their text (name, text shown): {unread}")
    check_no_toolkit_names(app.accessible(), what)
    twice = [node.name for node in find_all(control, lambda node: says_twice(node.name))]
    check(not twice, f"nodes of {what} say their name twice: {twice}")


def check_choice_popup(app, control, what, shot=None):
    """Opens the drop-down or combo row `control` with a click, and finds its choices each read by
    its text and no node named after a toolkit class or saying its name twice, while its list is
    open and once Escape has closed it, and the choice it shows once closed the one row chosen in
    the open list. `shot` names a screenshot of the open list. Gives the choices' names, top to
    bottom."""
    x, y, width, height = settled_extents(control)
    rows = again_until(lambda: click(x + width // 2, y + height // 2), lambda: choice_rows(control, True),
                       f"the choices of {what} to show", timeout=MENU_WAIT)
    check_choice_names(app, control, rows, f"{what} with its choices shown")
    names = [row.name for row in sorted(rows, key=lambda row: extents(row)[1])]
    chosen = [row.name for row in rows if fresh_states(row).contains(pyatspi.STATE_SELECTED)]
    if shot:
        screenshot(shot)
    key("Escape")
    wait_until(lambda: not choice_rows(control, True), timeout=MENU_WAIT, what=f"the choices of {what} to close")
    made = choice_rows(control, False)
    check(made, f"{what} shows the choice made")
    check_choice_names(app, control, made, f"{what} with its choices closed")
    check(chosen == [row.name for row in made], f"the one choice chosen in the open list of {what}, {chosen}, "
          f"is the one it shows: {[row.name for row in made]}")
    return names


def choose_choice(control, name, what):
    """Opens the list of choices of the drop-down or combo row `control`, clicks its choice `name`,
    and waits for the control to show it."""
    x, y, width, height = settled_extents(control)
    again_until(lambda: click(x + width // 2, y + height // 2),
                lambda: [row for row in choice_rows(control, True) if row.name == name],
                f"the choice {name!r} of {what} to show", timeout=MENU_WAIT)

    def pick():
        # A click lost leaves the list open, and the row is clicked again; never what lies under a closed list.
        for row in [row for row in choice_rows(control, True) if row.name == name][:1]:
            row_x, row_y, row_width, row_height = settled_extents(row)
            click(row_x + row_width // 2, row_y + row_height // 2)
    again_until(pick, lambda: [row.name for row in choice_rows(control, False)] == [name] and not choice_rows(control, True),
                f"{what} to show {name!r}", timeout=MENU_WAIT)


def description_now(node):
    """The node's description as the application gives it now, not as cached."""
    node = tree_snapshot.real(node)
    node.clear_cache()
    return node.description


def check_menu_names(app, what):
    """With a menu open: no node is named after a toolkit class, and no item of a menu that shows
    says its name twice."""
    check_no_toolkit_names(app.accessible(), what)
    twice = [node.name for node in find_all(app.accessible(), lambda node: role(node) in MENU_ITEM_ROLES
                                            and says_twice(node.name) and has_room(node))]
    check(not twice, f"items of {what} say their name twice: {twice}")


def check_no_toolkit_names_with_menu(app, frame, title, item):
    """Opens the menu bar's menu `title` of the window `frame` until its item `item` shows, finds no
    node of the window named after a toolkit class while the menu is open, and closes it with Escape."""
    heading = wait_until(lambda: find_first(frame, lambda node: role(node) == "menu item" and node.name == title),
                         what=f"the menu '{title}'")
    x, y, width, height = settled_extents(heading)
    again_until(lambda: click(x + width // 2, y + height // 2),
                lambda: find_first(app.accessible(), lambda node: role(node) in MENU_ITEM_ROLES and node.name == item
                                   and has_room(node)), f"the menu '{title}' to show '{item}'", timeout=MENU_WAIT)
    check_no_toolkit_names(app.accessible(), f"the window with its menu '{title}' open")
    key("Escape")
    wait_until(lambda: not is_expanded(heading), timeout=MENU_WAIT, what=f"the menu '{title}' to close")


def has_room(node, least=1):
    """Whether the widget takes room on the screen now (hidden pages and popovers keep their nodes)."""
    try:
        _, _, width, height = extents(node)
    except Exception:
        return False
    return width >= least and height >= least


def lies_within(box, outer):
    """Whether a box lies wholly inside another (both as x, y, width, height)."""
    x, y, width, height = box
    outer_x, outer_y, outer_width, outer_height = outer
    return outer_x <= x and outer_y <= y and x + width <= outer_x + outer_width and y + height <= outer_y + outer_height


def shown_tabs(frame, name):
    """The page tabs named `name` that a person sees in the window: a preferences window keeps the
    view switcher of its header, wider than the window and hidden, beside the one at its bottom,
    and the hidden one's tabs keep places on the screen."""
    window = extents(frame)
    return [tab for tab in find_all(frame, lambda node: role(node) == "page tab" and node.name == name
                                    and extents(node)[2] > 0)
            if lies_within(extents(tab.parent), window)]


def press(node):
    """Through the control's own action where it has one, else by a click on it."""
    if has_action(node, "click"):
        do_action(node, "click")
        return
    x, y, width, height = settled_extents(node)
    click(x + width // 2, y + height // 2)


def install_markdown_handler(desktop_id, name, command):
    """Makes an application of this name, running `command` with the file, this user's handler of
    markdown files, where GIO looks for it; in place before the program starts, as the program asks
    GIO once per process."""
    applications = os.path.join(os.environ["XDG_DATA_HOME"], "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, desktop_id), "w") as handle:
        handle.write(f"[Desktop Entry]\nType=Application\nName={name}\nExec={command} %f\n"
                     "MimeType=text/markdown;\nNoDisplay=true\n")
    with open(os.path.join(applications, "mimeinfo.cache"), "w") as handle:
        handle.write(f"[MIME Cache]\ntext/markdown={desktop_id};\n")
    with open(os.path.join(os.environ["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as handle:
        handle.write(f"[Default Applications]\ntext/markdown={desktop_id};\n")


def file_text(path):
    """The file's text; empty while it does not exist."""
    try:
        with open(path) as handle:
            return handle.read()
    except OSError:
        return ""


def ink(box, step=2):
    """How many sampled pixels of a screen area are dark: a web view's page is not in the
    accessibility tree, so what it shows is seen on the screen."""
    x, y, width, height = box
    screen_width, _, rgb = screen_pixels()
    dark = 0
    for row in range(y, y + height, step):
        for column in range(x, x + width, step):
            offset = (row * screen_width + column) * 3
            if rgb[offset] + rgb[offset + 1] + rgb[offset + 2] < 300:
                dark += 1
    return dark


def wait_for_reader_drawn(app, other_than=None):
    """Waits until the reader shows the opened document and gives its area. The reader starts
    with the first document it shows; a change reaching a page that has not drawn the document
    yet has nothing to mark, so a journey that changes the file waits for this first. Given
    `other_than`, an area this gave before, it waits for another reader (a sheet's preview)."""
    def area():
        # Areas as the tree was read: a node resolved afresh could be the other reader.
        boxes = (extents(node) for node in find_all(app.accessible(), lambda node: node.name == READER
                                                    and has_room(node, 100)))
        return next((box for box in boxes if box != other_than), None)
    page = wait_until(area, what="the reader" if other_than is None else "another reader")
    wait_until(lambda: ink(page) > 0, what="the reader to show the document")
    return page


def text_shown(field):
    """The text a field shows; empty while it cannot be read. The toolkit's fields give nothing
    for the end offset -1, so the text is asked for by its length."""
    try:
        text = field.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return ""


def type_path_into_panel(panel, path):
    """Types `path` into the location field of the open file panel `panel` (Ctrl+L brings the field
    up where the panel shows recent files or a folder) and waits for the field to show all of it."""
    key("ctrl+l")
    location = wait_until(lambda: next(iter(find_all(panel, lambda node: role(node) == "text" and has_room(node)
                                                     and node.name == "GtkFileChooserEntry")), None),
                          what="the panel's location field")
    press(location)
    key("ctrl+a")
    type_text(path)
    wait_until(lambda: text_shown(location) == path, what=f"the location field to show {path!r}")


def save_through_panel(app, target, shot=None):
    """Answers the save panel that is coming up: its name field, which holds the proposed name, is
    replaced by the whole path `target`, then Save. `shot` names a screenshot of the filled panel."""
    save = app.find(lambda node: role(node) in ("push button", "label") and node.name == "Save" and has_room(node),
                    "the save panel's Save button", timeout=60)
    name = app.find(lambda node: role(node) in ("text", "entry") and node.name == "Name:" and has_room(node),
                    "the save panel's name field")
    press(name)
    key("ctrl+a")
    type_text(target)
    # The keys reach the panel in their turn, and Save through the accessibility bus can come
    # first: Save is pressed once the field shows the whole name, as a person looks before pressing.
    wait_until(lambda: text_shown(name) == target, what=f"the save panel's name field to show {target!r}")
    if shot:
        screenshot(shot)
    press(save)


def press_key(keysym):
    """A key press on the focused window, by X keysym (0xffbe is F1), through the X server as a click is."""
    xdotool("key", hex(keysym))


def project_version():
    """The version the program under test reports, from the project's top CMakeLists.txt."""
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt")
    with open(top) as handle:
        match = re.search(r"project\([^)]*VERSION\s+([0-9.]+)", handle.read())
    return match.group(1) if match else ""


def settings_file():
    """The application's settings file in the journey's private configuration folder."""
    return os.path.join(os.environ["XDG_CONFIG_HOME"], "ostrelmd", "settings.ini")


def settings_value(key):
    """A value the application stored in its settings file; None while it has none."""
    try:
        with open(settings_file()) as handle:
            for line in handle:
                name, _, value = line.strip().partition("=")
                if name == key:
                    return value
    except FileNotFoundError:
        pass
    return None


def seed_returning_user():
    """Settings of a user who has seen this version's launch panels, so that no welcome or
    what's-new panel covers the first window. A journey that writes its own settings file
    replaces these."""
    folder = os.path.join(os.environ["XDG_CONFIG_HOME"], "ostrelmd")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "settings.ini"), "w") as handle:
        handle.write("[Settings]\nlaunch.started=new\nlaunch.welcomed=true\n"
                     f"launch.whatsNewSeen={project_version()}\n")


class Journey:
    """One user journey: its programs, its log, and a screenshot when it fails. Unless
    `first_run` is set, the journey starts as a returning user (see seed_returning_user)."""

    def __init__(self, name, first_run=False, file_permissions=False):
        self.name = name
        # With `file_permissions`, a program started as the super-user loses its power over file
        # permissions (as a person's program has none), so a file made unreadable is unreadable.
        # It keeps its process id, by which its accessible application is found.
        self.prefix = []
        if file_permissions and os.geteuid() == 0:
            self.prefix = ["setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"]
        self.program = os.environ.get("OSTREL_APP")
        if not self.program or not os.access(self.program, os.X_OK):
            raise SystemExit(f"{name}: OSTREL_APP must name the ostrelmd program")
        self.artifacts = os.environ.get("OSTREL_E2E_ARTIFACTS", os.path.join(os.getcwd(), "e2e-artifacts"))
        os.makedirs(self.artifacts, exist_ok=True)
        self.log_path = os.path.join(self.artifacts, f"{name}.log")
        self.log = open(self.log_path, "w")
        self.environment = dict(os.environ)
        # The software renderer starts far faster than GL on a virtual display.
        self.environment.setdefault("GSK_RENDERER", "cairo")
        # A virtual display has no graphics card either: the web processes painted their layers
        # through GL on the software rasteriser, which took more processor time than painting
        # them directly. They keep their composited layers, as a person's do (drawn without
        # layers, the rich-text and large-document journeys failed now and then under load).
        self.environment.setdefault("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1")
        self.apps = []
        adopt_orphans()
        self.scratch = os.path.join(os.environ.get("XDG_RUNTIME_DIR", "/tmp"), f"journey-{name}")
        os.makedirs(self.scratch, exist_ok=True)
        if not first_run and "XDG_CONFIG_HOME" in os.environ:
            seed_returning_user()

    def start_app(self, *arguments):
        app = App(self, list(arguments))
        self.apps.append(app)
        return app

    def start_app_ready(self):
        """Starts the application without files and waits for its window, the splash closed."""
        app = self.start_app()
        app.wait_until_ready()
        app.wait_for_frame("Ostrel MD")
        app.dismiss_splash()
        return app

    def run_program(self, *arguments, timeout=DEFAULT_TIMEOUT):
        """Runs ostrelmd to its end (a second start hands over and ends); returns its exit status."""
        completed = subprocess.run([self.program, *arguments], stdin=subprocess.DEVNULL, stdout=self.log,
                                   stderr=subprocess.STDOUT, env=self.environment, timeout=timeout)
        return completed.returncode

    def file(self, name, text):
        path = os.path.join(self.scratch, name)
        with open(path, "w") as handle:
            handle.write(text)
        return path

    def __enter__(self):
        return self

    def __exit__(self, kind, value, trace):
        # A failed try's screenshot and log are kept under a name of their own: a journey that
        # fails is run again, and the second try would write over what shows why the first failed.
        failed = os.path.join(self.artifacts, f"{self.name}-failure-{time.strftime('%Y%m%d-%H%M%S')}-{os.getpid()}")
        if kind is not None:
            shot = f"{failed}.png"
            try:
                screenshot(shot)
                print(f"{self.name}: screenshot at {shot}", file=sys.stderr)
            except Exception as error:
                print(f"{self.name}: no screenshot: {error}", file=sys.stderr)
            try:
                print(f"{self.name}: pointer at {' '.join(xdotool('getmouselocation').split()[:2])}", file=sys.stderr)
            except Exception as error:
                print(f"{self.name}: pointer not found: {error}", file=sys.stderr)
        for app in self.apps:
            app.stop()
        end_leftovers()
        journey_times.write(self.name)
        self.log.close()
        if kind is not None:
            try:
                shutil.copyfile(self.log_path, f"{failed}.log")
                print(f"{self.name}: application log at {failed}.log", file=sys.stderr)
            except OSError as error:
                print(f"{self.name}: application log at {self.log_path} ({error})", file=sys.stderr)
        return False


def check(condition, message):
    if not condition:
        raise JourneyFailure(message)


def set_text_size(factor):
    """Sets the desktop's text size as its settings panel does, in this journey's own session, and
    checks that the desktop keeps it."""
    subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", "text-scaling-factor", str(factor)], check=True,
                   stdin=subprocess.DEVNULL, timeout=30)
    kept = subprocess.run(["gsettings", "get", "org.gnome.desktop.interface", "text-scaling-factor"], check=True,
                          capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=30).stdout.strip()
    check(float(kept) == factor, f"the desktop keeps the text size {factor} (it has {kept})")
