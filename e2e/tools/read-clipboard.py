#!/usr/bin/python3
"""Prints the text on the X display's clipboard (DISPLAY), for the end-to-end tests; nothing when
the clipboard holds no text. Asks the owner of the clipboard directly, as every program does."""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

if not Gtk.init_check(sys.argv)[0]:
    sys.exit("cannot open the display " + str(Gdk.get_display()))
text = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()
sys.stdout.write(text or "")
