# SPDX-License-Identifier: LGPL-3.0-or-later
"""Tests of the Python binding python/vorlix.py against a built libvorlix.

The module is found on PYTHONPATH and loads the library it finds (the
scripts set VORLIX_LIBRARY to the build's, or use the installed module);
VORLIX_PROGRAM, when set, is the vorlix program whose archives the binding's
must equal byte for byte, and VORLIX_EXPECTED_LIBRARY the library file the
module must have loaded.
"""

import os
import subprocess
import tempfile
import unittest

import vorlix
from vorlix import Result, VorlixError

TEXT = b"".join(b"line %d of a small text, with some words repeated\n" % i for i in range(400))
BINARY = bytes((i * 7919) % 251 for i in range(20000))


class Binding(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.tmp = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, *parts):
        return os.path.join(self.tmp, *parts)

    def write(self, name, data):
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def good_archive(self, level=1):
        path = self.path("good.vorlix")
        vorlix.compress(path, [("a", TEXT[:3000]), ("b", BINARY[:3000])], level=level)
        return path

    def test_the_expected_library_is_loaded(self):
        expected = os.environ.get("VORLIX_EXPECTED_LIBRARY")
        if not expected:
            self.skipTest("VORLIX_EXPECTED_LIBRARY is not set")
        self.assertEqual(os.path.realpath(vorlix.library_path), os.path.realpath(expected))
        program = os.environ.get("VORLIX_PROGRAM")
        if program:
            printed = subprocess.run([program, "--version"], check=True, capture_output=True, text=True).stdout
            self.assertEqual(printed.split(), ["vorlix", vorlix.version()])

    def test_bytes_round_trip_through_every_call(self):
        inputs = [("notes/a.txt", TEXT), ("empty", b""), ("deep/er/b.bin", bytearray(BINARY))]
        archive = self.path("bytes.vorlix")
        size = vorlix.compress(archive, inputs, level=1)
        self.assertEqual(size, os.path.getsize(archive))
        self.assertLess(size, len(TEXT) + len(BINARY))

        entries, level = vorlix.list_entries(archive)
        self.assertEqual(level, 1)
        self.assertEqual(entries, [(name, len(data)) for name, data in inputs])
        self.assertEqual(vorlix.read_entries(archive), [(name, bytes(data)) for name, data in inputs])

        out = self.path("out", "new")
        written = vorlix.extract(archive, out)
        self.assertEqual(written, [os.path.join(out, *name.split("/")) for name, _ in inputs])
        for (name, data), path in zip(inputs, written):
            self.assertEqual(self.read(path), bytes(data), name)

    def test_files_give_the_programs_archive(self):
        program = os.environ.get("VORLIX_PROGRAM")
        if not program:
            self.skipTest("VORLIX_PROGRAM is not set")
        a = self.write("in/a.txt", TEXT)
        b = self.write("in/b.bin", BINARY)
        for level in (0, 2):
            with self.subTest(level=level):
                ours = self.path("ours%d.vorlix" % level)
                vorlix.compress(ours, [a, b], level=level)
                subprocess.run([program, "-%d" % level, "../theirs%d" % level, "a.txt", "b.bin"],
                               cwd=self.path("in"), check=True, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
                self.assertEqual(self.read(ours), self.read(self.path("theirs%d.vorlix" % level)))

    def test_name_and_path_pairs_and_mixed_inputs(self):
        a = self.write("in/a.txt", TEXT)
        archive = self.path("mixed.vorlix")
        vorlix.compress(archive, [("docs/a.txt", a), a, ("raw", BINARY)], level=0)
        self.assertEqual(vorlix.list_entries(archive), ([("docs/a.txt", len(TEXT)), ("a.txt", len(TEXT)),
                                                         ("raw", len(BINARY))], 0))
        self.assertEqual([data for _, data in vorlix.read_entries(archive)], [TEXT, TEXT, BINARY])

    def test_damaged_archives_raise_their_result_and_place(self):
        good = self.read(self.good_archive())
        header = b"vorlix -1\r\n3000\ta\r\n3000\tb\r\n\x1a"
        self.assertTrue(good.startswith(header))
        cases = [
            ("not an archive", b"hello\r\n", Result.NOT_ARCHIVE, "not a vorlix archive", -1, -1, None),
            ("header cut short", good[:len(header) - 3], Result.HEADER_TRUNCATED,
             "archive truncated in its header", -1, -1, None),
            ("size with a letter", b"vorlix -1\r\n12x\ta\r\n\x1a", Result.HEADER_CORRUPTED,
             "header corrupted", -1, 13, None),
            # Damage shown in b may have begun in a, the entry with bytes before it.
            ("coded stream cut", good[:-40], Result.DAMAGED, "archive truncated or damaged", 0, -1, "a"),
            ("bytes left over", good + b"x" * 50, Result.DAMAGED, "archive truncated or damaged", 1, -1, "b"),
        ]
        for what, data, code, text, entry, offset, name in cases:
            with self.subTest(what):
                path = self.write("case.vorlix", data)
                with self.assertRaises(VorlixError) as raised:
                    vorlix.read_entries(path)
                e = raised.exception
                self.assertEqual((e.code, e.text, e.entry, e.offset, e.name), (code, text, entry, offset, name))
                self.assertIn(text, str(e))

    def test_extraction_of_a_damaged_archive_keeps_no_entry_the_damage_may_have_reached(self):
        good = self.read(self.good_archive())
        path = self.write("cut.vorlix", good[:-40])
        out = self.path("out")
        with self.assertRaises(VorlixError) as raised:
            vorlix.extract(path, out)
        self.assertEqual((raised.exception.code, raised.exception.entry), (Result.DAMAGED, 0))
        self.assertFalse(os.path.exists(os.path.join(out, "a")))
        self.assertFalse(os.path.exists(os.path.join(out, "b")))

    def test_refused_inputs_leave_no_archive(self):
        archive = self.path("refused.vorlix")
        cases = [
            ("level 10", [("a", b"x")], 10, Result.INVALID_ARGUMENT, -1),
            ("name with ..", [("a", b"x"), ("up/../../b", b"y")], 1, Result.INVALID_ARGUMENT, 1),
            ("absolute name", [("/etc/b", b"y")], 1, Result.INVALID_ARGUMENT, 0),
        ]
        for what, inputs, level, code, entry in cases:
            with self.subTest(what):
                with self.assertRaises(VorlixError) as raised:
                    vorlix.compress(archive, inputs, level=level)
                self.assertEqual((raised.exception.code, raised.exception.entry), (code, entry))
                self.assertFalse(os.path.exists(archive))
        with self.assertRaises(FileNotFoundError):
            vorlix.compress(archive, [("a", b"x"), self.path("missing")], level=1)
        self.assertFalse(os.path.exists(archive))

    def test_extraction_refuses_names_that_leave_the_directory(self):
        # The writer refuses such names, so the archive's header is edited.
        outside = self.path("outside")
        os.mkdir(outside)
        cases = [("aa/evil", b"../evil"), ("link/evil", b"link/evil")]
        for stored, edited in cases:
            with self.subTest(edited.decode()):
                archive = self.path("plain.vorlix")
                vorlix.compress(archive, [("fine", b"ok"), (stored, b"abc")], level=0)
                data = self.read(archive).replace(stored.encode(), edited)
                self.write("plain.vorlix", data)
                out = self.path("out-" + stored.replace("/", "-"))
                os.mkdir(out)
                os.symlink(outside, os.path.join(out, "link"))
                with self.assertRaises(VorlixError) as raised:
                    vorlix.extract(archive, out)
                self.assertEqual((raised.exception.code, raised.exception.entry), (Result.INVALID_ARGUMENT, 1))
                self.assertEqual(sorted(os.listdir(out)), ["link"])
                self.assertEqual(os.listdir(outside), [])
                self.assertFalse(os.path.exists(self.path("evil")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
