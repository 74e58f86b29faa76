#!/usr/bin/env python3
"""Writes the bash completion of a program from its --help text:
  completion.py PROGRAM OUT
Options complete by name; an option's value completes from its choices ("2|4"),
as a file name when the value names a file ("FILE", "FILE.png", "FILE|PRN"), and
not at all when it is a number or a point. Both "--step 0.5" and "--step=0.5"."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import helptext  # noqa: E402


def ValueRule(value):
    """The completion of one option's value: ("words", [...]), ("files", ext, [extra words]),
    ("none",), or None for a switch."""
    if not value:
        return None
    alternatives = value.split("|")
    files = [a for a in alternatives if a.startswith("FILE")]
    words = [a for a in alternatives if not a.startswith("FILE")]
    if files:
        ext = files[0][len("FILE"):].lstrip(".")
        extra = [w for w in words if re.fullmatch(r"[A-Z0-9]+", w)]
        if "PRN" in extra:
            extra.append("LPT1")
        return ("files", ext, extra)
    if len(alternatives) > 1 and all(re.fullmatch(r"[a-z0-9-]+", a) for a in alternatives):
        return ("words", alternatives)
    return ("none",)


def Quote(word):
    return "'" + word.replace("'", "'\\''") + "'"


def Script(help_):
    prog = help_.program
    func = "_" + re.sub(r"[^A-Za-z0-9_]", "_", prog)
    names = []
    cases = []
    numbers = []  # options whose value is typed: nothing to offer
    for item in help_.options():
        names.extend(item.names())
        rule = ValueRule(item.value())
        if rule is None:
            continue
        pattern = "|".join(item.names())
        if rule[0] == "words":
            body = 'COMPREPLY=($(compgen -W %s -- "$cur"))' % Quote(" ".join(rule[1]))
        elif rule[0] == "files":
            glob = "!*." + rule[1] if rule[1] else ""
            body = "compopt -o filenames 2>/dev/null\n"
            body += '            COMPREPLY=($(compgen -f %s-- "$cur")' % ("-X " + Quote(glob) + " " if glob else "")
            if rule[1]:
                body += ' $(compgen -d -- "$cur")'
            if rule[2]:
                body += ' $(compgen -W %s -- "$cur")' % Quote(" ".join(rule[2]))
            body += ")"
        else:
            numbers.extend(item.names())
            continue
        cases.append("        %s)\n            %s\n            return ;;" % (pattern, body))
    if numbers:
        cases.append("        %s)\n            COMPREPLY=()\n            return ;;" % "|".join(numbers))
    return """# bash completion for %(prog)s; generated from "%(prog)s --help" at build time.
%(func)s() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    # "--step=0.5" reaches here as "--step" "=" "0.5": bash splits the word at "=".
    if [[ $cur == = ]]; then
        cur=""
    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    fi
    case $prev in
%(cases)s
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W %(names)s -- "$cur"))
    fi
}
complete -F %(func)s %(prog)s
""" % {"prog": prog, "func": func, "cases": "\n".join(cases), "names": Quote(" ".join(names))}


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, target = sys.argv[1:]
    text = Script(helptext.Read(program))
    with open(target + ".part", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(target + ".part", target)


if __name__ == "__main__":
    main()
