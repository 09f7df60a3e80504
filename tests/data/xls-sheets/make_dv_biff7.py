#!/usr/bin/python3
"""Makes dv-gnumeric-biff7.xls: a BIFF7 workbook whose validation texts are 8-bit characters of
code page 1252 beyond Latin-1.

Source: a package written here by python3-openpyxl with one sheet "Regeln" (A1 "Preis") and one
whole-number validation over C5:C7 with the prompt title "Prüfung – €", the prompt "Betrag in €",
the error title "Fehler" and the error text "Nur 1 bis 9 „erlaubt“". Writer: Gnumeric's
ssconvert -T Gnumeric_Excel:excel_biff7 (Debian package gnumeric), which writes CODEPAGE 1252 and
the DV texts as counted 8-bit characters without a flag byte: "–", "€", "„" and "“" are the bytes
0x96, 0x80, 0x84 and 0x93, which Latin-1 reads as control characters. LibreOffice reads no
validation of a BIFF5/7 file, so the oracle is the source text itself.

Run: tests/data/xls-sheets/make_dv_biff7.py
"""

import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TEXTS = {"promptTitle": "Prüfung – €", "prompt": "Betrag in €", "errorTitle": "Fehler",
         "error": "Nur 1 bis 9 „erlaubt“"}


def main():
    from openpyxl import Workbook
    from openpyxl.worksheet.datavalidation import DataValidation

    wb = Workbook()
    ws = wb.active
    ws.title = "Regeln"
    ws["A1"] = "Preis"
    dv = DataValidation(type="whole", operator="between", formula1="1", formula2="9", showInputMessage=True,
                        showErrorMessage=True, **TEXTS)
    dv.add("C5:C7")
    ws.add_data_validation(dv)
    with tempfile.TemporaryDirectory() as work:
        src = os.path.join(work, "dv.xlsx")
        wb.save(src)
        subprocess.run(["ssconvert", "-T", "Gnumeric_Excel:excel_biff7", src,
                        os.path.join(HERE, "dv-gnumeric-biff7.xls")],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
