#!/usr/bin/python3
"""Walks the AT-SPI tree of a running Corvane Shutdown and checks that every control a keyboard user can reach has a
name and a meaningful role, on each window and page that can be reached without performing an action.

Run by tests/system/accessibility_system_test.cpp with Debian's /usr/bin/python3 (python3-pyatspi), on the test's
own display and session bus, where at-spi-bus-launcher runs. It drives the program through AT-SPI itself: the first
action button, "With parameters...", every condition kind, a zero delay and "Start" (so that the confirmation window
asks, and is answered "Cancel"), then "&Options" and its last item, "&About...". The captions it looks for come from the language
file in use (UTF-16LE), so the same walk serves every language.

Usage: atspi_names.py --pid PID --language FILE [--timeout SECONDS]
Prints one line per view walked ("view: NAME, N controls") and one per fault ("unnamed: VIEW: PATH [ROLE]");
exits 0 when every control is named, 1 when some are not, 2 when the walk could not be made.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402
import pyatspi  # noqa: E402

# Roles that tell a screen-reader user nothing about what a control does.
MEANINGLESS_ROLES = {
    pyatspi.ROLE_INVALID,
    pyatspi.ROLE_UNKNOWN,
    pyatspi.ROLE_FILLER,
    pyatspi.ROLE_REDUNDANT_OBJECT,
    pyatspi.ROLE_EXTENDED,
}
# A call into the program that opens a modal window or a menu answers only when it closes: such calls are given up
# after this long, and the walk goes on with the window open.
SHORT_CALL_MS = 1500
NORMAL_CALL_MS = 10000
POLL_SECONDS = 0.1


class WalkError(Exception):
    pass


def read_language(path):
    """The language file's values as {(section, key): value}."""
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("utf-16-le") if raw[:2] == b"\xff\xfe" else raw.decode("utf-8", "replace")
    text = text.lstrip("\ufeff")
    values = {}
    section = ""
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith(";"):
            continue
        match = re.fullmatch(r"\[(.*)\]", line)
        if match:
            section = match.group(1)
            continue
        if "=" in line:
            key, value = line.split("=", 1)
            value = value.strip()
            if len(value) >= 2 and value[0] == value[-1] == '"':
                value = value[1:-1]
            values[(section, key.strip())] = value
    return values


def shown(caption):
    return caption.replace("&&", "\x01").replace("&", "").replace("\x01", "&").strip()


class Walker:
    def __init__(self, pid, language, deadline):
        self.pid = pid
        self.texts = read_language(language)
        self.deadline = deadline
        self.app = None
        self.faults = []
        self.views = []
        self.verbose = bool(os.environ.get("ATSPI_NAMES_VERBOSE"))
        self.started = time.monotonic()

    def text(self, section, key, default):
        return shown(self.texts.get((section, key), default))

    # ---- Finding things ----

    def wait_for(self, what, find, seconds=None):
        end = time.monotonic() + seconds if seconds else self.deadline
        while True:
            try:
                found = find()
            except Exception:  # a window that goes while it is read: look again
                found = None
            if found:
                return found
            if time.monotonic() > min(end, self.deadline):
                raise WalkError("timed out waiting for " + what)
            time.sleep(POLL_SECONDS)

    def find_app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == self.pid:
                app.set_cache_mask(Atspi.Cache.NONE)
                return app
        return None

    def windows(self):
        """The program's windows that are on screen."""
        result = []
        for i in range(self.app.childCount):
            window = self.app.getChildAtIndex(i)
            if window is not None and window.getState().contains(pyatspi.STATE_SHOWING):
                result.append(window)
        return result

    @staticmethod
    def descendants(root):
        stack = [(root, "")]
        while stack:
            node, path = stack.pop()
            yield node, path
            # What a hidden page or window holds is not on screen, whatever its items say of themselves.
            if node is not root and not node.getState().contains(pyatspi.STATE_SHOWING):
                continue
            count = node.childCount
            children = []
            for i in range(count):
                child = node.getChildAtIndex(i)
                if child is not None:
                    label = (child.name or "").strip()
                    step = "%s[%d]" % (child.getRoleName(), i) + (" %r" % label if label else "")
                    children.append((child, path + "/" + step))
            stack.extend(reversed(children))

    def find(self, root, role, name=None, showing=True):
        for node, _ in self.descendants(root):
            if node.getRole() != role:
                continue
            if name is not None and shown(node.name or "") != name:
                continue
            if showing and not node.getState().contains(pyatspi.STATE_SHOWING):
                continue
            return node
        return None

    def window_with(self, role, name):
        for window in self.windows():
            if self.find(window, role, name):
                return window
        return None

    # ---- Acting ----

    def press(self, node, waits_for_window=False):
        """Performs the control's first action; one that opens a modal window or menu is not waited for."""
        if self.verbose:
            print("press %r at %.1f s" % (node.name, time.monotonic() - self.started), flush=True)
        Atspi.set_timeout(SHORT_CALL_MS if waits_for_window else NORMAL_CALL_MS, 0)
        try:
            node.queryAction().doAction(0)
        except Exception:
            if not waits_for_window:
                raise
        finally:
            Atspi.set_timeout(NORMAL_CALL_MS, 0)

    # ---- Checking ----

    def check(self, view, window):
        controls = 0
        for node, path in self.descendants(window):
            states = node.getState()
            if not (states.contains(pyatspi.STATE_FOCUSABLE) and states.contains(pyatspi.STATE_SHOWING)):
                continue
            controls += 1
            role = node.getRole()
            name = (node.name or "").strip()
            where = "%s: %s%s [%s]" % (view, window.getRoleName(), path, node.getRoleName())
            if self.verbose:
                print("  %s %r" % (where, name), flush=True)
            if not name:
                self.faults.append("unnamed: " + where)
            if role in MEANINGLESS_ROLES:
                self.faults.append("meaningless role: %s %r" % (where, name))
        self.views.append(view)
        print("view: %s, %d controls (%.1f s)" % (view, controls, time.monotonic() - self.started), flush=True)
        if controls == 0:
            self.faults.append("no control at all: " + view)

    # ---- The walk ----

    def run(self):
        self.app = self.wait_for("the program on the accessibility bus", self.find_app)
        section = "shutdown_manager-TSpTBXButton"
        shutdown = self.text(section, "SpTBXButton17", "Shutdown")
        params = self.text(section, "ParamsButton", "With parameters...")
        start = self.text(section, "SpTBXButton14", "Start")
        options = self.text("Mgr_main_form-TSpTBXSubmenuItem", "miView", "&Options")
        cancel = self.text("Data-const", "161", "Cancel")
        ok = self.text("StartupEditor-TSpTBXButton", "Button1", "OK")

        main = self.wait_for("the main window", lambda: self.window_with(pyatspi.ROLE_PUSH_BUTTON, shutdown))
        self.check("main window, quick page", main)

        # The first action button raises its panel, which waits for the keyboard.
        self.press(self.find(main, pyatspi.ROLE_PUSH_BUTTON, shutdown))
        panel_button = self.wait_for("the panel's buttons", lambda: self.find(main, pyatspi.ROLE_PUSH_BUTTON, params))
        self.check("main window, quick page with the panel", main)

        self.press(panel_button)
        self.wait_for("the condition page", lambda: self.find(main, pyatspi.ROLE_PUSH_BUTTON, start))
        groups = [node for node, _ in self.descendants(main) if self.radio_count(node) > 2]
        if not groups:
            raise WalkError("no group of condition kinds on the condition page")
        kinds = [groups[0].getChildAtIndex(i) for i in range(groups[0].childCount)]
        kinds = [k for k in kinds if k is not None and k.getRole() == pyatspi.ROLE_RADIO_BUTTON]
        for kind in kinds:
            if not kind.getState().contains(pyatspi.STATE_ENABLED):
                print("skipped: %s (not available here)" % kind.name, flush=True)
                continue
            self.press(kind)
            self.wait_for(kind.name, lambda k=kind: k.getState().contains(pyatspi.STATE_CHECKED))
            self.check("main window, condition page, " + shown(kind.name or "?"), main)

        # A zero delay asks at once after "Start"; the question is answered "Cancel".
        self.press(kinds[0])
        self.wait_for("the delay sheet", lambda: kinds[0].getState().contains(pyatspi.STATE_CHECKED))
        fields = [node for node, _ in self.descendants(main)
                  if node.getRole() == pyatspi.ROLE_SPIN_BUTTON and node.getState().contains(pyatspi.STATE_SHOWING)]
        if len(fields) < 3:
            raise WalkError("the delay sheet shows %d fields" % len(fields))
        for field in fields:
            field.queryValue().currentValue = 0
        self.press(self.find(main, pyatspi.ROLE_PUSH_BUTTON, start))
        confirm = self.wait_for("the confirmation window", lambda: self.window_with(pyatspi.ROLE_PUSH_BUTTON, cancel))
        self.check("confirmation window", confirm)
        self.press(self.find(confirm, pyatspi.ROLE_PUSH_BUTTON, cancel))
        main = self.wait_for("the main window back",
                             lambda: self.window_with(pyatspi.ROLE_PUSH_BUTTON, start))

        # "&Options" opens its menu, modally: the call is not waited for. Qt keeps popup menus out of the tree (a screen
        # reader follows them by their focus events), so the menu's last item, "&About...", is chosen with the keys.
        self.press(self.find(main, pyatspi.ROLE_PUSH_BUTTON, self.page_button(main, options)), waits_for_window=True)
        self.keys("Up", "Return")
        box = self.wait_for("the about box", lambda: self.window_with(pyatspi.ROLE_PUSH_BUTTON, ok))
        self.check("about box", box)
        self.press(self.find(box, pyatspi.ROLE_PUSH_BUTTON, ok))
        self.wait_for("the about box to close", lambda: not self.window_with(pyatspi.ROLE_PUSH_BUTTON, ok))

    @staticmethod
    def keys(*names):
        xdotool = shutil.which("xdotool")
        if not xdotool:
            raise WalkError("xdotool is needed (scripts/install-deps.sh installs it)")
        for name in names:
            subprocess.run([xdotool, "key", name], check=True, timeout=10)
            time.sleep(POLL_SECONDS)

    @staticmethod
    def radio_count(node):
        count = 0
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None and child.getRole() == pyatspi.ROLE_RADIO_BUTTON:
                count += 1
        return count

    def page_button(self, main, caption):
        # The options button is on the quick page; the condition page is left for it with "Clear" if need be.
        if self.find(main, pyatspi.ROLE_PUSH_BUTTON, caption):
            return caption
        clear = self.text("shutdown_manager-TSpTBXButton", "SpTBXButton1", "Clear")
        self.press(self.find(main, pyatspi.ROLE_PUSH_BUTTON, clear))
        self.wait_for("the quick page", lambda: self.find(main, pyatspi.ROLE_PUSH_BUTTON, caption))
        return caption


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--language", required=True)
    parser.add_argument("--timeout", type=float, default=40)
    args = parser.parse_args()
    Atspi.set_timeout(NORMAL_CALL_MS, 0)
    walker = Walker(args.pid, args.language, time.monotonic() + args.timeout)
    try:
        walker.run()
    except WalkError as error:
        print("walk failed after %s: %s" % (", ".join(walker.views) or "no view", error), flush=True)
        for fault in walker.faults:
            print(fault)
        return 2
    for fault in walker.faults:
        print(fault)
    return 1 if walker.faults else 0


if __name__ == "__main__":
    sys.exit(main())
