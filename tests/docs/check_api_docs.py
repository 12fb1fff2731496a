#!/usr/bin/env python3
"""Every function a deliverable exports (its .def file is the export list) is declared in the
deliverable's public header with a documentation comment of its own, and that comment together
with the header's introduction explains every argument by name. The introduction (a \\file
comment) states the rules that hold for all functions of the header: results, blocking and
threads.

Usage: check_api_docs.py SOURCE_DIR [DEF=HEADER ...] (paths relative to SOURCE_DIR; without
pairs, the deliverables below). Prints each gap and exits 1 when there is one."""
import re
import sys
from pathlib import Path

# Deliverable (.def file, relative to the source tree) -> public header.
DELIVERABLES = {
    "canopen/serial/Marlow.def": "include/Marlow.h",
    "canopen/pci/PellamU.def": "include/PellamU.h",
    "canopen/slot/QuorraW_API.def": "include/QuorraW_API.h",
    "devicenet/slot/Dorvan_XPe.def": "include/Dorvan.h",
    "devicenet/slot/Dorvan_CE.def": "include/Dorvan.h",
    "devicenet/usb/Tessel.def": "include/Tessel.h",
    "powermeter/SableW_PM.def": "include/SableW_PM.h",
    "hmidriver/Calder.def": "include/Calder.h",
    "platform/uart_library/UART.def": "platform/uart.h",
}
# Paragraphs the introduction must have (a line starting with the word).
INTRODUCTION_RULES = ("Results", "Blocking", "Thread")

DECLARATION = re.compile(
    r"FIELDBUS_API\s+[\w\s\*]+?FIELDBUS_CALL\s+(\w+)\s*\(([^)]*)\)\s*FIELDBUS_NOEXCEPT\s*;")
COMMENT_BEFORE = re.compile(r"(/\*(?:[^*]|\*(?!/))*\*/)\s*$")


def exports(def_file):
    names = []
    for line in def_file.read_text().splitlines():
        line = line.strip()
        if not line or line.startswith((";", "LIBRARY", "EXPORTS")):
            continue
        names.append(line.split()[0])
    return names


def argument_names(arguments):
    names = []
    for argument in arguments.split(","):
        argument = argument.strip()
        if argument and argument != "void":
            names.append(re.findall(r"\w+", argument)[-1])
    return names


def words(text):
    return set(re.findall(r"\w+", text))


def check_header(header):
    """{function: [gaps]} of one header, and the gaps of its introduction."""
    text = header.read_text()
    problems = []
    intro = re.match(r"\s*(/\*(?:[^*]|\*(?!/))*\*/)", text)
    intro_text = intro.group(1) if intro else ""
    if not intro_text.startswith("/**") or "\\file" not in intro_text:
        problems.append("%s: the introduction is not a documentation comment (/** \\file)" %
                        header.name)
    for rule in INTRODUCTION_RULES:
        if not re.search(r"^[\s*]*%s" % rule, intro_text, re.M):
            problems.append("%s: the introduction has no '%s' paragraph" % (header.name, rule))
    functions = {}
    for match in DECLARATION.finditer(text):
        name, arguments = match.group(1), match.group(2)
        before = COMMENT_BEFORE.search(text, 0, match.start())
        comment = before.group(1) if before and before.group(1) != intro_text else None
        gaps = []
        if comment is None or not comment.startswith("/**"):
            gaps.append("no documentation comment")
        else:
            known = words(comment) | words(intro_text)
            missing = [a for a in argument_names(arguments) if a not in known]
            if missing:
                gaps.append("arguments not explained: " + ", ".join(missing))
        functions[name] = gaps
    return functions, problems


def main(source, deliverables):
    problems = []
    checked = {}
    for def_path, header_path in deliverables.items():
        header = source / header_path
        if header not in checked:
            checked[header] = check_header(header)
            problems += checked[header][1]
        functions = checked[header][0]
        for name in exports(source / def_path):
            if name not in functions:
                problems.append("%s: %s is not declared in %s" % (def_path, name, header_path))
            for gap in functions.get(name, []):
                problems.append("%s: %s: %s" % (header_path, name, gap))
    for problem in dict.fromkeys(problems):
        print(problem)
    count = sum(len(exports(source / d)) for d in deliverables)
    print("%d exported functions checked, %d gaps" % (count, len(dict.fromkeys(problems))))
    return 1 if problems else 0


if __name__ == "__main__":
    pairs = dict(a.split("=", 1) for a in sys.argv[2:])
    sys.exit(main(Path(sys.argv[1] if len(sys.argv) > 1 else "."), pairs or DELIVERABLES))
