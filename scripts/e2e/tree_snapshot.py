"""The application's accessibility tree read at once, for searching it without a round trip per node.

Walking the tree through the accessibility library costs about three round trips per node (child
count, child, role or name), and a sanitized program answers each slowly: a journey's searches
were most of its processor time. The toolkit publishes every node it has made accessible, with
name, role, description, parent, index and child count, through one call (the AT-SPI cache
interface). That list alone cannot give the tree: nodes never made accessible are missing from
it, and a hidden node stays in it with the index of the shown sibling after it. So a node is
asked for its children (one call), and the answer is kept until the node's child count or the
published children under it change, or the toolkit announces that its children changed.

A search over a snapshot yields `Node`s. A node answers name, description, role and parent from
the snapshot; anything else (actions, states, text, extents) it passes to the real accessible, which
it finds by following the indices down from the search's root and checks by path, once per path.
"""

import collections
import struct
import time

from gi.repository import Atspi, Gio, GLib

ROOT_PATH = "/org/a11y/atspi/accessible/root"
CACHE_PATH = "/org/a11y/atspi/cache"


class StaleNode(LookupError):
    """The tree changed since the snapshot: the node is no longer where it was."""


_bus = None
# Per application (bus name), per node: what its children were when it was last asked, and the
# evidence (child count, published children) that says the answer still holds.
_known = {}


def _forget_children(connection, sender, path, interface, signal, parameters):
    known = _known.get(sender, {})
    known.pop(path, None)


# Per application, how many announcements of any kind it has made (see `_quiet_snapshot`).
_announced = collections.Counter()


def _count_announcement(connection, sender, path, interface, signal, parameters):
    _announced[sender] += 1


def _a11y_bus():
    global _bus
    if _bus is None:
        session = Gio.bus_get_sync(Gio.BusType.SESSION)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                    GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1).unpack()[0]
        _bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        _bus.signal_subscribe(None, "org.a11y.atspi.Event.Object", "ChildrenChanged", None, None,
                              Gio.DBusSignalFlags.NONE, _forget_children)
        _bus.signal_subscribe(None, None, None, None, None, Gio.DBusSignalFlags.NONE, _count_announcement)
    return _bus


def _take_announcements():
    """Applies the announcements received so far. An application's announcements reach us before
    its answers to calls made after them, so after a call they are all here."""
    context = GLib.MainContext.default()
    for _ in range(10000):
        if not context.iteration(False):
            break


def forget(bus_name):
    _known.pop(bus_name, None)
    _last_snapshot.pop(bus_name, None)


# Per application, the real accessible of each node resolved so far, by path. The toolkit gives
# every node a path of its own that no later node takes, so a node found again in a later snapshot
# is the same accessible: it is not looked for again from the root, one round trip per level.
_resolved = {}


# A search that finds nothing asks every node afresh at most this often per application, so that a
# journey polling for something to appear does not ask the whole tree ten times a second.
FRESH_INTERVAL = 1.5
_asked_afresh = {}


def fresh_due(bus_name, interval=FRESH_INTERVAL, now_anyway=False):
    """Whether a search that found nothing asks every node afresh now: once `interval` has passed
    since the last time, or with `now_anyway`."""
    now = time.monotonic()
    if not now_anyway and now - _asked_afresh.get(bus_name, float("-inf")) < interval:
        return False
    _asked_afresh[bus_name] = now
    return True


def _call(bus_name, path, interface, method):
    """The reply's only value, still a GLib.Variant."""
    # Same patience as the library's own calls (see Atspi.set_timeout in the harness).
    return _a11y_bus().call_sync(bus_name, path, interface, method, None, None, Gio.DBusCallFlags.NONE,
                                 60000).get_child_value(0)


# What a search reads of one published node. The list holds more (interfaces, states), but the
# bindings' unpack() turns every value into Python objects one recursive call at a time: reading
# whole lists that way took half of the harness's processor time. Fields are read one by one.
Item = collections.namedtuple("Item", "path parent index child_count name role description states")
ITEM_SIGNATURE = "((so)(so)(so)iiassusau)"


# Reading the list costs a sanitized application some 20 ms of processor time and this process as
# much again, and a search then asks some nodes for their children; a wait that looks every tenth of
# a second did so mostly while nothing changed. So a look may use the snapshot made at most
# QUIET_AGE seconds before, while the application has announced nothing at all since. Not every
# change is announced (a label's new text, rows dropped from the list), so such a snapshot can only
# say that something is not there yet: what a search finds in it is checked with the application
# itself (see each_match in the harness).
QUIET_AGE = 0.5
# Per application: (the last snapshot made, when its list was asked for, the announcements counted
# before).
_last_snapshot = {}


def _quiet_snapshot(bus_name):
    """The snapshot last made, while it is recent and the application has announced nothing since."""
    last = _last_snapshot.get(bus_name)
    if last is None or time.monotonic() - last[1] > QUIET_AGE:
        return None
    _take_announcements()
    return last[0] if _announced[bus_name] == last[2] else None


def _items(bus_name):
    """The application's published nodes by path."""
    reply = _call(bus_name, CACHE_PATH, "org.a11y.atspi.Cache", "GetItems")
    if reply.get_type_string() != "a" + ITEM_SIGNATURE:
        raise GLib.Error(f"unexpected cache list of type {reply.get_type_string()}")
    try:
        items = serialized_items(reply.get_data_as_bytes().get_data())
    except (struct.error, ValueError):
        items = None
    if items is not None and len(items) == reply.n_children():
        return items
    return _items_field_by_field(reply)


def _items_field_by_field(reply):
    """The list read through the bindings, a value at a time."""
    items = {}
    for index in range(reply.n_children()):
        field = reply.get_child_value(index).get_child_value
        path = field(0).get_child_value(1).get_string()
        items[path] = Item(path, field(2).get_child_value(1).get_string(), field(3).get_int32(),
                           field(4).get_int32(), field(6).get_string(), field(7).get_uint32(),
                           field(8).get_string(), _state_bits(field(9).unpack()))
    return items


# Reading the list field by field through the bindings made ten values a node, each a Python object
# to make and free: most of the harness's processor time went there. So the list is read from its
# serialized bytes (GVariant's format: values aligned to their type, and where a container holds
# values of varying size, the end of each of them at the container's end, in as few bytes as its
# size needs).
_OFFSET_FORMATS = {1: "B", 2: "H", 4: "I", 8: "Q"}


def _offset_size(length):
    return 1 if length <= 0xFF else 2 if length <= 0xFFFF else 4 if length <= 0xFFFFFFFF else 8


def _aligned(position, alignment):
    return (position + alignment - 1) & -alignment


def _reference(data, start, end):
    """The object path of an (so) pair, its closing zero byte left out (the bus name is not needed)."""
    size = _offset_size(end - start)
    name_end = start + struct.unpack_from("<" + _OFFSET_FORMATS[size], data, end - size)[0]
    return data[name_end:end - size - 1].decode()


def _state_bits(words):
    """A node's states as one number, bit n standing for the library's state n."""
    bits = 0
    for index, word in enumerate(words):
        bits |= word << (32 * index)
    return bits


def serialized_items(data):
    """The nodes of a serialized a((so)(so)(so)iiassusau) list by path, as `_items` gives them."""
    items = {}
    end = len(data)
    if end == 0:
        return items
    size = _offset_size(end)
    table = struct.unpack_from("<" + _OFFSET_FORMATS[size], data, end - size)[0]
    if table > end or (end - table) % size:
        raise ValueError("the list's offsets do not fit it")
    start = 0
    unpack_from = struct.unpack_from
    six = {width: f"<6{form}" for width, form in _OFFSET_FORMATS.items()}
    for item_end in struct.unpack_from(f"<{(end - table) // size}{_OFFSET_FORMATS[size]}", data, table):
        if not start <= item_end <= table:
            raise ValueError("an entry's end lies outside the list")
        # The ends of the name, the interfaces and the three pairs, from the entry's end backwards.
        inner = _offset_size(item_end - start)
        described, named, listed, parented, applied, pathed = unpack_from(six[inner], data, item_end - 6 * inner)
        path = _reference(data, start, start + pathed)
        index, child_count = unpack_from("<ii", data, (start + parented + 3) & -4)
        role_at = (start + named + 3) & -4
        # The states come last, up to the table of ends.
        states_at = (start + described + 3) & -4
        states_end = item_end - 6 * inner
        if states_end < states_at or (states_end - states_at) % 4:
            raise ValueError("an entry's states do not fit it")
        items[path] = Item(path, _reference(data, start + applied, start + parented), index, child_count,
                           data[start + listed:start + named - 1].decode(), unpack_from("<I", data, role_at)[0],
                           data[role_at + 4:start + described - 1].decode(),
                           _state_bits(unpack_from(f"<{(states_end - states_at) // 4}I", data, states_at)))
        start = _aligned(item_end, 4)
    return items


def _children(bus_name, path):
    """(bus name, path) of each child the node gives."""
    reply = _call(bus_name, path, "org.a11y.atspi.Accessible", "GetChildren")
    pairs = []
    for index in range(reply.n_children()):
        field = reply.get_child_value(index).get_child_value
        pairs.append((field(0).get_string(), field(1).get_string()))
    return pairs


def children_asked(bus_name, path):
    """(bus name, path) of each child the node gives, asked now."""
    return _children(bus_name, path)


# The states the library knows; the toolkit's bits past them are left out, as the library does.
_STATE_COUNT = int(Atspi.StateType.LAST_DEFINED)


def states_asked(bus_name, path):
    """The node's states, asked now, as the library's state set."""
    words = _call(bus_name, path, "org.a11y.atspi.Accessible", "GetState").unpack()
    states = Atspi.StateSet.new([])
    for index, word in enumerate(words):
        for bit in range(32):
            state = index * 32 + bit
            if word >> bit & 1 and state < _STATE_COUNT:
                states.add(Atspi.StateType(state))
    return states


class Node:
    """One node of a snapshot; stands in for its accessible."""

    def __init__(self, snapshot, path, parent=None, index=0, real=None):
        self.path = path
        self._resolved = _resolved.setdefault(snapshot.bus_name, {})
        self._parent = parent
        self._index = index
        self._real = real
        item = snapshot.items.get(path)
        self.name = item.name if item else (real.name if real is not None else "")
        self.description = item.description if item else (real.description if real is not None else "")
        self._role = item.role if item else None
        self._states = item.states if item else None

    @property
    def parent(self):
        """The node's parent as the snapshot was walked: no round trip per level for a search
        that looks at a node's ancestors. Above the search's root, the application's answer."""
        return self._parent if self._parent is not None else self.resolve().parent

    @property
    def listed_states(self):
        """The states as the list gave them (see `_state_bits`), None where the node was not listed."""
        return self._states

    @property
    def listed_role(self):
        """The role as the list gave it (a number), None where the node was not listed."""
        return self._role

    def getRoleName(self):
        return Atspi.role_get_name(self._role) if self._role is not None else self.resolve().getRoleName()

    get_role_name = getRoleName

    def resolve(self):
        """The real accessible, found through the parent's real accessible by index."""
        if self._real is None:
            self._real = self._resolved.get(self.path)
        if self._real is None:
            child = self._parent.resolve().get_child_at_index(self._index)
            if child is None or child.path != self.path:
                raise StaleNode(f"'{self.name}' moved since the tree was read")
            self._real = self._resolved[self.path] = child
        return self._real

    def __getattr__(self, attribute):
        return getattr(self.resolve(), attribute)


class TreeSnapshot:
    """Every published node of one application at one moment, with the children of each."""

    def __init__(self, bus_name, fresh=False):
        self.bus_name = bus_name
        self._asked = {}
        # Whether a search is given this snapshot again (see `_quiet_snapshot`).
        self.reused = False
        # Counted before the call: an announcement taken with or after the answer may be of a
        # change the answer does not hold yet.
        _take_announcements()
        asked = time.monotonic(), _announced[bus_name]
        self.items = _items(bus_name)
        _last_snapshot[bus_name] = (self, *asked)
        _take_announcements()
        if fresh:
            forget(bus_name)
        self._known = _known.setdefault(bus_name, {})
        self._published = {}
        for path, item in self.items.items():
            self._published.setdefault(item.parent, []).append((item.index, path))

    def _evidence(self, path):
        item = self.items.get(path)
        return item.child_count if item else None, tuple(sorted(self._published.get(path, ())))

    def _remember(self, path, children):
        self._asked[path] = children
        if path in self.items:
            self._known[path] = (self._evidence(path), children)

    def children_of(self, path):
        """The paths of a node's shown children, in order."""
        asked = self._asked.get(path)
        if asked is not None:
            return asked
        item = self.items.get(path)
        if item is not None and item.child_count == 0 and path != ROOT_PATH:
            return []
        # The application's own child count is always 0 in the list: its windows are asked for.
        known = self._known.get(path) if path != ROOT_PATH else None
        if known is not None and known[0] == self._evidence(path):
            self._asked[path] = known[1]
            return known[1]
        children = []
        for bus_name, child in _children(self.bus_name, path):
            if bus_name != self.bus_name:
                continue
            # A stack lists its pages' children; one by one it gives the pages, each holding its child.
            item = self.items.get(child)
            parent = item.parent if item else path
            if parent != path and parent in self.items:
                self._remember(parent, [child])
                child = parent
            children.append(child)
        self._remember(path, children)
        return children

    def is_complete_below(self, path, limit):
        """Whether every node below `path` is in the published list. Asking a node for its children
        publishes those the toolkit had not made accessible yet, so the walk goes on through the
        missing ones: the next snapshot holds them all."""
        complete = True
        stack = [(path, 0)]
        while stack:
            node, depth = stack.pop()
            if node != path and node not in self.items:
                complete = False
            if depth < limit:
                stack.extend((child, depth + 1) for child in self.children_of(node))
        return complete

    def nodes_below(self, root, limit):
        """`root` and the nodes below it, depth first, as `Node`s."""
        start = Node(self, root.path, real=root)
        stack = [(start, 0)]
        while stack:
            node, depth = stack.pop()
            yield node
            if depth < limit:
                below = [Node(self, path, node, index) for index, path in enumerate(self.children_of(node.path))]
                stack.extend((child, depth + 1) for child in reversed(below))


def bus_name_of(accessible):
    try:
        return accessible.app.bus_name
    except AttributeError:
        return None


def real(accessible):
    """The application's own accessible for a node of a snapshot or for an accessible."""
    return accessible.resolve() if isinstance(accessible, Node) else accessible


def snapshot_below(root, limit, fresh=False, attempts=3, quiet=False):
    """A snapshot that holds every node below `root`, or None where the toolkit publishes no list
    (another toolkit, a web page's own tree) or the tree keeps changing. `fresh` asks every node
    afresh; the children asked then hold for the further attempts. `quiet` allows the snapshot
    last made (see `_quiet_snapshot`)."""
    root = real(root)
    bus_name = bus_name_of(root)
    if not bus_name:
        return None
    kept = _quiet_snapshot(bus_name) if quiet and not fresh else None
    if kept is not None and (root.path == ROOT_PATH or root.path in kept.items):
        try:
            if kept.is_complete_below(root.path, limit):
                kept.reused = True
                return kept
        except GLib.Error:
            pass
    for attempt in range(attempts):
        try:
            snapshot = TreeSnapshot(bus_name, fresh and attempt == 0)
        except GLib.Error:
            return None
        if root.path != ROOT_PATH and root.path not in snapshot.items:
            return None
        try:
            if snapshot.is_complete_below(root.path, limit):
                return snapshot
        except GLib.Error:
            return None
    return None
