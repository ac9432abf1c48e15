"""Emblems from the agent's answers, their invalidation by pushes, and an agent that stops,
restarts or hangs."""

import os
import signal
import unittest

import tarnwick_nautilus as extension
from agent_fakes import Harness, WithFakeAgent, run_until

SYNCED = extension.EMBLEM_SYNCED
NOT_SYNCED = extension.EMBLEM_NOT_SYNCED
SYNCING = extension.EMBLEM_SYNCING
ERROR = extension.EMBLEM_ERROR
SHARED = extension.EMBLEM_SHARED


class Emblems(WithFakeAgent):
    def test_emblems_by_state_and_folder_type(self):
        h = self.h
        rows = [
            # name, directory, sync-state answer, item-status answer, emblems
            ("f0", False, "ok 0", None, [NOT_SYNCED]),
            ("f1", False, "ok 1", None, [SYNCING]),
            ("f2", False, "ok 2", None, [SYNCED]),
            ("f3", False, "ok 3", None, [ERROR]),
            ("f4", False, "ok 4", None, [NOT_SYNCED]),
            ("f7", False, "ok 7", None, [NOT_SYNCED]),
            ("malformed", False, "ok two", None, []),
            ("extra", False, "ok 2 2", None, []),
            ("refused", False, "error failed", None, []),
            ("private", True, "ok 2", "ok 1 0 0 3", [SYNCED]),
            ("public", True, "ok 2", "ok 1 1 0 3", [SYNCED]),
            ("shared-root", True, "ok 2", "ok 1 2 0 1", [SYNCED, SHARED]),
            ("shared-sub", True, "ok 1", "ok 1 3 1 0", [SYNCING, SHARED]),
            ("received", True, "ok 2", "ok 1 4 1 1", [SYNCED, SHARED]),
            ("local", True, "ok 3", "ok 1 5 0 3", [ERROR]),
            ("said-outside", True, "ok 0", "ok 0 2 0 1", [NOT_SYNCED]),
            ("bad-status", True, "ok 2", "ok 1 2 0", [SYNCED]),
            ("bad-both", True, "ok x", "error failed", []),
            ("shared-no-state", True, "ok", "ok 1 2 0 1", [SHARED]),
        ]
        infos = []
        for name, directory, state, status, _ in rows:
            info = h.file(name, directory)
            infos.append(info)
            h.agent.answers["sync-state " + info.path] = state
            if status:
                h.agent.answers["item-status " + info.path] = status
        got = h.emblems(*infos)
        for (name, _, _, _, emblems), answer in zip(rows, got):
            with self.subTest(name=name):
                self.assertEqual(answer, emblems)

    def test_nothing_outside_the_workspace_on_its_folder_or_its_icon_file(self):
        h = self.h
        elsewhere = os.path.join(h.home, "Tarnwick2")
        infos = [h.file("", True), h.file("x", root=elsewhere), h.file("Icon\r"),
                 h.file("Docs", True, root=elsewhere)]
        for info in infos:
            h.agent.states[info.path] = 2
            h.agent.statuses[info.path] = "1 2 0 1"
        self.assertEqual(h.emblems(*infos), [[], [], [], []])
        asked = [line for line in h.agent.requests() if line.startswith(("sync", "item"))]
        self.assertEqual(asked, [], "nothing outside the workspace is asked of the agent")

    def test_a_changed_push_invalidates_that_file_alone(self):
        h = self.h
        docs, a, b = h.file("Docs", True), h.file("Docs/a.txt"), h.file("Docs/b.txt")
        other = h.file("Docs/a.txt", root=os.path.join(h.home, "Other"))
        h.emblems(docs, a, b, other)
        h.agent.push("changed " + other.path, "changed %s/Tarn%%20wick/Docs/a.txt" % h.home,
                     "changed " + a.path)
        run_until(lambda: a.invalidated == 1, "a.txt invalidated")
        self.assertEqual([docs.invalidated, b.invalidated, other.invalidated], [0, 0, 0])
        h.agent.push("changed " + h.workspace + "/Docs/not-shown.txt", "refresh")
        run_until(lambda: b.invalidated == 1, "refresh")
        self.assertEqual([docs.invalidated, a.invalidated, other.invalidated], [1, 2, 0])

    def test_no_emblem_while_the_agent_is_stopped_and_emblems_back_after_it_restarts(self):
        h = self.h
        docs, a = h.file("Docs", True), h.file("Docs/a.txt")
        h.agent.states[a.path] = 2
        self.assertEqual(h.emblems(docs, a), [[NOT_SYNCED], [SYNCED]])

        h.agent.stop()
        # Asked before the main loop has seen the agent go: the request is written to a closed
        # connection, which must not end the process (SIGPIPE) as it would end Nautilus.
        previous = signal.signal(signal.SIGPIPE, signal.SIG_DFL)
        try:
            self.assertEqual(h.emblems(a), [[]])
        finally:
            signal.signal(signal.SIGPIPE, previous)
        run_until(lambda: a.invalidated == 1, "shown emblems asked again")
        self.assertEqual(h.emblems(docs, a), [[], []])

        h.agent.start()
        run_until(lambda: a.invalidated == 2, "asked again once the agent is back")
        self.assertEqual(h.emblems(docs, a), [[NOT_SYNCED], [SYNCED]])
        self.assertEqual(h.agent.requests().count("hello"), 1,
                         "hello is said once, when the extension is loaded")


class HungAgent(WithFakeAgent):
    # The extension's own limit: only it can end these waits.
    timeout = extension.TIMEOUT

    def test_a_hung_agent_leaves_emblem_requests_completed_empty(self):
        h = self.h
        infos = [h.file("Docs", True), h.file("Docs/a.txt"), h.file("Docs/b.txt")]
        h.agent.answering = False
        self.assertEqual(h.emblems(*infos, cancel=[infos[2]]), [[], [], []])
        self.assertNotIn(3, h.completed, "a cancelled request is not completed")


class HelloOnLoad(unittest.TestCase):
    def test_the_loaded_extension_says_hello_once(self):
        h = Harness()
        try:
            run_until(lambda: "hello" in h.agent.requests(), "hello")
            self.assertEqual(h.agent.requests()[:3], ["workspace-path", "subscribe", "hello"])
        finally:
            h.close()


if __name__ == "__main__":
    unittest.main()
