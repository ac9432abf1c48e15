"""The "Tarnwick" submenu and the folder background item, built from the agent's answers
with Nautilus's own menu items."""

import os
import unittest

import tarnwick_nautilus as extension
from agent_fakes import WithFakeAgent, run_until


def entries(items):
    """(label, sensitive) of each item, with a submenu's entries after its own."""
    shown = []
    for item in items:
        shown.append((item.props.label, item.props.sensitive))
        if item.props.menu is not None:
            shown.append(entries(item.props.menu.get_items()))
    return shown


def find(items, label):
    for item in items:
        if item.props.label == label:
            return item
        if item.props.menu is not None:
            found = find(item.props.menu.get_items(), label)
            if found is not None:
                return found
    return None


REACHABLE = [("Tarnwick", True), [("Start Tarnwick", False), ("Share", None),
                                   ("Show Workspace", True), ("Sync Now", True),
                                   ("Pause Sync", True), ("Tarnwick Website", True)]]


def reachable_with_share(enabled):
    menu = [REACHABLE[0], list(REACHABLE[1])]
    menu[1][1] = ("Share", enabled)
    return menu


class Menus(WithFakeAgent):
    def share_requests(self):
        return [line for line in self.h.agent.requests() if line.startswith("share ")]

    def test_share_is_offered_for_one_folder_that_can_be_shared_or_managed(self):
        h = self.h
        elsewhere = os.path.join(h.home, "Tarnwick2")
        folders = {name: h.file(name, True) for name in ("Plain", "Top", "Inner", "Holder")}
        folders["Outside"] = h.file("Outside", True, root=elsewhere)
        text = h.file("a.txt")
        for name, status in (("Plain", "1 0 0 3"), ("Top", "1 2 0 1"), ("Inner", "1 3 1 0"),
                             ("Holder", "1 0 0 2"), ("Outside", "1 0 0 3")):
            h.agent.statuses[folders[name].path] = status
        h.agent.statuses[text.path] = "1 0 0 3"
        rows = [
            # selection, Share enabled, request on Share
            ([folders["Plain"]], True, "share %s 0" % folders["Plain"].path),
            ([folders["Top"]], True, "share %s 1" % folders["Top"].path),
            ([folders["Inner"]], False, None),
            ([folders["Holder"]], False, None),
            ([text], False, None),
            ([folders["Plain"], folders["Top"]], False, None),
            ([folders["Outside"]], False, None),
            ([], False, None),
        ]
        for selection, enabled, request in rows:
            with self.subTest(selection=[info.path for info in selection]):
                before = len(self.share_requests())
                items = h.object.get_file_items(selection)
                self.assertEqual(entries(items), reachable_with_share(enabled))
                if request:
                    find(items, "Share").activate()
                    self.assertEqual(self.share_requests()[before:], [request])

    def test_commands_reach_the_agent_and_the_pause_item_is_titled_by_it(self):
        h = self.h
        h.agent.paused = True
        items = h.object.get_file_items([h.file("a.txt")])
        self.assertIn(("Resume Sync", True), entries(items)[1])
        for label in ("Show Workspace", "Sync Now", "Resume Sync", "Tarnwick Website"):
            find(items, label).activate()
        self.assertEqual(h.agent.requests()[-4:],
                         ["show-workspace", "sync-now", "toggle-pause", "open-home"])

    def test_the_background_menu_shares_the_folder_shown(self):
        h = self.h
        docs = h.file("Docs", True)
        h.agent.statuses[docs.path] = "1 2 0 1"
        items = h.object.get_background_items(docs)
        self.assertEqual(entries(items), [("Share with Tarnwick", True)])
        items[0].activate()
        self.assertEqual(self.share_requests(), ["share %s 1" % docs.path])
        self.assertEqual(entries(h.object.get_background_items(h.file("", True))),
                         [("Share with Tarnwick", False)])

    def test_without_an_agent_only_start_is_enabled_and_starts_the_program(self):
        h = self.h
        docs = h.file("Docs", True)
        h.agent.statuses[docs.path] = "1 0 0 3"
        self.assertEqual(entries(h.object.get_file_items([docs])), reachable_with_share(True))
        h.agent.stop()
        h.agent.start()
        self.assertEqual(entries(h.object.get_file_items([docs])), reachable_with_share(True),
                         "an agent started since the last menu answers the next one")
        h.agent.stop()
        # The folder shown is the workspace folder: nothing to ask but whether an agent runs.
        background = h.object.get_background_items(h.file("", True))
        self.assertEqual(entries(background), [("Start Tarnwick", True)])
        background[0].activate()
        items = h.object.get_file_items([docs])
        self.assertEqual(entries(items),
                         [("Tarnwick", True), [("Start Tarnwick", True), ("Share", False)]])
        find(items, "Start Tarnwick").activate()
        self.assertEqual(h.spawned, [["tarnwick"], ["tarnwick"]])


class HungAgent(WithFakeAgent):
    # The extension's own limit: only it can end these waits.
    timeout = extension.TIMEOUT

    def test_an_agent_that_stops_answering_counts_as_not_running(self):
        h = self.h
        docs = h.file("Docs", True)
        h.agent.statuses[docs.path] = "1 0 0 3"
        h.agent.answering = False
        self.assertEqual(entries(h.object.get_file_items([docs])),
                         [("Tarnwick", True), [("Start Tarnwick", True), ("Share", False)]])
        self.assertEqual(entries(h.object.get_background_items(docs)),
                         [("Start Tarnwick", True)])


if __name__ == "__main__":
    unittest.main()
