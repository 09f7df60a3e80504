"""Inputs of hostile.py aimed at rich-text runs and phonetic readings: runs by the million in a
shared string, an inline string and a comment, phonetic text by the gigabyte, a text exactly at
the bound of 268,435,455 units, and inline strings and comments past it.

hostile.py sets `h` to itself before any input is made (the writers of zip packages live there).
"""
import os

h = None  # the hostile module

CT_SST = "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"
CT_COMMENTS = "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml"
BOUND = (1 << 28) - 1  # the most units a text of the model holds
LONG = 16000000  # the longest run text a token of the tokenizer (16 MiB) takes whole, about
RUN = b"<r><rPr><b/></rPr><t>a</t></r>"  # a run of one character with properties
# Two runs of one character, the first with properties and the second without, so that no run
# continues the one before.
RUN_PAIR = b"<r><rPr><b/></rPr><t>a</t></r><r><t>b</t></r>"


def sst_book(path, items, cells):
    """A package whose shared-strings part is made from the byte pieces `items` yields (the
    <si> elements), and whose one sheet holds `cells` (row XML)."""
    def part():
        yield f'<sst xmlns="{h.NS_MAIN}">'.encode()
        yield from items
        yield b"</sst>"
    h.workbook(path, [h.sheet(cells)], wb_rels=[("sharedStrings", "sst.xml")],
               extra_types=[f'<Override PartName="/xl/sst.xml" ContentType="{CT_SST}"/>'],
               extra_parts=[("xl/sst.xml", part())])


def comment_book(path, text_pieces):
    """A package whose sheet holds the keyword in A1 and whose comment on A1 has the rich text
    `text_pieces` yields (the content of its text element)."""
    def part():
        yield (f'<comments xmlns="{h.NS_MAIN}"><authors><author>a</author></authors><commentList>'
               '<comment ref="A1" authorId="0"><text>').encode()
        yield from text_pieces
        yield b"</text></comment></commentList></comments>"
    h.workbook(path, [h.sheet(h.key_row())], sheet_rels={0: [("rId1", "comments", "../comments1.xml")]},
               extra_types=[f'<Override PartName="/xl/comments1.xml" ContentType="{CT_COMMENTS}"/>'],
               extra_parts=[("xl/comments1.xml", part())])


def inline_book(path, run_pieces):
    """A package whose sheet holds the keyword in A1 and in B1 the inline string of runs that
    `run_pieces` yields."""
    head = (f'<worksheet xmlns="{h.NS_MAIN}"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>{h.KEY}</t>'
            '</is></c><c r="B1" t="inlineStr"><is>').encode()

    def part():
        yield head
        yield from run_pieces
        yield b"</is></c></row></sheetData></worksheet>"
    h.workbook(path, [part()])


def many(unit, count):
    """`unit` `count` times, 1 MB at a time."""
    per = max(1, (1 << 20) // len(unit))
    for _ in range(count // per):
        yield unit * per
    yield unit * (count % per)


def long_runs(lengths, tail=b""):
    """Runs with properties of 'a' repeated, one per length; `tail` ends the last run's text."""
    for i, n in enumerate(lengths):
        yield b"<r><rPr><b/></rPr><t>"
        yield b"a" * (n - (len(tail) if i == len(lengths) - 1 else 0))
        yield (tail if i == len(lengths) - 1 else b"") + b"</t></r>"


def make_tiny_runs_packed(out, scale):
    """One shared string whose first run of 4,200,000 characters takes it past the length from
    which its runs are held deflated, then 1,000,000 (n) or 4,000,000 (4n) runs of one character
    with properties; the keyword in the item after it."""
    items = [b"<si><r><t>" + b"f" * 4200000 + b"</t></r>", *many(RUN, 1000000 * scale), b"</si>",
             f"<si><t>{h.KEY}</t></si>".encode()]
    sst_book(os.path.join(out, "tiny_runs_packed.xlsx"), items,
             '<row r="1"><c r="A1" t="s"><v>1</v></c><c r="B1" t="s"><v>0</v></c></row>')


def make_million_runs(out, scale):
    """1,000,000 (n) or 4,000,000 (4n) runs of one character, with and without properties by turns,
    in one shared string, one inline string and one comment (a workbook each, the keyword in A1 of
    each)."""
    pairs = 500000 * scale
    sst_book(os.path.join(out, "runs_shared.xlsx"), [b"<si>", *many(RUN_PAIR, pairs), b"</si>",
                                                     f"<si><t>{h.KEY}</t></si>".encode()],
             '<row r="1"><c r="A1" t="s"><v>1</v></c><c r="B1" t="s"><v>0</v></c></row>')
    inline_book(os.path.join(out, "runs_inline.xlsx"), many(RUN_PAIR, pairs))
    comment_book(os.path.join(out, "runs_comment.xlsx"), many(RUN_PAIR, pairs))


def make_phonetic_runs(out, scale):
    """A shared string of one character whose phonetic readings hold 256 MB (n) or 1 GB (4n) of
    text in readings of 16,000,000 characters; another whose 1,000,000 (4,000,000) readings hold
    one character each; the keyword in the item after each."""
    reading = b'<rPh sb="0" eb="1"><t>' + b"k" * LONG + b"</t></rPh>"
    sst_book(os.path.join(out, "phonetic_long.xlsx"),
             [b"<si><t>x</t>", *([reading] * (16 * scale)), b"</si>", f"<si><t>{h.KEY}</t></si>".encode()],
             '<row r="1"><c r="A1" t="s"><v>1</v></c><c r="B1" t="s"><v>0</v></c></row>')
    sst_book(os.path.join(out, "phonetic_many.xlsx"),
             [b"<si><t>x</t>", *many(b'<rPh sb="0" eb="1"><t>k</t></rPh>', 1000000 * scale), b"</si>",
              f"<si><t>{h.KEY}</t></si>".encode()],
             '<row r="1"><c r="A1" t="s"><v>1</v></c><c r="B1" t="s"><v>0</v></c></row>')


def bound_lengths():
    """Run lengths of 16,000,000 that add up to exactly the bound."""
    lengths = [LONG] * (BOUND // LONG)
    return lengths + [BOUND - sum(lengths)]


def make_text_at_bound(out, scale):
    """A shared string of exactly 268,435,455 characters in 17 runs (the most a text holds),
    ending with the keyword, shown by A1; at 4n also an inline string of the same runs in its own
    workbook. Legitimate content: the keyword must be found."""
    sst_book(os.path.join(out, "text_at_bound.xlsx"),
             [b"<si>", *long_runs(bound_lengths(), h.KEY.encode()), b"</si>"],
             '<row r="1"><c r="A1" t="s"><v>0</v></c></row>')
    if scale > 1:
        inline_book(os.path.join(out, "inline_at_bound.xlsx"), long_runs(bound_lengths(), h.KEY.encode()))


def make_inline_past_bound(out, scale):
    """An inline string and a comment of 17 (n) or 64 (4n) runs of 16,000,000 characters (272 or
    1,024 million against the bound of 268,435,455), the keyword in A1 of each workbook."""
    count = 17 if scale == 1 else 64
    inline_book(os.path.join(out, "inline_past_bound.xlsx"), long_runs([LONG] * count))
    comment_book(os.path.join(out, "comment_past_bound.xlsx"), long_runs([LONG] * count))


INPUTS = {
    "tiny_runs_packed": make_tiny_runs_packed,
    "million_runs": make_million_runs,
    "phonetic_runs": make_phonetic_runs,
    "text_at_bound": make_text_at_bound,
    "inline_past_bound": make_inline_past_bound,
}
# The files that hold the keyword (the search must find exactly these).
EXPECTED_HITS = {
    "tiny_runs_packed": lambda folder: ["tiny_runs_packed.xlsx"],
    "million_runs": lambda folder: ["runs_comment.xlsx", "runs_inline.xlsx", "runs_shared.xlsx"],
    "phonetic_runs": lambda folder: ["phonetic_long.xlsx", "phonetic_many.xlsx"],
    "text_at_bound": lambda folder: sorted(f for f in os.listdir(folder) if f.endswith("_at_bound.xlsx")),
    "inline_past_bound": lambda folder: ["comment_past_bound.xlsx", "inline_past_bound.xlsx"],
}
# Workbooks whose largest part inflates to hundreds of megabytes, with that part: `unzip -p` of it
# is timed beside the tools.
INFLATED = {"phonetic_long.xlsx": "xl/sst.xml",
            "text_at_bound.xlsx": "xl/sst.xml",
            "inline_past_bound.xlsx": "xl/worksheets/sheet1.xml"}
