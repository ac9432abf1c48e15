"""The extension against the real agent program, offscreen in a temporary home: emblems and
menus from its answers, none while it is stopped, and Start bringing it back."""

import fcntl
import os
import shutil
import socket
import subprocess
import tempfile
import unittest

import tarnwick_nautilus as extension
from agent_fakes import FakeFile, run_until, wait_for

PROGRAM = os.environ.get("TARNWICK_PROGRAM", "")


def ask(path, line):
    """One request to the agent at path; its answer line, None without an agent."""
    try:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
            sock.settimeout(30)
            sock.connect(path)
            sock.sendall(line.encode() + b"\n")
            return sock.makefile("rb").readline().rstrip(b"\n").decode()
    except OSError:
        return None


@unittest.skipUnless(os.access(PROGRAM, os.X_OK), "TARNWICK_PROGRAM names no program")
class WithTheRealAgent(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tarnwick-nautilus-agent-")
        self.saved = dict(os.environ)
        os.environ.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.home + "/.config",
            "XDG_DATA_HOME": self.home + "/.local/share",
            "XDG_STATE_HOME": self.home + "/.local/state",
            "XDG_CACHE_HOME": self.home + "/.cache",
            "XDG_RUNTIME_DIR": self.home + "/.run",
            # Start finds the program as Nautilus would: on the PATH.
            "PATH": os.path.dirname(PROGRAM) + ":" + os.environ.get("PATH", "/usr/bin"),
        })
        os.makedirs(self.home + "/.run", mode=0o700)
        self.socket = extension.socket_path()
        self.files = {}
        self.completed = []
        self.handles = 0
        self.started = False

    def tearDown(self):
        if getattr(self, "object", None) is not None:
            self.object.integration.close()
        if self.started:
            wait_for(lambda: ask(self.socket, "workspace-path") is not None, "the started agent")
        if ask(self.socket, "quit") is not None:
            wait_for(self.agent_gone, "the agent gone")
        os.environ.clear()
        os.environ.update(self.saved)
        shutil.rmtree(self.home)

    def agent_gone(self):
        """True once no agent holds the lock that one agent per user holds while it runs;
        the one Start ran is not this process's child, so this is how its end shows."""
        try:
            fd = os.open(os.path.join(os.path.dirname(self.socket), "agent.lock"), os.O_RDWR)
        except FileNotFoundError:
            return True
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return True
        except BlockingIOError:
            return False
        finally:
            os.close(fd)

    def start_agent(self):
        with open(self.home + "/agent.err", "ab") as err:
            agent = subprocess.Popen([PROGRAM], stdout=subprocess.DEVNULL, stderr=err)
        wait_for(lambda: ask(self.socket, "workspace-path") is not None or
                 agent.poll() is not None, "the agent listening")
        self.assertIsNone(agent.poll(), "the agent ended early")
        return agent

    def info(self, relative, directory=False):
        path = os.path.join(self.home, "Tarnwick", relative)
        if directory:
            os.makedirs(path, exist_ok=True)
        else:
            open(path, "w").close()
        info = FakeFile(path, directory)
        self.files[info.get_uri()] = info
        return info

    def emblems(self, *infos):
        waiting = []
        for info in infos:
            info.emblems = []
            self.handles += 1
            if self.object.update_file_info_full(self.object, self.handles, None, info) == \
                    extension.Nautilus.OperationResult.IN_PROGRESS:
                waiting.append(self.handles)
        run_until(lambda: all(h in self.completed for h in waiting), "emblems answered")
        return [info.emblems for info in infos]

    def menu(self, selection):
        items = self.object.get_file_items(selection)
        return {item.props.label: item for item in items[0].props.menu.get_items()}

    def test_emblems_and_menus_follow_the_agent_and_start_brings_it_back(self):
        first = self.start_agent()
        docs = self.info("Docs", directory=True)
        text = self.info("Docs/a.txt")
        outside = FakeFile(self.home + "/elsewhere.txt")
        # The agent built with sanitizers answers slower than a user's; a hang is not the
        # subject here.
        self.object = extension.TarnwickExtension(
            timeout=10, retry_interval=0.05, lookup=self.files.get,
            complete=lambda closure, provider, handle, result: self.completed.append(handle))
        run_until(lambda: self.object.integration.subscribed, "subscribed")

        # Signed out, the agent tells nothing is synchronised and nothing can be shared.
        not_synced = [extension.EMBLEM_NOT_SYNCED]
        self.assertEqual(self.emblems(docs, text, outside), [not_synced, not_synced, []])
        menu = self.menu([docs])
        self.assertEqual([(label, item.props.sensitive) for label, item in menu.items()],
                         [("Start Tarnwick", False), ("Share", False), ("Show Workspace", True),
                          ("Sync Now", True), ("Pause Sync", True), ("Tarnwick Website", True)])
        menu["Pause Sync"].activate()
        self.assertEqual(self.menu([docs])["Resume Sync"].props.label, "Resume Sync")
        self.menu([docs])["Resume Sync"].activate()

        # The agent quits: the emblems shown are asked again and none is given.
        self.assertEqual(ask(self.socket, "quit"), "ok")
        self.assertEqual(first.wait(60), 0)
        run_until(lambda: not self.object.integration.subscribed, "the agent missed")
        self.assertGreaterEqual(text.invalidated, 1, "shown emblems are asked again")
        self.assertEqual(self.emblems(docs, text), [[], []])
        menu = self.menu([docs])
        self.assertEqual([(label, item.props.sensitive) for label, item in menu.items()],
                         [("Start Tarnwick", True), ("Share", False)])

        # Start runs the program; once it answers, the emblems come back.
        seen = text.invalidated
        self.started = True
        menu["Start Tarnwick"].activate()
        run_until(lambda: self.object.integration.subscribed and text.invalidated > seen,
                  "emblems asked again after the start")
        self.assertEqual(self.emblems(docs, text), [not_synced, not_synced])


if __name__ == "__main__":
    unittest.main()
