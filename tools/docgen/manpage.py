#!/usr/bin/env python3
"""Writes a program's manual page (roff, UTF-8, Russian) from its --help text:
  manpage.py PROGRAM NAME-LINE SEE-ALSO OUT.1
NAME-LINE is the short line of the ИМЯ section; SEE-ALSO a comma-separated list
("gradtable(1),optigrad(1)"); the date is the source's (SOURCE_DATE_EPOCH) so that
a build is reproducible."""

import datetime
import gzip
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import helptext  # noqa: E402


def Escape(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    if text[:1] in (".", "'"):
        text = "\\&" + text
    return text


def ItemHead(item):
    """The item's names in bold and its value in italics, as manual pages set them."""
    if not item.names():  # an environment variable and its value
        return "\\fB" + Escape(item.head) + "\\fR"
    out = []
    for word in item.head.split():
        if word[:1] in ("-", "/"):
            out.append("\\fB" + Escape(word) + "\\fR")
        else:
            out.append("\\fI" + Escape(word) + "\\fR")
    return " ".join(out)


def Paragraphs(lines):
    out = []
    for line in lines:
        out.append(".PP" if not line else Escape(line))
    return out


def Page(help_, version, name_line, see_also, date):
    prog = help_.program
    title = prog.upper()
    out = [
        '.\\" Generated from "%s --help" at build time; edit the program\'s help, not this file.' % prog,
        '.TH %s 1 "%s" "%s" "Команды пользователя"' % (title, date, Escape(version)),
        ".nh",  # option names and file names are never broken at a hyphen
        ".SH ИМЯ",
        "%s \\- %s" % (Escape(prog), Escape(name_line)),
        ".SH ОБЗОР",
        "\\fB%s\\fR %s" % (Escape(prog), Escape(help_.usage[len(prog):].strip())),
        ".SH ОПИСАНИЕ",
    ]
    for i, paragraph in enumerate(help_.description):
        if i:
            out.append(".PP")
        out.extend(Escape(line) for line in paragraph)
    for section in help_.sections:
        out.append(".SH " + Escape(section.heading.upper()))
        for item in section.items:
            out.append(".TP")
            out.append(ItemHead(item))
            out.extend(Escape(line) for line in item.text)
        if section.text:
            if section.items:
                out.append(".PP")
            out.extend(Paragraphs(section.text))
    if see_also:
        out.append(".SH СМ. ТАКЖЕ")
        refs = []
        for ref in see_also:
            page, _, number = ref.partition("(")
            refs.append("\\fB%s\\fR(%s" % (Escape(page), number))
        out.append(",\n".join(refs))
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    program, name_line, see_also, target = sys.argv[1:]
    help_ = helptext.Read(program)
    version = helptext.Version(program)
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0")) or None
    when = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc) if epoch else datetime.datetime.now(datetime.timezone.utc)
    page = Page(help_, version, name_line, [r for r in see_also.split(",") if r], when.strftime("%Y-%m-%d"))
    data = page.encode("utf-8")
    if target.endswith(".gz"):
        # As Debian installs them: best compression, no name or time stamp inside.
        data = gzip.compress(data, compresslevel=9, mtime=0)
    with open(target + ".part", "wb") as f:
        f.write(data)
    os.replace(target + ".part", target)


if __name__ == "__main__":
    main()
