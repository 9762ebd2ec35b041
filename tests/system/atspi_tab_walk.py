#!/usr/bin/python3
"""Walks the keyboard's Tab chain of a running Corvane Shutdown and checks that every press moves the focus to a
control that shows, and that the controls a keyboard user needs are reached: on the quick page its buttons and
"&Options"; on the condition page with one task the action list, the preset list and "Start"; with two tasks also
the task list.

Run by tests/system/accessibility_system_test.cpp with Debian's /usr/bin/python3 (python3-pyatspi), on the test's
own display and session bus, where at-spi-bus-launcher runs. Tab goes to the display through xdotool; the focus is
read over AT-SPI after each press. The captions it looks for come from the language file in use.

Usage: atspi_tab_walk.py --pid PID --language FILE [--timeout SECONDS]
Prints one line per press ("tab: VIEW: ROLE 'NAME'") and one per fault; exits 0 when the walk is clean, 1 when it
found faults, 2 when it could not be made.
"""

import argparse
import shutil
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi

from atspi_names import NORMAL_CALL_MS, WalkError, Walker, shown

# More presses than any page has stops: a chain that does not come round by then is a fault.
MAX_PRESSES = 40
SETTLE_SECONDS = 0.25
LIST_ROLES = {pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX}
TABLE_ROLES = {pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE}
ITEM_ROLES = {pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_TREE_ITEM,
              pyatspi.ROLE_TABLE_ROW, pyatspi.ROLE_TABLE_ROW_HEADER, pyatspi.ROLE_TABLE_COLUMN_HEADER}


class TabWalker(Walker):
    def __init__(self, pid, language, deadline):
        super().__init__(pid, language, deadline)
        self.xdotool = shutil.which("xdotool")
        if not self.xdotool:
            raise WalkError("xdotool is needed (scripts/install-deps.sh installs it)")

    def xdo(self, *arguments):
        result = subprocess.run([self.xdotool, *arguments], check=False, timeout=10, capture_output=True, text=True)
        return result.stdout

    def focus_window(self):
        """Gives the keyboard to the program's main window; without a window manager nobody else does."""
        ids = self.xdo("search", "--onlyvisible", "--pid", str(self.pid)).split()
        if not ids:
            raise WalkError("no window of the program on the display")
        for window in ids:
            self.xdo("windowfocus", "--sync", window)
        time.sleep(SETTLE_SECONDS)

    @staticmethod
    def all_nodes(root, depth=0):
        """Every node below root with its depth, shown or not: the focus may sit in a control that does not show."""
        stack = [(root, depth)]
        while stack:
            node, level = stack.pop()
            yield node, level
            for i in range(node.childCount):
                child = node.getChildAtIndex(i)
                if child is not None:
                    stack.append((child, level + 1))

    def focused(self):
        """The control that holds the keyboard. An item of a view (a page tab, a list's item, a table's cell) says it is
        focused while it is its view's current one, whatever holds the keyboard: items count only when no control
        says so."""
        candidates = []
        for i in range(self.app.childCount):
            window = self.app.getChildAtIndex(i)
            if window is None:
                continue
            for node, level in self.all_nodes(window):
                if node is not window and node.getState().contains(pyatspi.STATE_FOCUSED):
                    candidates.append((node.getRole() not in ITEM_ROLES, level, window, node))
        if not candidates:
            return None, None
        if self.verbose and len(candidates) > 1:
            for _, level, _, node in candidates:
                print("  focused: %s %r at depth %d" % (node.getRoleName(), node.name, level), flush=True)
        _, _, window, node = max(candidates, key=lambda c: (c[0], c[1]))
        return window, node

    @staticmethod
    def extents(node):
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height

    def shows(self, window, node):
        """The control is on screen: showing, of some size, and inside its window's client area."""
        states = node.getState()
        if not (states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)):
            return False
        x, y, w, h = self.extents(node)
        wx, wy, ww, wh = self.extents(window)
        return w > 0 and h > 0 and x >= wx and y >= wy and x + w <= wx + ww and y + h <= wy + wh

    def walk(self, view, main):
        """Presses Tab until the focus comes back to where it started; answers the (role, name) of each stop."""
        self.focus_window()
        window, start = self.wait_for("the focus in " + view, self.focused)
        stops = [(start.getRole(), shown(start.name or ""))]
        print("tab: %s: start at %s %r" % (view, start.getRoleName(), stops[0][1]), flush=True)
        for press in range(1, MAX_PRESSES + 1):
            self.xdo("key", "Tab")
            time.sleep(SETTLE_SECONDS)
            window, node = self.focused()
            if node is None:
                self.faults.append("%s: press %d leaves the focus nowhere" % (view, press))
                return stops
            name = shown(node.name or "")
            print("tab: %s: %s %r" % (view, node.getRoleName(), name), flush=True)
            if not self.shows(window, node):
                self.faults.append("%s: press %d puts the focus on %s %r, which does not show"
                                   % (view, press, node.getRoleName(), name))
            if node == start:
                return stops
            stops.append((node.getRole(), name))
        self.faults.append("%s: the focus does not come round in %d presses" % (view, MAX_PRESSES))
        return stops

    def visible_windows(self):
        return self.xdo("search", "--onlyvisible", "--pid", str(self.pid)).split()

    def task_list_shows(self, main):
        for role in TABLE_ROLES:
            node = self.find(main, role)
            if node is not None and self.shows(main, node):
                return True
        return False

    def expect(self, view, stops, what, test):
        if not any(test(role, name) for role, name in stops):
            self.faults.append("%s: %s is never reached" % (view, what))

    def run(self):
        self.app = self.wait_for("the program on the accessibility bus", self.find_app)
        section = "shutdown_manager-TSpTBXButton"
        shutdown = self.text(section, "SpTBXButton17", "Shutdown")
        params = self.text(section, "ParamsButton", "With parameters...")
        start = self.text(section, "SpTBXButton14", "Start")
        more = self.text("startup_manager-TSpTBXButton", "SpTBXSpeedButton6", "&More...")
        clear = self.text(section, "SpTBXButton1", "Clear")
        options = self.text("Mgr_main_form-TSpTBXSubmenuItem", "miView", "&Options")

        main = self.wait_for("the main window", lambda: self.window_with(pyatspi.ROLE_PUSH_BUTTON, shutdown))
        view = "quick page"
        stops = self.walk(view, main)
        self.expect(view, stops, repr(shutdown), lambda r, n: r == pyatspi.ROLE_PUSH_BUTTON and n == shutdown)
        self.expect(view, stops, repr(options), lambda r, n: r == pyatspi.ROLE_PUSH_BUTTON and n == options)

        self.press(self.find(main, pyatspi.ROLE_PUSH_BUTTON, shutdown))
        self.press(self.wait_for("the panel's buttons", lambda: self.find(main, pyatspi.ROLE_PUSH_BUTTON, params)))
        self.wait_for("the condition page", lambda: self.find(main, pyatspi.ROLE_PUSH_BUTTON, start))
        view = "condition page, one task"
        stops = self.walk(view, main)
        for caption in (start, more, clear):
            self.expect(view, stops, repr(caption), lambda r, n, c=caption: r == pyatspi.ROLE_PUSH_BUTTON and n == c)
        self.expect(view, stops, "the action list", lambda r, n: r == pyatspi.ROLE_COMBO_BOX)
        self.expect(view, stops, "the preset list", lambda r, n: r in LIST_ROLES)

        # A second task: "&More..." and its first item, "Add a additional condition"; the window grows to show the
        # task list.
        windows = len(self.visible_windows())
        self.press(self.find(main, pyatspi.ROLE_PUSH_BUTTON, more), waits_for_window=True)
        self.wait_for("the menu of " + more, lambda: len(self.visible_windows()) > windows)
        self.keys("Down", "Return")
        self.wait_for("the task list in view", lambda: self.task_list_shows(main))
        time.sleep(SETTLE_SECONDS)
        view = "condition page, two tasks"
        stops = self.walk(view, main)
        self.expect(view, stops, repr(start), lambda r, n: r == pyatspi.ROLE_PUSH_BUTTON and n == start)
        self.expect(view, stops, "the preset list", lambda r, n: r in LIST_ROLES)
        self.expect(view, stops, "the task list", lambda r, n: r in TABLE_ROLES)
        self.views.append("tab walk")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--language", required=True)
    parser.add_argument("--timeout", type=float, default=40)
    args = parser.parse_args()
    Atspi.set_timeout(NORMAL_CALL_MS, 0)
    try:
        walker = TabWalker(args.pid, args.language, time.monotonic() + args.timeout)
        walker.run()
    except WalkError as error:
        print("walk failed: %s" % error, flush=True)
        return 2
    for fault in walker.faults:
        print("fault: " + fault)
    return 1 if walker.faults else 0


if __name__ == "__main__":
    sys.exit(main())
