"""The workspace rule and the request and answer lines of the extension."""

import unittest

import tarnwick_nautilus as extension

ROOT = "/home/ann/Tarnwick"


class WorkspaceRule(unittest.TestCase):
    def test_inside_means_below_the_folder_after_normalisation(self):
        rows = [
            # path, relative path (None: outside), strictly inside
            (ROOT, "", False),
            (ROOT + "/", "", False),
            (ROOT + "/x", "x", True),
            (ROOT + "2/x", None, False),
            ("/home/ann/tarnwick/x", None, False),
            ("/HOME/ANN/TARNWICK/x", None, False),
            ("/a/.." + ROOT + "/x", "x", True),
            (ROOT + "//Docs/./a.txt", "Docs/a.txt", True),
            ("//home/ann/Tarnwick/x", "x", True),
            (ROOT + "/Docs/..", "", False),
            (ROOT + "/..", None, False),
            ("/other" + ROOT + "/x", None, False),
            ("Tarnwick/x", None, False),
            ("", None, False),
        ]
        for path, relative, inside in rows:
            with self.subTest(path=path):
                self.assertEqual(extension.workspace_local_path(ROOT, path), relative)
                self.assertEqual(extension.path_in_workspace_folder(ROOT, path), inside)

    def test_a_workspace_given_unnormalised_is_compared_in_its_normal_form(self):
        self.assertEqual(extension.workspace_local_path(ROOT + "/", ROOT + "/x"), "x")
        self.assertEqual(extension.workspace_local_path("/home/ann/./Tarnwick", ROOT + "/x"), "x")


class Lines(unittest.TestCase):
    def test_arguments_are_percent_encoded_but_slashes(self):
        self.assertEqual(extension.encode_line("item-status", "/h/a b/é~-_.%"),
                         b"item-status /h/a%20b/%C3%A9~-_.%25\n")
        self.assertEqual(extension.encode_line("share", "/h/x\ny", "1"),
                         b"share /h/x%0Ay 1\n")

    def test_answers_decode_or_count_as_none(self):
        rows = [
            (b"ok", []),
            (b"ok 1 2 0 3", ["1", "2", "0", "3"]),
            (b"ok /h/a%20b/%C3%A9", ["/h/a b/é"]),
            (b"error unknown-verb", None),
            (b"", None),
            (b"okay 1", None),
            (b"ok %zz", None),
            (b"ok a b", ["a", "b"]),
            (b"ok a  b", None),
            (b"ok \xc3\xa9", None),
            (b"ok %FF", None),
            (b"ok a%00b", None),
        ]
        for line, values in rows:
            with self.subTest(line=line):
                self.assertEqual(extension.decode_answer(line), values)

    def test_numbers_must_be_exactly_as_many_integers(self):
        rows = [
            (["1", "2", "0", "3"], 4, [1, 2, 0, 3]),
            (["1", "2", "0"], 4, None),
            (["1", "x", "0", "3"], 4, None),
            (["2"], 1, [2]),
            ([""], 1, None),
            (None, 1, None),
        ]
        for values, count, numbers in rows:
            with self.subTest(values=values):
                self.assertEqual(extension.parse_ints(values, count), numbers)


if __name__ == "__main__":
    unittest.main()
