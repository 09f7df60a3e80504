"""Inputs of hostile.py whose cost lies in a store a load keeps beside the cells: a legacy
workbook's picture store, a package's style sheet, an encrypted package's password key.

hostile.py sets `h` to itself before any input is made (the writers of zip packages and compound
files live there). The encrypted package is written by tests/data/xlsx/ooxml_encrypt.py, which needs
python3-cryptography; its password hash is made here through hashlib (the same bytes, faster).
"""
import hashlib
import importlib.util
import os
import random
import struct

h = None  # the hostile module


def make_picture_store(out, scale):
    """A legacy workbook whose drawing group's picture store holds 250,000 (n) or 1,000,000 (4n)
    entries of 36 bytes (a PNG named by its id, its bytes nowhere, one use claimed) and no sheet
    drawing; a good workbook beside it."""
    count = 250000 * scale
    entries = b"".join(h.mso(2 | 6 << 4, 0xF007, struct.pack("<BB16sHIIIBBBB", 6, 6, struct.pack("<I", k) * 4, 0xFF,
                                                                0, 1, 0, 0, 0, 0, 0))
                       for k in range(count))
    store = h.mso(0xF | (count & 0xFFF) << 4, 0xF001, entries)
    dgg = h.mso(0, 0xF006, struct.pack("<IIII", 1024, 1, 0, 0))
    group = h.mso_records(0x00EB, h.mso(0xF, 0xF000, dgg + store))
    h.biff8_book(os.path.join(out, "picture_store.xls"), [h.number(1, 0, 1)], globals_records=group)
    h.good_workbook(out)


def make_style_sheet(out, scale):
    """A package whose style sheet holds 50,000 (n) or 200,000 (4n) distinct fonts and as many
    cell formats, each format on its own font and used by one cell."""
    count = 50000 * scale
    fonts = "".join(f'<font><sz val="{8 + k % 20}"/><color rgb="FF{k:06X}"/><name val="F{k}"/></font>'
                    for k in range(count))
    xfs = "".join(f'<xf numFmtId="{k % 50}" fontId="{k}" fillId="0" borderId="0" applyFont="1"/>'
                  for k in range(count))
    styles = (f'<styleSheet xmlns="{h.NS_MAIN}"><fonts count="{count}">{fonts}</fonts>'
              f'<fills count="1"><fill/></fills><borders count="1"><border/></borders>'
              f'<cellXfs count="{count}">{xfs}</cellXfs></styleSheet>')
    rows = "".join(f'<row r="{r + 2}"><c r="A{r + 2}" s="{r}"><v>{r}</v></c></row>' for r in range(count))
    h.workbook(os.path.join(out, "style_sheet.xlsx"), [h.sheet(h.key_row() + rows)],
               wb_rels=[("styles", "styles.xml")], extra_parts=[("xl/styles.xml", styles)])
    h.good_workbook(out)


def encrypt_module():
    """tests/data/xlsx/ooxml_encrypt.py, loaded as a module."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "data", "xlsx",
                        "ooxml_encrypt.py")
    spec = importlib.util.spec_from_file_location("ooxml_encrypt", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def spun_hash(password, salt, hash_name, spin_count):
    """The iterated password hash of agile encryption through hashlib."""
    new = getattr(hashlib, hash_name.lower())
    value = new(salt + password.encode("utf-16-le")).digest()
    for i in range(spin_count):
        value = new(struct.pack("<I", i) + value).digest()
    return value


# The password office programs open a workbook with when it was saved without one.
DEFAULT_PASSWORD = "VelvetSweatshop"


def make_spin_count(out, scale):
    """An agile-encrypted package protected with the default password, its password hash spun
    2,500,000 (n) or 10,000,000 (4n) times (the most the reader takes), holding the keyword; a
    good workbook beside it."""
    enc = encrypt_module()
    enc.agile_password_hash = spun_hash
    plain = os.path.join(out, "plain.xlsx")
    h.workbook(plain, [h.sheet(h.key_row())])
    with open(plain, "rb") as f:
        package = f.read()
    os.remove(plain)
    info, encrypted = enc.encrypt_agile(package, DEFAULT_PASSWORD, "SHA512", 256, 2500000 * scale,
                                        random.Random(60).randbytes)
    root = enc.Node("Root Entry", children=[])
    root.child(enc.Node("EncryptionInfo", info))
    root.child(enc.Node("EncryptedPackage", encrypted))
    with open(os.path.join(out, "spin_count.xlsx"), "wb") as f:
        f.write(enc.write_compound_file(root))
    h.good_workbook(out)


INPUTS = {
    "picture_store": make_picture_store,
    "style_sheet": make_style_sheet,
    "spin_count": make_spin_count,
}
