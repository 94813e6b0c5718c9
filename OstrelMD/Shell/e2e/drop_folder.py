"""A folder dropped on the reader window brings up the Add Folder sheet for it.

No pointer device can drag from another program on the private desktop, so the journey drops
through the window's "journey-drop" action, which the drop target offers only under OSTREL_E2E
and which hands the addresses over exactly as a drop does."""

import os

from gi.repository import Gio, GLib

from ostrel_e2e import Journey, check, wait_until

APPLICATION_PATH = "/org/ostrelmd/OstrelMD"


def window_paths(bus):
    """The object paths under which the application publishes its windows' actions."""
    reply = bus.call_sync("org.ostrelmd.OstrelMD", APPLICATION_PATH + "/window",
                          "org.freedesktop.DBus.Introspectable", "Introspect", None,
                          GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE, 5000, None)
    node = Gio.DBusNodeInfo.new_for_xml(reply.unpack()[0])
    return [f"{APPLICATION_PATH}/window/{child.path}" for child in node.nodes]


def drop(bus, path, uris):
    parameter = GLib.Variant("(sava{sv})", ("journey-drop", [GLib.Variant("as", uris)], {}))
    bus.call_sync("org.ostrelmd.OstrelMD", path, "org.gtk.Actions", "Activate", parameter, None,
                  Gio.DBusCallFlags.NONE, 5000, None)


def has_drop_action(bus, path):
    reply = bus.call_sync("org.ostrelmd.OstrelMD", path, "org.gtk.Actions", "List", None,
                          GLib.VariantType.new("(as)"), Gio.DBusCallFlags.NONE, 5000, None)
    return "journey-drop" in reply.unpack()[0]


with Journey("shell-drop-folder") as journey:
    journey.environment["OSTREL_E2E"] = "1"
    app = journey.start_app()
    app.wait_until_ready()
    app.wait_for_frame("Ostrel MD")
    app.dismiss_splash()
    folder = os.path.join(journey.scratch, "Notes")
    os.makedirs(folder, exist_ok=True)
    journey.file(os.path.join("Notes", "a.md"), "# A\n")

    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    path = wait_until(lambda: next((p for p in window_paths(bus) if has_drop_action(bus, p)), None),
                      what="a reader window that takes drops")
    # As a file manager drops it: the folder's address without a trailing slash.
    uri = GLib.filename_to_uri(folder, None)
    check(not uri.endswith("/"), f"the dropped address is the folder's own: {uri}")
    drop(bus, path, [uri])

    title = "Add \u201cNotes\u201d"
    app.find(lambda node: node.name == title or node.description == "addFolder.add",
             f"the Add Folder sheet ('{title}')")
