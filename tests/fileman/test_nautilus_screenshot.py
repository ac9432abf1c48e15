"""Nautilus as a user sees it, on a real X server: the extension installed for the user,
a fake agent answering, the workspace shown with its emblems. Saves the picture under
$ZEV_SCREENSHOT_DIR."""

import os
import shutil
import subprocess
import tempfile
import unittest

import tarnwick_nautilus as extension
from agent_fakes import FakeAgent, enc, wait_for
from screen import grab

SHIPPED = os.path.dirname(os.path.abspath(extension.__file__))
OUT = os.environ.get("ZEV_SCREENSHOT_DIR", "")

# The flat fill of each emblem drawing.
COLOURS = {
    extension.EMBLEM_SYNCED: (0x2E, 0x9E, 0x44),
    extension.EMBLEM_SYNCING: (0xF0, 0x8C, 0x00),
    extension.EMBLEM_ERROR: (0xD9, 0x26, 0x26),
    extension.EMBLEM_NOT_SYNCED: (0x8A, 0x8A, 0x8A),
    extension.EMBLEM_SHARED: (0x2F, 0x6F, 0xD6),
}


@unittest.skipUnless(os.environ.get("DISPLAY") and OUT, "needs an X display and a folder")
class NautilusScreenshot(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tarnwick-nautilus-shot-")
        home = self.home
        self.env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config",
                        XDG_DATA_HOME=home + "/.local/share", XDG_CACHE_HOME=home + "/.cache",
                        XDG_STATE_HOME=home + "/.local/state", XDG_RUNTIME_DIR=home + "/.run",
                        # Xvfb has no GL worth using; drawn by cairo the window is in the
                        # X server's picture.
                        GSK_RENDERER="cairo", NO_AT_BRIDGE="1")
        os.makedirs(home + "/.run", mode=0o700)
        # What the agent installs for the user.
        extensions = home + "/.local/share/nautilus-python/extensions"
        emblems = home + "/.local/share/icons/hicolor/scalable/emblems"
        os.makedirs(extensions)
        os.makedirs(emblems)
        shutil.copy(os.path.join(SHIPPED, "tarnwick_nautilus.py"), extensions)
        for name in os.listdir(SHIPPED):
            if name.endswith(".svg"):
                shutil.copy(os.path.join(SHIPPED, name), emblems)
        self.workspace = home + "/Tarnwick"
        self.agent = FakeAgent(home + "/.run/Tarnwick/agent.sock", self.workspace)
        self.nautilus = None

    def tearDown(self):
        if self.nautilus is not None:
            self.nautilus.terminate()
            self.nautilus.wait()
        if self.agent.running():
            self.agent.stop()
        shutil.rmtree(self.home)

    def log(self):
        with open(self.home + "/nautilus.log", errors="replace") as log:
            return log.read()

    def test_the_workspace_shows_its_emblems(self):
        items = [
            # name, folder, sync state, item status
            ("Docs", True, 2, "1 2 0 1"),
            ("Photos", True, 1, "1 0 0 3"),
            ("Received", True, 2, "1 4 1 1"),
            ("report.txt", False, 2, None),
            ("draft.txt", False, 1, None),
            ("kept-here.txt", False, 3, None),
            ("new.txt", False, 0, None),
        ]
        for name, folder, state, status in items:
            path = os.path.join(self.workspace, name)
            if folder:
                os.makedirs(path)
            else:
                with open(path, "w") as out:
                    out.write(name)
            self.agent.states[path] = state
            if status:
                self.agent.statuses[path] = status
        self.agent.start()

        with open(self.home + "/nautilus.log", "wb") as log:
            self.nautilus = subprocess.Popen(["nautilus", "--new-window", self.workspace],
                                             env=self.env, stdout=log, stderr=log)
        asked = {"sync-state " + os.path.join(self.workspace, name) for name, *_ in items}
        wait_for(lambda: asked <= set(self.agent.requests()) or self.nautilus.poll() is not None,
                 "Nautilus asking for every emblem")
        self.assertIsNone(self.nautilus.poll(), self.log())

        shots = []

        def every_emblem_drawn():
            shots[:] = [grab()]
            return all(shots[0].count(colour) >= 20 for colour in COLOURS.values())

        try:
            wait_for(every_emblem_drawn, "every emblem drawn")
        except AssertionError as failure:
            raise AssertionError(self.log()) from failure
        finally:
            os.makedirs(OUT, exist_ok=True)
            shots[0].save_png(os.path.join(OUT, "nautilus-emblems.png"))

        # The agent tells draft.txt has finished: Nautilus asks again and shows it synced.
        draft = os.path.join(self.workspace, "draft.txt")
        syncing = shots[0].count(COLOURS[extension.EMBLEM_SYNCING])
        self.agent.states[draft] = 2
        self.agent.push("changed " + enc(draft))

        def draft_synced():
            shots.insert(0, grab())
            return shots[0].count(COLOURS[extension.EMBLEM_SYNCING]) < syncing

        wait_for(draft_synced, "draft.txt shown synced")
        shots[0].save_png(os.path.join(OUT, "nautilus-emblems-changed.png"))

        # The context menu of Docs (selected by a click on its icon, left of its shared
        # emblem), opened from the keyboard: it carries the "Tarnwick" submenu.
        before = shots[0]
        x, y = before.find(COLOURS[extension.EMBLEM_SHARED])
        asked = len(self.agent.requests())
        subprocess.run(["xdotool", "mousemove", str(x - 50), str(y + 40), "click", "1",
                        "key", "shift+F10"], check=True, env=self.env)
        wait_for(lambda: "pause-title" in self.agent.requests()[asked:], "the menu built")

        # The menu is taller than the room below Docs in the window: it reaches the bare
        # (black) screen below the window.
        below = len(before.rgb.rstrip(b"\0")) // (3 * before.width) + 1

        def menu_shown_and_still():
            shots.insert(0, grab())
            return (shots[0].rgb[below * 3 * before.width:].strip(b"\0") != b"" and
                    shots[0].rgb == shots[1].rgb)

        wait_for(menu_shown_and_still, "the menu drawn")
        shots[0].save_png(os.path.join(OUT, "nautilus-context-menu.png"))


if __name__ == "__main__":
    unittest.main()
