#pragma once

namespace ostrel {

// Keeps the toolkit's class names ("GtkOverlay", "AdwFlap", "GtkPopover", "GtkStackPage") out of
// what screen readers read: this toolkit names an accessible node of a layout widget, a popover
// frame, a scroll bar, an empty label, a decorative icon or an untitled stack page after its class
// when nothing names it. As such a node is first mapped (or the window, popover or stack holding it
// hidden), a container is given an empty name, as a plain box has, and a decoration (an icon with
// no tooltip, a check box's mark, a spinner, a scroll bar's trough) is left out of the tree. A
// search bar's close button is named "Close". Installed once per process, main thread.
void quietStructuralNamesOnce();

}
