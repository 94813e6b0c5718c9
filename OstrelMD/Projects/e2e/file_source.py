"""A window that stands in for a file manager on the private desktop, which has none: one row per
file named on the command line, each of which can be dragged out as that file, offering the same
formats a file manager's drag offers (a file list and text/uri-list).

    python3 file_source.py TITLE FILE...
"""

import sys

import gi

gi.require_version("Gdk", "4.0")
gi.require_version("Gtk", "4.0")
from gi.repository import Gdk, Gio, GObject, Gtk  # noqa: E402


def provider(path):
    file = Gio.File.new_for_path(path)
    files = GObject.Value(Gdk.FileList, Gdk.FileList.new_from_array([file]))
    return Gdk.ContentProvider.new_for_value(files)


def row(path):
    name = Gio.File.new_for_path(path).get_basename()
    label = Gtk.Label(label=name, xalign=0)
    label.set_margin_start(24)
    label.set_margin_end(24)
    label.set_margin_top(14)
    label.set_margin_bottom(14)
    label.update_property([Gtk.AccessibleProperty.LABEL], [name])
    drag = Gtk.DragSource(actions=Gdk.DragAction.COPY)
    drag.connect("prepare", lambda _source, _x, _y: provider(path))
    label.add_controller(drag)
    return label


def activate(application):
    title, paths = sys.argv[1], sys.argv[2:]
    window = Gtk.ApplicationWindow(application=application, title=title)
    window.set_default_size(260, 200)
    rows = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    for path in paths:
        rows.append(row(path))
    window.set_child(rows)
    window.present()


if __name__ == "__main__":
    application = Gtk.Application(application_id=None, flags=Gio.ApplicationFlags.NON_UNIQUE)
    application.connect("activate", activate)
    sys.exit(application.run([sys.argv[0]]))
