#!/usr/bin/env python3
"""Cuts the window's small CJK font again: only the glyphs that the window's texts need.

The window's Chinese labels would otherwise make every start open a CJK collection of some 20 MB.
The cut is kept in the source tree (src/ui/fonts/PelliwendCJK-Bold.otf, under the SIL Open Font
License beside it), so building needs neither the CJK font nor fontTools; run this script when the
maker's data or the forms' Chinese texts change, and commit the new file.

The subset is cut from Noto Sans CJK SC Bold and renamed, so that it never stands in for the
installed font itself. Its characters are all printable ASCII (the labels in the CJK face also
show the telephone number and a web address) and every non-ASCII character of the text files,
which hold the maker's data and the forms.

Needs python3-fonttools and fonts-noto-cjk (`scripts/setup font`).

Usage: make_cjk_subset.py [--font FILE [--index N]] [--output FILE.otf] [TEXTFILE...]
Without arguments it reads the maker's data and the forms and writes the file in the source tree.
"""

import argparse
import pathlib
import subprocess
import sys

from fontTools import subset

ROOT = pathlib.Path(__file__).resolve().parents[2]
UI = ROOT / "src" / "ui"
DEFAULT_TEXTS = [UI / "MakerData.h", UI / "UMainForm.ui", UI / "UMsg.ui"]
DEFAULT_OUTPUT = UI / "fonts" / "PelliwendCJK-Bold.otf"
FAMILY = "Pelliwend CJK"
SOURCE_FAMILY = "Noto Sans CJK SC"


def find_source_face():
    """The installed Noto Sans CJK SC Bold as (file, index in its collection)."""
    try:
        match = subprocess.run(
            ["fc-match", "-f", "%{file}|%{index}|%{family[0]}", f"{SOURCE_FAMILY}:bold"],
            check=True, capture_output=True, text=True).stdout.split("|")
    except (OSError, subprocess.CalledProcessError) as error:
        sys.exit(f"make_cjk_subset: cannot ask fontconfig for {SOURCE_FAMILY}: {error}")
    # fc-match always answers with some font; only a face of the asked family will do.
    if len(match) != 3 or match[2] != SOURCE_FAMILY:
        sys.exit(f"make_cjk_subset: {SOURCE_FAMILY} Bold is not installed (fonts-noto-cjk)")
    return match[0], int(match[1])


def characters_of(paths):
    chars = {chr(c) for c in range(0x20, 0x7F)}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            chars.update(c for c in f.read() if ord(c) > 0x7F and c.isprintable())
    return "".join(sorted(chars))


def rename(font, family):
    weight = "Bold" if font["OS/2"].usWeightClass >= 600 else "Regular"
    postscript = family.replace(" ", "") + "-" + weight
    # The copyright and licence records stay: they travel with the font inside the program.
    for record in font["name"].names:
        if record.nameID in (1, 16):
            record.string = family
        elif record.nameID in (2, 17):
            record.string = weight
        elif record.nameID in (3, 4):
            record.string = f"{family} {weight}"
        elif record.nameID == 6:
            record.string = postscript
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [postscript]
        top = cff.topDictIndex[0]
        for key, value in (("FamilyName", family), ("FullName", f"{family} {weight}")):
            if hasattr(top, key):
                setattr(top, key, value)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--font", help="the CJK font or collection to cut from "
                        f"(default: the installed {SOURCE_FAMILY} Bold)")
    parser.add_argument("--index", type=int, default=0, help="the face's index in a collection")
    parser.add_argument("--output", default=str(DEFAULT_OUTPUT), help="the font file to write")
    parser.add_argument("texts", nargs="*", default=[str(p) for p in DEFAULT_TEXTS],
                        help="files whose characters the subset must hold")
    args = parser.parse_args()
    font_file, index = (args.font, args.index) if args.font else find_source_face()

    options = subset.Options()
    options.font_number = index
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    font = subset.load_font(font_file, options)
    # The source's own date stays, so that cutting again from the same font gives the same file.
    font.recalcTimestamp = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=characters_of(args.texts))
    subsetter.subset(font)
    rename(font, FAMILY)
    font.save(args.output)
    print(f"{args.output}: cut from {font_file} (face {index})")


if __name__ == "__main__":
    main()
