#!/usr/bin/python3
"""The running player read and driven through the desktop's accessibility bus (AT-SPI), as a
screen reader or a voice-control tool does it: pyatspi is the library the Orca screen reader is
built on.

    atspi_client.py <media folder> <program folder>

The media folder holds "1 long.mp3", "2 long.mp3" and "sub/only.mp3"; the player was started in
it. First a table of controls (where, role, name, states) in each state that matters: nothing
loaded, playing, paused, muted. Then a table of actions done through AT-SPI alone, each checked
on the player itself: through MPRIS (playerctl, on the same private session bus) where the
desktop can see it, through the tree where only the window shows it. Last, the keyboard alone.
Every wait is for a condition, bounded only so that a failure ends.
"""
import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

WINDOW = "Tembro Player XP"
DEADLINE = 20.0  # seconds: only a failure waits this long

checks = 0


class Failure(Exception):
    pass


class NotYet(str):
    """A probe's answer that tells what is still wrong."""


def step(text):
    print("accessibility: " + text, flush=True)


def pump():
    # Events from the accessibility bus (a popup menu shown) arrive through GLib's loop.
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(what, probe):
    """The probe's first true answer; the probe is asked again until then."""
    global checks
    end = time.monotonic() + DEADLINE
    last = None
    while True:
        pump()
        try:
            last = probe()
        except Exception as error:  # an object gone while it was read: ask again
            last = error
        if last and not isinstance(last, (Exception, NotYet)):
            checks += 1
            return last
        if time.monotonic() > end:
            raise Failure("%s (last seen: %r)" % (what, last))
        time.sleep(0.05)


# --- the tree -------------------------------------------------------------------------------

def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Tembro Player":
            return app
    return None


def windows():
    app = application()
    return [app.getChildAtIndex(i) for i in range(app.childCount)] if app else []


def window(name):
    for candidate in windows():
        if candidate is not None and candidate.name == name:
            return candidate
    return None


def children(accessible):
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def matches(accessible, part):
    """A part of a path: "Name", or "[role]" for a control read by its value (a drop-down box)."""
    if accessible is None:
        return False
    if part.startswith("[") and part.endswith("]"):
        return accessible.getRoleName() == part[1:-1]
    return accessible.name == part


def find(path, top=WINDOW):
    """The control at the path of names under the window, or None."""
    here = window(top)
    for part in path:
        if here is None:
            return None
        here = next((child for child in children(here) if matches(child, part)), None)
    return here


def states(accessible):
    return {pyatspi.stateToString(s) for s in accessible.getState().getStates()}


def labelled_by(accessible):
    names = []
    for relation in accessible.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def do(path, action, top=WINDOW):
    control = wait_for("%s is there" % "/".join(path), lambda: find(path, top))
    actions = control.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    if action not in names:
        raise Failure("%s offers %s, not %s" % ("/".join(path), names, action))
    actions.doAction(names.index(action))


def value(path):
    return find(path).queryValue()


# --- the player, as the desktop sees it -----------------------------------------------------

def mpris(*arguments):
    done = subprocess.run(["playerctl", "--player=tembro_player", *arguments],
                          capture_output=True, text=True)
    return done.stdout.strip() if done.returncode == 0 else None


def mpris_number(*arguments):
    try:
        return float(mpris(*arguments))
    except (TypeError, ValueError):
        return None


def position_near(low, high):
    def probe():
        position = mpris_number("position")
        slider = find(BAR + ("Position",))
        shown = slider.queryValue().currentValue if slider else None
        if position is not None and low <= position <= high:
            return True
        return NotYet("the player is at %s s, Position reads %s" % (position, shown))
    return probe


# --- the table of states --------------------------------------------------------------------

# (path under the window, role, name, states it has, states it must not have, description);
# a description of None is not compared; a compiled pattern, for a name or a description, must
# match it whole.
PLAYER = ("Player",)
BAR = PLAYER + ("Player controls",)
COMMON = [
    ((), "frame", WINDOW, {"showing"}, set(), None),
    (("Title",), "label", "Title", set(), set(), None),
    (("Folders",), "list", "Folders", {"focusable"}, set(), None),
    (("Folders", "sub"), "list item", "sub", {"selectable"}, {"selected"}, "Subfolder"),
    (("Files",), "list", "Files", {"focusable"}, set(),
     "The playlist; double-click or Enter plays the entry"),
    (("Play VCD",), "push button", "Play VCD", {"focusable"}, set(),
     "Plays the Video CD in the last drive"),
    (("Play",), "push button", "Play", {"focusable"}, set(), None),
    (("Forward",), "push button", "Forward", {"focusable"}, set(), "Seeks 15 seconds forward"),
    (("Rewind",), "push button", "Rewind", {"focusable"}, set(), "Seeks 15 seconds back"),
    (("Previous",), "push button", "Previous", {"focusable"}, set(), None),
    (("Next",), "push button", "Next", {"focusable"}, set(), None),
    (("Full Screen",), "push button", "Full Screen", {"focusable"}, set(), None),
    (("Set Skin",), "push button", "Set Skin", {"focusable"}, set(), None),
    (("About",), "push button", "About", {"focusable"}, set(), None),
    (("Exit",), "push button", "Exit", {"focusable"}, set(), None),
    (PLAYER, "panel", "Player", {"focusable"}, set(), None),
    (PLAYER + ("Picture",), "filler", "Picture", set(), set(), None),
    (BAR + ("Position",), "slider", "Position", {"focusable"}, set(), None),
    (BAR + ("Stop",), "push button", "Stop", {"focusable"}, set(), None),
    (BAR + ("Time",), "label", "Time", set(), set(), re.compile(r"Position \d:\d\d of \d:\d\d")),
    (BAR + ("Volume",), "slider", "Volume", {"focusable"}, set(), "Volume in percent"),
]
STATES = {
    "nothing loaded": COMMON + [
        # The window opens with the drive list focused, which reads as the drive of the folder
        # shown; the player is hidden until a file plays.
        (("[combo box]",), "combo box", re.compile("/.*"), {"focused", "showing"}, set(), None),
        (("Title",), "label", "Title", set(), set(), ""),
        (("Files", "1 long.mp3"), "list item", "1 long.mp3", {"showing"}, {"selected"}, None),
        (PLAYER, "panel", "Player", set(), {"showing"}, None),
        (BAR + ("Play",), "push button", "Play", set(), {"showing"}, None),
        (BAR + ("Mute",), "push button", "Mute", set(), {"showing"}, None),
        (BAR + ("Time",), "label", "Time", set(), set(), "Position 0:00 of 0:00"),
    ],
    "playing": COMMON + [
        (("Title",), "label", "Title", set(), set(), "1 long.mp3"),
        (("Files", "1 long.mp3"), "list item", "1 long.mp3", {"selected"}, set(), None),
        (("Files", "2 long.mp3"), "list item", "2 long.mp3", set(), {"selected"}, None),
        (PLAYER, "panel", "Player", {"showing"}, set(), None),
        (BAR + ("Pause",), "push button", "Pause", {"showing", "focusable"}, set(), None),
        (BAR + ("Mute",), "push button", "Mute", {"showing"}, set(), None),
        (BAR + ("Time",), "label", "Time", set(), set(), re.compile(r"Position 0:\d\d of 0:30")),
    ],
    "paused": COMMON + [
        (BAR + ("Play",), "push button", "Play", {"showing"}, set(), None),
        (BAR + ("Mute",), "push button", "Mute", {"showing"}, set(), None),
    ],
    "muted": COMMON + [
        (BAR + ("Play",), "push button", "Play", {"showing"}, set(), None),
        (BAR + ("Unmute",), "push button", "Unmute", {"showing"}, set(), None),
    ],
}


def same(text, wanted):
    return wanted.fullmatch(text) is not None if hasattr(wanted, "fullmatch") else text == wanted


def row_holds(row):
    path, role, name, having, lacking, description = row
    control = find(path)
    if control is None:
        return NotYet("no control at %s" % "/".join(path))
    seen = states(control)
    problems = []
    if control.getRoleName() != role:
        problems.append("role %s" % control.getRoleName())
    if not same(control.name, name):
        problems.append("name %r" % control.name)
    if not having <= seen:
        problems.append("lacks %s" % sorted(having - seen))
    if lacking & seen:
        problems.append("has %s" % sorted(lacking & seen))
    if description is not None and not same(control.description, description):
        problems.append("description %r" % control.description)
    return NotYet("; ".join(problems)) if problems else True


def check_state(state):
    step("the controls, %s" % state)
    for row in STATES[state]:
        # The tree follows the player a moment later: each row is waited for.
        wait_for("%s, %s" % (state, "/".join(row[0]) or "window"),
                 lambda row=row: row_holds(row))


# --- the run --------------------------------------------------------------------------------

def main(media, program):
    step("the player appears on the accessibility bus")
    wait_for("the window on the bus", lambda: find(()) and "showing" in states(find(())))
    # No window manager here: the window is given the keyboard as a desktop gives it to the window
    # that opens.
    x_window = wait_for("the window on the X display", lambda: subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^%s$" % WINDOW],
        capture_output=True, text=True).stdout.split()[:1])
    subprocess.run(["xdotool", "windowfocus", "--sync", x_window[0]], check=True)
    # Buttons are pressed by the tool, not the user: they click after the answer.
    drive = wait_for("the drive box", lambda: find(("[combo box]",)))
    if labelled_by(drive) != ["Drive"]:
        raise Failure("the drive box is labelled by %r" % labelled_by(drive))
    check_state("nothing loaded")

    step("Play through its action plays the first entry")
    do(("Play",), "Press")
    wait_for("MPRIS tells Playing", lambda: mpris("status") == "Playing")
    wait_for("the first entry plays", lambda: mpris("metadata", "xesam:title") == "1 long.mp3")
    check_state("playing")
    position = wait_for("the position's length", lambda: value(BAR + ("Position",)).maximumValue
                        == 30.0 and value(BAR + ("Position",)))
    if position.minimumValue != 0.0:
        raise Failure("Position starts at %s" % position.minimumValue)

    step("setting Position's value seeks")
    # As a drag, only once the file has begun to play: before that it has no position to set.
    wait_for("the file has begun", lambda: value(BAR + ("Position",)).currentValue > 0)
    value(BAR + ("Position",)).currentValue = 20.0
    wait_for("the player is at 20 s", position_near(19.5, 26))
    wait_for("Position reads it back", lambda: 19.5 <= value(BAR + ("Position",)).currentValue < 26)
    do(BAR + ("Position",), "Decrease")  # 5 s back
    wait_for("Decrease seeks back", position_near(14.5, 21))

    step("setting Volume's value sets the volume, in percent")
    value(BAR + ("Volume",)).currentValue = 40.0
    wait_for("MPRIS tells 40 %", lambda: mpris_number("volume") == 0.4)
    wait_for("Volume reads 40", lambda: value(BAR + ("Volume",)).currentValue == 40.0)

    step("Pause, then Mute, through their actions")
    do(BAR + ("Pause",), "Press")
    wait_for("MPRIS tells Paused", lambda: mpris("status") == "Paused")
    check_state("paused")
    do(BAR + ("Mute",), "Press")
    check_state("muted")
    do(BAR + ("Unmute",), "Press")
    wait_for("the sound is back", lambda: find(BAR + ("Mute",)))
    do(BAR + ("Play",), "Press")
    wait_for("MPRIS tells Playing again", lambda: mpris("status") == "Playing")

    step("Next through its action moves to the next file")
    do(("Next",), "Press")
    wait_for("the next file plays", lambda: mpris("metadata", "xesam:title") == "2 long.mp3")
    wait_for("the title says so", lambda: find(("Title",)).description == "2 long.mp3")
    wait_for("the file list selects it",
             lambda: "selected" in states(find(("Files", "2 long.mp3"))))

    step("an entry's Press plays it, as a double-click does")
    do(("Files", "1 long.mp3"), "Press")
    wait_for("the entry plays", lambda: mpris("metadata", "xesam:title") == "1 long.mp3")

    step("Stop")
    do(BAR + ("Pause",), "Press")
    wait_for("paused", lambda: find(BAR + ("Play",)))
    do(BAR + ("Stop",), "Press")
    wait_for("MPRIS tells Stopped", lambda: mpris("status") == "Stopped")

    step("the picture's menu through ShowMenu, and an item through its action")
    shown = []
    listener = lambda event: shown.append(event.source) if event.detail1 else None
    pyatspi.Registry.registerEventListener(listener, "object:state-changed:showing")
    do(PLAYER, "ShowMenu")
    menu = wait_for("the menu pops up", lambda: next(
        (source for source in shown if source.getRoleName() == "popup menu"), None))
    pyatspi.Registry.deregisterEventListener(listener, "object:state-changed:showing")
    if menu.name != "Picture menu":
        raise Failure("the menu is named %r" % menu.name)
    items = {item.name: item for item in children(menu)}
    expected = ["Forward", "Rewind", "Next", "Original Size", "Full Screen", "Half Size",
                "Half Screen", "About"]
    if [item.name for item in children(menu)] != expected:
        raise Failure("the menu holds %r" % [item.name for item in children(menu)])
    if "checked" not in states(items["Original Size"]):
        raise Failure("Original Size is not checked")
    action = items["Half Size"].queryAction()
    action.doAction([action.getName(i) for i in range(action.nActions)].index("Press"))
    wait_for("Half Size is checked", lambda: "checked" in states(items["Half Size"]))
    wait_for("Original Size is not", lambda: "checked" not in states(items["Original Size"]))
    subprocess.run(["xdotool", "key", "Escape"], check=True)  # the open menu takes it
    wait_for("the menu closes", lambda: "showing" not in states(menu))

    step("the keyboard alone: Tab from the player into its control bar")
    do(("Play",), "Press")
    wait_for("playing", lambda: mpris("status") == "Playing")
    do(PLAYER, "SetFocus")
    wait_for("the player has the focus", lambda: "focused" in states(find(PLAYER)))
    subprocess.run(["xdotool", "key", "Tab"], check=True)
    wait_for("Position has the focus", lambda: "focused" in states(find(BAR + ("Position",))))
    subprocess.run(["xdotool", "key", "Home"], check=True)
    wait_for("Home seeks to the start", position_near(0, 6))
    subprocess.run(["xdotool", "key", "Tab"], check=True)
    wait_for("then Pause", lambda: "focused" in states(find(BAR + ("Pause",))))
    subprocess.run(["xdotool", "key", "space"], check=True)
    wait_for("space pauses", lambda: mpris("status") == "Paused")
    for _ in range(3):  # Stop, Mute, Volume, then on to the drive box
        subprocess.run(["xdotool", "key", "Tab"], check=True)
    wait_for("Volume has the focus", lambda: "focused" in states(find(BAR + ("Volume",))))
    subprocess.run(["xdotool", "key", "Tab"], check=True)
    wait_for("then the drive box", lambda: "focused" in states(find(("[combo box]",))))
    subprocess.run(["xdotool", "key", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab",
                    "shift+Tab", "shift+Tab"], check=True)
    wait_for("Shift+Tab goes back to the player", lambda: "focused" in states(find(PLAYER)))
    shown.clear()
    pyatspi.Registry.registerEventListener(listener, "object:state-changed:showing")
    subprocess.run(["xdotool", "key", "Menu"], check=True)
    wait_for("the Menu key pops the menu up", lambda: any(
        source.getRoleName() == "popup menu" for source in shown))
    pyatspi.Registry.deregisterEventListener(listener, "object:state-changed:showing")
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    wait_for("Esc closes it", lambda: "showing" not in states(menu))

    step("About and Set Skin open their windows, named and described")
    do(("About",), "Press")
    box = wait_for("the About box", lambda: window("About Tembro Player"))
    if box.getRoleName() != "alert":
        raise Failure("the About box is a %s" % box.getRoleName())
    do(("[panel]", "OK"), "Press", top="About Tembro Player")
    wait_for("the About box closes", lambda: window("About Tembro Player") is None)
    do(("Set Skin",), "Press")
    chooser = "Select a picture for skin"
    wait_for("the skin chooser", lambda: window(chooser))
    for path, role, name in [(("Pictures",), "list", "Pictures"),
                             (("Folders",), "list", "Folders"),
                             (("Preview",), "label", "Preview"),
                             (("Default Skin on opening next time",), "check box",
                              "Default Skin on opening next time"),
                             (("Ok",), "push button", "Ok"),
                             (("Cancel",), "push button", "Cancel")]:
        wait_for("the chooser's %s" % name, lambda: (lambda c: c is not None and (
            c.getRoleName(), c.name) == (role, name))(find(path, top=chooser)))
    if labelled_by(find(("[combo box]",), top=chooser)) != ["Drive"]:
        raise Failure("the chooser's drive box is not labelled")
    do(("Cancel",), "Press", top=chooser)
    wait_for("the chooser closes", lambda: window(chooser) is None)

    step("a folder's Press opens it")
    do(("Folders", "sub"), "Press")
    wait_for("the file list shows the subfolder", lambda: [c.name for c in children(find(
        ("Files",)))] == ["only.mp3"])
    wait_for("the folder list shows it as the current one", lambda: find(
        ("Folders", "sub")).description == "Current folder")

    step("Exit through its action ends the program, which saves the folder it shows")
    do(("Exit",), "Press")
    wait_for("the folder is saved", lambda: os.path.exists(os.path.join(program, "dir")))
    print("accessibility: %d checks passed" % checks)


if __name__ == "__main__":
    try:
        main(sys.argv[1], sys.argv[2])
    except Failure as failure:
        print("accessibility: FAIL: %s" % failure, file=sys.stderr, flush=True)
        sys.exit(1)
