"""The application's accessibility tree read at once, for searching it without a round trip per node.

Walking the tree through the accessibility library costs about three round trips per node (child
count, child, role or name), and a sanitized program answers each slowly: a journey's searches
were most of its processor time. The toolkit publishes every node it has made accessible, with
name, role, description, parent and index, through one call (the AT-SPI cache interface). A
snapshot takes that list, checks it against the toolkit's own child counts, and asks a node for
its children (one call) only where the list does not account for them: nodes never made
accessible yet are missing from it, and hidden nodes stay in it with an index they share.

A search over a snapshot yields `Node`s. A node answers name, description and role from the
snapshot; anything else (actions, states, text, extents) it passes to the real accessible, which
it finds by following the indices down from the search's root and checks by path.
"""

from gi.repository import Atspi, Gio, GLib

ROOT_PATH = "/org/a11y/atspi/accessible/root"
CACHE_PATH = "/org/a11y/atspi/cache"


class StaleNode(LookupError):
    """The tree changed since the snapshot: the node is no longer where it was."""


_bus = None


def _a11y_bus():
    global _bus
    if _bus is None:
        session = Gio.bus_get_sync(Gio.BusType.SESSION)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                    GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1).unpack()[0]
        _bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    return _bus


def _call(bus_name, path, interface, method):
    # Same patience as the library's own calls (see Atspi.set_timeout in the harness).
    return _a11y_bus().call_sync(bus_name, path, interface, method, None, None, Gio.DBusCallFlags.NONE,
                                 60000).unpack()[0]


class Node:
    """One node of a snapshot; stands in for its accessible."""

    def __init__(self, snapshot, path, parent=None, index=0, real=None):
        self._snapshot = snapshot
        self.path = path
        self._parent = parent
        self._index = index
        self._real = real
        item = snapshot.items.get(path)
        self.name = item[6] if item else (real.name if real is not None else "")
        self.description = item[8] if item else (real.description if real is not None else "")
        self._role = item[7] if item else None

    def getRoleName(self):
        return Atspi.role_get_name(self._role) if self._role is not None else self.resolve().getRoleName()

    get_role_name = getRoleName

    def resolve(self):
        """The real accessible, found through the parent's real accessible by index."""
        if self._real is None:
            child = self._parent.resolve().get_child_at_index(self._index)
            if child is None or child.path != self.path:
                raise StaleNode(f"'{self.name}' moved since the tree was read")
            self._real = child
        return self._real

    def __getattr__(self, attribute):
        return getattr(self.resolve(), attribute)


class TreeSnapshot:
    """Every published node of one application at one moment, with the children of each."""

    def __init__(self, bus_name):
        self.bus_name = bus_name
        self._asked = {}
        self.items = {item[0][1]: item for item in _call(bus_name, CACHE_PATH, "org.a11y.atspi.Cache", "GetItems")}

    def children_of(self, path):
        """The paths of a node's shown children, in order. The published list cannot tell a hidden
        child from a shown one (both keep an index), so a node is asked for its children unless
        its child count, always current, says it has none."""
        asked = self._asked.get(path)
        if asked is not None:
            return asked
        item = self.items.get(path)
        if item is not None and item[4] == 0 and path != ROOT_PATH:
            return []
        children = []
        for bus_name, child in _call(self.bus_name, path, "org.a11y.atspi.Accessible", "GetChildren"):
            if bus_name != self.bus_name:
                continue
            # A stack lists its pages' children; one by one it gives the pages, each holding its child.
            parent = self.items.get(child, (None, None, (None, path)))[2][1]
            if parent != path and parent in self.items:
                self._asked[parent] = [child]
                child = parent
            children.append(child)
        self._asked[path] = children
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


def snapshot_below(root, limit, attempts=3):
    """A snapshot that holds every node below `root`, or None where the toolkit publishes no list
    (another toolkit, a web page's own tree) or the tree keeps changing."""
    if isinstance(root, Node):
        root = root.resolve()
    bus_name = bus_name_of(root)
    if not bus_name:
        return None
    for _ in range(attempts):
        try:
            snapshot = TreeSnapshot(bus_name)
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
