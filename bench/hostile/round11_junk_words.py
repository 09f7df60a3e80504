#!/usr/bin/python3
"""Junk words and cells before the damage kept, over copies of real .xlsx/.docx files with one byte
flipped in the deflate data of a sheet, the shared strings or a Word main part (six places each
drawn from random.Random(110)): words read (xls_dump's cells, office_extract's text) that neither
the sound file's own reading nor openpyxl's (cells) or a plain extraction of its w:t texts (Word)
holds, and the cells whose element ends before the damage (a sheet) or whose string does (the
shared strings) read as in the sound file. Figures in xls/package/README.md.

Usage: round11_junk_words.py BENCH_FOLDER [MORE_FILES_FOLDER...] (BENCH_FOLDER: the folder of
xls_dump and office/office_extract; the figures took the peer files' folder as well)
"""
import glob, html, os, random, re, struct, subprocess, sys, tempfile, zipfile, zlib
BIN = sys.argv[1]
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
TMP = tempfile.mkdtemp()
PLACES = 6
FILES = sorted(set(glob.glob(os.path.join(ROOT, 'tests/data/**/*.xlsx'), recursive=True) +
                   glob.glob(os.path.join(ROOT, 'tests/data/**/*.docx'), recursive=True) +
                   sum((glob.glob(os.path.join(d, '**/*.' + e), recursive=True) for d in sys.argv[2:]
                        for e in ('xlsx', 'docx')), [])))

def entries(b):
    # local headers by the central directory
    end = b.rfind(b'PK\x05\x06')
    n, size, off = struct.unpack('<HII', b[end+10:end+20])
    out = {}
    p = off
    for _ in range(n):
        if b[p:p+4] != b'PK\x01\x02': return None
        meth, = struct.unpack('<H', b[p+10:p+12])
        csize, usize = struct.unpack('<II', b[p+20:p+28])
        nl, xl, cl = struct.unpack('<HHH', b[p+28:p+34])
        loff, = struct.unpack('<I', b[p+42:p+46])
        name = b[p+46:p+46+nl].decode('utf-8', 'replace')
        lnl, lxl = struct.unpack('<HH', b[loff+26:loff+30])
        out[name] = (meth, loff + 30 + lnl + lxl, csize)
        p += 46 + nl + xl + cl
    return out

def inflate(data):
    d = zlib.decompressobj(-15); out = []
    for i in range(0, len(data), 4096):
        try: out.append(d.decompress(data[i:i+4096]))
        except zlib.error:
            # what came before the error within this piece
            d2 = zlib.decompressobj(-15); part = []
            try:
                for j in range(0, len(data), 256): part.append(d2.decompress(data[j:j+256]))
            except zlib.error: pass
            return b''.join(part)
    return b''.join(out)

def words(s): return s.split()

def run(tool, path):
    r = subprocess.run(tool + [path], capture_output=True, timeout=120)
    return r.stdout.decode('utf-8', 'replace'), r.stderr.decode('utf-8', 'replace'), r.returncode

def unesc(s): return s.replace('\\t', ' ').replace('\\n', ' ').replace('\\r', ' ')

def xlsx_cells(path):
    out, err, rc = run([BIN + '/xls_dump'], path)
    cells = {}
    for line in out.splitlines():
        f = line.split('\t')
        if f[0] == 'cell' and len(f) >= 5: cells[(f[1], f[2])] = unesc('\t'.join(f[4:]))
    return cells, err, rc

def docx_text(path):
    out, err, rc = run([BIN + '/office/office_extract', '--text'] if os.path.exists(BIN + '/office/office_extract') else [BIN + '/office_extract', '--text'], path)
    return out, err, rc

def oracle_xlsx(path):
    import openpyxl
    try: wb = openpyxl.load_workbook(path, read_only=True)
    except Exception: return None
    ws = set()
    try:
        for sh in wb.worksheets:
            for row in sh.iter_rows(max_row=min(sh.max_row or 0, 20000), values_only=True):
                for v in row:
                    if v is not None: ws.update(words(str(v)))
    except Exception: return None
    return ws

def oracle_docx(xml):
    s = xml.decode('utf-8', 'replace')
    ws = set()
    for m in re.finditer(r'<w:t(?:\s[^>]*)?>([^<]*)</w:t>', s): ws.update(words(html.unescape(m.group(1))))
    return ws

def paras_before(xml, sane):
    s = xml[:sane].decode('utf-8', 'replace')
    end = s.rfind('</w:p>')
    if end < 0: return []
    return [html.unescape(''.join(re.findall(r'<w:t(?:\s[^>]*)?>([^<]*)</w:t>', p))) for p in s[:end].split('</w:p>')]

def sheetnames(f):
    z = zipfile.ZipFile(f)
    wb = z.read('xl/workbook.xml').decode('utf-8', 'replace')
    rels = z.read('xl/_rels/workbook.xml.rels').decode('utf-8', 'replace')
    target = {}
    for m in re.finditer(r'<Relationship\b[^>]*>', rels):
        i = re.search(r'Id="([^"]+)"', m.group(0)); t = re.search(r'Target="([^"]+)"', m.group(0))
        if i and t: target[i.group(1)] = t.group(1).lstrip('/').replace('xl/', '') 
    out = {}
    for m in re.finditer(r'<(?:\w+:)?sheet\b[^>]*>', wb):
        n = re.search(r'name="([^"]+)"', m.group(0)); r = re.search(r'r:id="([^"]+)"', m.group(0))
        if n and r and r.group(1) in target: out['xl/' + target[r.group(1)]] = html.unescape(n.group(1))
    return out

tot = dict(copies=0, junk=0, junkcopies=0, before=0, beforekept=0, changed=0)
rows = []
for f in FILES:
    print('file', f, file=sys.stderr, flush=True)
    b = open(f, 'rb').read()
    if b[:2] != b'PK': continue
    try: es = entries(b)
    except Exception: continue
    if not es: continue
    docx = f.endswith('.docx')
    parts = ['word/document.xml'] if docx else [n for n in es if re.match(r'xl/worksheets/sheet\d+\.xml$', n)][:2] + ['xl/sharedStrings.xml']
    parts = [p for p in parts if p in es and es[p][0] == 8 and es[p][2] > 64]
    if not parts: continue
    if docx:
        soundtext, err, rc = docx_text(f)
        if rc: continue
        soundwords = set(words(soundtext))
    else:
        soundcells, err, rc = xlsx_cells(f)
        if rc: continue
        soundwords = set(w for v in soundcells.values() for w in words(v))
    rnd = random.Random(110)
    for part in parts:
        meth, at0, csize = es[part]
        packed = b[at0:at0+csize]
        text = inflate(packed)
        orc = oracle_docx(text) if docx else (orcx if 'orcx' in dir() and orcf == f else oracle_xlsx(f))
        if not docx: orcx, orcf = orc, f
        if orc is None: orc = set()
        known = orc | soundwords
        for k in range(PLACES):
            at = csize // 8 + rnd.randrange(csize * 3 // 4)
            flip = 1 << rnd.randrange(8)
            d = bytearray(b); d[at0 + at] ^= flip
            junk = inflate(bytes(d[at0:at0+csize]))
            n = min(len(junk), len(text))
            lo, hi = 0, n
            while lo < hi:
                mid = (lo + hi + 1) // 2
                if junk[:mid] == text[:mid]: lo = mid
                else: hi = mid - 1
            sane = lo
            if sane == len(text) and len(junk) == len(text): continue
            tmp = os.path.join(TMP, 'copy') + ('.docx' if docx else '.xlsx')
            open(tmp, 'wb').write(bytes(d))
            tot['copies'] += 1
            if docx:
                got, err, rc = docx_text(tmp)
                gw = words(got)
                before = [p for p in paras_before(text, sane) if p.strip()]
                kept = sum(1 for p in before if p in got)
            else:
                cells, err, rc = xlsx_cells(tmp)
                gw = [w for v in cells.values() for w in words(v)]
                # cells before the damage: in a sheet, those whose element ends before `sane`
                # (the cells after, and with the shared strings those using strings before it)
                if part.startswith('xl/worksheets'):
                    s = text[:sane].decode('utf-8', 'replace')
                    refs = set()
                    for m in re.finditer(r'<c r="([A-Z]+\d+)"', s):
                        gt = s.find('>', m.end())
                        if gt < 0: break
                        end = gt + 1 if s[gt-1] == '/' else s.find('</c>', gt)
                        if end >= 0: refs.add(m.group(1))
                    sheetname = sheetnames(f).get(part)
                    before = [(sheetname, r) for r in refs if (sheetname, r) in soundcells]
                else:
                    s = text[:sane].decode('utf-8', 'replace')
                    nkept = s.count('</si>')
                    # string cells whose index < nkept: from each sheet's XML
                    before = []
                    for sp in [n for n in es if re.match(r'xl/worksheets/sheet\d+\.xml$', n)]:
                        pass
                    before = [key for key, v in soundcells.items()]  # approximated below
                    before = []
                    strings = re.findall(r'<si>(.*?)</si>', text.decode('utf-8', 'replace'), re.S)
                    keep = set()
                    for si in strings[:nkept]:
                        keep.add(html.unescape(''.join(re.findall(r'<t(?:\s[^>]*)?>([^<]*)</t>', si))))
                    before = [key for key, v in soundcells.items() if v in keep]
                kept = sum(1 for key in before if cells.get(key) == soundcells[key])
                if kept != len(before):
                    tot['changed'] += len(before) - kept
            junkw = [w for w in gw if w not in known]
            tot['junk'] += len(junkw)
            tot['junkcopies'] += 1 if junkw else 0
            tot['before'] += len(before); tot['beforekept'] += kept
            kind = 'crc-only' if 'did not match its checksum' in err or 'read as they inflated' in err or 'read as it inflated' in err else 'fault-or-damage'
            kt = tot.setdefault('junk-' + ('docx' if docx else 'sst' if 'shared' in part else 'sheet') + '-' + kind, 0)
            tot['junk-' + ('docx' if docx else 'sst' if 'shared' in part else 'sheet') + '-' + kind] = kt + len(junkw)
            lost = [l for l in err.splitlines() if l.startswith('lost') or l.startswith('warning') or 'package:' in l]
            rows.append((os.path.basename(f), part, at, flip, sane, len(junkw), len(before), kept, ' '.join(junkw[:8]), lost[:2]))
for r in rows:
    if r[5] or r[6] != r[7]: print(r[:8], r[8][:100], r[9])
print(tot)
