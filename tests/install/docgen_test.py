#!/usr/bin/env python3
"""The manual pages and the shell completion made from the programs' --help:
  docgen_test.py MAN_DIR COMPLETION_FILE PROGRAM...
Each page, as `man -l` shows it, names exactly the options its program's --help
names; the completion offers every option and the choices of a value."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

OPTION = re.compile(r"(?<![\w/-])(--?[a-z][a-z0-9-]*|/[A-Za-z][A-Za-z0-9]*[+-]?)")


def Options(text):
    """The option and switch names a text mentions at the start of its lines."""
    names = set()
    for line in text.splitlines():
        m = re.match(r"^\s*((?:(?:--?|/)[A-Za-z][\w-]*[+-]?(?:,\s*)?)+)", line)
        if m:
            names.update(OPTION.findall(m.group(1)))
    return names


class Pages(unittest.TestCase):
    def test_each_page_shows_the_options_of_the_help(self):
        for program in PROGRAMS:
            name = os.path.basename(program)
            with self.subTest(program=name):
                env = dict(os.environ, OPTIGRAD_HOST="headless")
                help_ = subprocess.run([program, "--help"], capture_output=True, env=env, check=True)
                shown = subprocess.run(["man", "-l", os.path.join(MAN_DIR, name + ".1.gz")],
                                       capture_output=True, env=dict(env, MANWIDTH="120", MAN_KEEP_FORMATTING=""),
                                       check=True)
                expected = Options(help_.stdout.decode("utf-8"))
                self.assertTrue(expected, "no option found in the help")
                self.assertEqual(expected, Options(shown.stdout.decode("utf-8")))
                self.assertIn("ИМЯ", shown.stdout.decode("utf-8"))


class Completion(unittest.TestCase):
    def complete(self, *words):
        script = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($#-1)); COMPREPLY=(); '
                  '_gradtable; printf "%s\\n" "${COMPREPLY[@]}"')
        out = subprocess.run(["bash", "-c", script, "bash", COMPLETION, "gradtable", *words],
                             capture_output=True, check=True, cwd=self.dir)
        return sorted(w for w in out.stdout.decode().split("\n") if w)

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        for f in ("map.png", "notes.txt"):
            open(os.path.join(self.dir, f), "w").close()

    def tearDown(self):
        self.tmp.cleanup()

    def test_words_and_values(self):
        cases = [
            (("--lay",), ["--layout"]),
            (("--layout", ""), ["2", "4"]),
            (("--format", "=", ""), ["csv", "json", "table"]),  # --format=
            (("--format", "=", "j"), ["json"]),
            (("--small-step", "c"), ["continue"]),
            (("--plot", ""), ["map.png"]),
            (("--output", "n"), ["notes.txt"]),
            (("--output", "P"), ["PRN"]),
            (("--step", ""), []),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(expected, self.complete(*words))

    def test_every_option_of_the_help_is_offered(self):
        gradtable = [p for p in PROGRAMS if os.path.basename(p) == "gradtable"][0]
        help_ = subprocess.run([gradtable, "--help"], capture_output=True, check=True)
        offered = set(self.complete("-"))
        self.assertEqual(Options(help_.stdout.decode("utf-8")), offered)


if __name__ == "__main__":
    MAN_DIR, COMPLETION = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    PROGRAMS = [os.path.abspath(p) for p in sys.argv[3:]]
    unittest.main(argv=[sys.argv[0]])
