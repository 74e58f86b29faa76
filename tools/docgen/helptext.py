"""Reads a program's --help text into its parts, for the manual page and the shell
completion made from it at build time, so that neither can drift from the program.

The text is the one every program of optigrad prints:
  line 1                 "Использование: NAME ARGS"
  paragraphs             the description
  "Heading:" + items     a list, each item "  NAMES [VALUE]   text", continued by
                         lines indented further (options, environment variables)
  "Heading: text"        a paragraph with a heading of its own (exit status …)
"""

import re
import subprocess

ITEM = re.compile(r"^  (\S.*?)(?:\s{2,}(\S.*))?$")
HEADED_PARAGRAPH = re.compile(r"^([А-ЯЁA-Z][^\s:]*(?: [^\s:]+){0,2}):\s+(\S.*)$")


class Item:
    def __init__(self, head, text):
        self.head = head  # "--layout 2|4" or "-h, --help" or "OPTIGRAD_HOST=headless"
        self.text = [text] if text else []

    def names(self):
        """The option names of the item: ["-h", "--help"], ["/SaveBack+", "/SaveBack-"]."""
        return [w.rstrip(",") for w in self.head.split() if w[:1] in ("-", "/")]

    def value(self):
        """The value's name after the option names ("2|4", "FILE.png"), or ""."""
        words = [w for w in self.head.split() if w[:1] not in ("-", "/")]
        return words[0] if words else ""


class Section:
    def __init__(self, heading):
        self.heading = heading
        self.items = []  # for a list
        self.text = []  # for a paragraph


class HelpText:
    def __init__(self, text):
        lines = text.replace("\r", "").split("\n")
        first = lines[0]
        if ":" not in first:
            raise ValueError("the first line names no usage: " + first)
        self.usage = first.split(":", 1)[1].strip()
        self.program = self.usage.split()[0]
        self.description = []  # paragraphs, each a list of lines
        self.sections = []
        self._read(lines[1:])

    def _read(self, lines):
        paragraph = []
        current = None  # the list section being read

        def flush():
            nonlocal paragraph
            if paragraph:
                self._paragraph(paragraph)
            paragraph = []

        for line in lines:
            if not line.strip():
                flush()
                current = None
                continue
            if current is not None and line.startswith("  "):
                m = ITEM.match("  " + line.strip())
                if line.startswith("   ") and current.items and not line.strip().startswith("-"):
                    current.items[-1].text.append(line.strip())
                elif m:
                    current.items.append(Item(m.group(1), m.group(2)))
                continue
            if line.endswith(":") and not line.startswith(" "):
                flush()
                current = Section(line[:-1])
                self.sections.append(current)
                continue
            if current is None and not paragraph and line.lstrip().startswith("-"):
                # Options listed without a heading of their own.
                current = Section("Ключи")
                self.sections.append(current)
                m = ITEM.match("  " + line.strip())
                current.items.append(Item(m.group(1), m.group(2)))
                continue
            current = None
            if paragraph and HEADED_PARAGRAPH.match(line):
                flush()  # "Код возврата: …" starts a section even without a blank line
            paragraph.append(line.strip())
        flush()

    def _paragraph(self, lines):
        m = HEADED_PARAGRAPH.match(lines[0])
        if m and self.sections:
            s = Section(m.group(1))
            s.text = [m.group(2)] + lines[1:]
            self.sections.append(s)
        elif self.sections:
            # A paragraph after the lists belongs to the last heading's section.
            last = self.sections[-1]
            last.text.extend([""] + lines if last.text or last.items else lines)
        else:
            self.description.append(lines)

    def options(self):
        return [item for s in self.sections for item in s.items if item.names()]


def Read(program):
    out = subprocess.run([program, "--help"], capture_output=True, check=True)
    return HelpText(out.stdout.decode("utf-8"))


def Version(program):
    out = subprocess.run([program, "--version"], capture_output=True, check=True)
    return out.stdout.decode("utf-8").strip()
