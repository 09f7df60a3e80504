// The search window driven offscreen (the test class: searchform_test.h), what a run tells after it
// ends: the files not read, those read in part, and the message that names them.
#include <cstring>
#include <optional>

#include "tests/app/searchform_test.h"

// After a run, and after a stop, the window tells how many files could not be read and names
// them with the reason, as search_tree -v does; the counters stay: a file there that could not
// be read counts as searched, a listed file gone does not. The summary counts them, the list
// names every one. An encrypted package saved as a compound file with a WordDocument stream of
// zeros beside its encryption streams is told to be encrypted, whatever its name; a broken PDF
// by poppler's cause.
void SearchFormTest::Run_FilesNotReadToldAfterTheRun() {
  kws::test::TempDir dir;
  const auto damaged = dir.Write("damaged.xlsx", "PK\x03\x04 not a zip archive");
  const auto broken = dir.Write("broken.pdf", "%PDF-1.4 broken");
  const auto good = dir.Write("good.pdf", kws::test::MakePdf({{u"the needle"}}));
  kws::test::CfbWriter encrypted;
  encrypted.AddStream(u"EncryptionInfo", std::string(64, '\x04'));
  encrypted.AddStream(u"EncryptedPackage", std::string(600, '\x5A'));
  encrypted.AddStream(u"WordDocument", std::string(4096, '\0'));
  const auto locked = dir.Write("locked.docx", encrypted.Build().bytes);
  Window w;
  w.prepare(Q(dir.path()), "cb6", "needle");
  w.get<QCheckBox>("cb5")->setChecked(true);
  w.get<QCheckBox>("cb2")->setChecked(true);
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  QCOMPARE(w.messages.size(), 1);
  QCOMPARE(w.text("Label7"), QString("4"));
  QCOMPARE(w.text("Label9"), QString("4"));
  QCOMPARE(w.text("Label5"), QString("1"));
  QCOMPARE(w.cell(0, 1), Q(good));
  QCOMPARE(w.summaries.value(0), QStringLiteral("有 3 个文件无法读取，未被搜索："));
  QStringList lines = w.messages[0].split('\n');
  QCOMPARE(lines.value(0), w.summaries.value(0));
  QCOMPARE(lines.size(), 4);
  QVERIFY2(
      lines.contains(Q(locked) + QStringLiteral("（package: encrypted (EncryptionInfo, EncryptedPackage)）")),
      qPrintable(w.messages[0]));
  // A broken PDF is named with poppler's cause.
  QVERIFY2(lines.contains(Q(broken) + QStringLiteral("（PDF: Couldn't find trailer dictionary）")),
           qPrintable(w.messages[0]));
  if (HaveSearchTree()) {
    // search_tree -v gives the same files with the same reasons.
    const TTreeRun tree = RunSearchTree({"-v", Q(dir.path()), "*.docx,*.xlsx,*.pdf", "needle"});
    QStringList told = Told(tree, "not searched"), shown = lines.mid(1);
    told.sort();
    shown.sort();
    QCOMPARE(shown, told);
  } else {
    QVERIFY2(
        lines.filter(QRegularExpression("^" + QRegularExpression::escape(Q(damaged)) + "（.+）$")).size() ==
            1,
        qPrintable(w.messages[0]));
    QVERIFY2(
        lines.filter(QRegularExpression("^" + QRegularExpression::escape(Q(broken)) + "（.+）$")).size() == 1,
        qPrintable(w.messages[0]));
  }

  // Twelve in a run of listed files, one of them gone.
  std::string list;
  for (int i = 0; i < 11; ++i)
    list += Q(dir.Write("bad" + std::to_string(i) + ".xlsx", "not a workbook")).toStdString() + "\n";
  const QString gone = Q(dir.path() / "gone.xls");
  list += gone.toStdString() + "\n" + Q(good).toStdString() + "\n";
  w.form.ReadListFile(Q(dir.Write("list.txt", list)));
  QCOMPARE(w.rows()->rowCount(), 13);
  w.get<QCheckBox>("onlylist")->setChecked(true);
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  QCOMPARE(w.messages.size(), 2);
  QCOMPARE(w.text("Label7"), QString("13"));
  QCOMPARE(w.text("Label9"), QString("12"));
  QCOMPARE(w.text("Label5"), QString("1"));
  QCOMPARE(w.summaries.value(1), QStringLiteral("有 12 个文件无法读取，未被搜索："));
  const QStringList all = w.messages[1].split('\n');
  QCOMPARE(all.size(), 13);
  QCOMPARE(all.first(), w.summaries.value(1));
  QCOMPARE(all.last(),
           QStringLiteral("%1（%2）")
               .arg(gone, QString::fromStdString(
                              std::make_error_code(std::errc::no_such_file_or_directory).message())));

  // A stopped run tells what it could not read up to the stop: here every file searched.
  std::string unreadable;
  for (int i = 0; i < 3000; ++i)
    unreadable += Q(dir.Write("t/" + std::to_string(i) + ".xlsx", "x")).toStdString() + "\n";
  w.form.ReadListFile(Q(dir.Write("long.txt", unreadable)));
  w.clickGo();
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  QCOMPARE(w.messages.size(), 3);
  QCOMPARE(w.text("runState"), QStringLiteral("搜索已停止"));
  const int searched = w.text("Label9").toInt();
  QVERIFY2(searched >= 1 && searched < 3000, qPrintable(w.text("Label9")));
  QCOMPARE(w.messages[2].split('\n').value(0),
           QStringLiteral("有 %1 个文件无法读取，未被搜索：").arg(searched));
}

// Workbooks read only in part get a group of their own after the run, beside the files not
// read (a damaged one, and a whole Strict workbook named as such), each named with what was
// lost, as search_tree -v names them; a hit read in part is a row too, and the good workbook
// (whose VML caption is written with HTML's <br>) is only a row.
void SearchFormTest::Run_FilesReadInPartToldAfterTheRun() {
  kws::test::TempDir dir;
  const auto good = dir.Write("good.xlsx", kws::test::GoodWorkbook());
  const auto damaged = dir.Write("damaged.xlsx", "PK\x03\x04 not a zip archive");
  const auto strict = dir.Write("strict.xlsx", kws::test::StrictWorkbook());
  const auto& cases = kws::test::DamagedWorkbooks();
  for (const kws::test::DamagedWorkbook& c : cases) dir.Write(c.name, c.bytes);
  Window w;
  w.prepare(Q(dir.path()), "cb4", "needle");
  w.get<QCheckBox>("cb5")->setChecked(true);
  w.clickGo();
  // The budget's workbook alone takes seconds under the sanitizers on a busy machine.
  QVERIFY(w.waitRunEnd());
  QCOMPARE(w.messages.size(), 1);
  const QString total = QString::number(cases.size() + 3);
  QCOMPARE(w.text("Label9"), total);
  QStringList rows;
  for (int r = 0; r < w.rows()->rowCount(); ++r) rows << w.cell(r, 1);
  rows.sort();
  QStringList hits{Q(good)};
  for (const kws::test::DamagedWorkbook& c : cases)
    if (c.hit) hits << Q(dir.path() / c.name);
  hits.sort();
  QCOMPARE(rows, hits);
  const QStringList groups = w.messages[0].split(QStringLiteral("\n\n"));
  QCOMPARE(groups.size(), 2);
  // A whole Strict workbook is named with what it is, not as damaged.
  const QStringList unread = groups[0].split('\n');
  QCOMPARE(unread.value(0), QStringLiteral("有 2 个文件无法读取，未被搜索："));
  QVERIFY2(unread.filter(Q(damaged) + QStringLiteral("（")).size() == 1, qPrintable(groups[0]));
  QVERIFY2(
      unread.contains(Q(strict) + QStringLiteral("（Can not find workbook in OPC: the file is a Strict Open "
                                                 "XML workbook, a form of the format that is not read）")),
      qPrintable(groups[0]));
  const QStringList lines = groups[1].split('\n');
  QCOMPARE(lines.value(0),
           QStringLiteral("有 %1 个文件只读取了一部分，其余部分未被搜索：").arg(cases.size()));
  QCOMPARE(lines.size(), qsizetype(cases.size() + 1));
  for (const kws::test::DamagedWorkbook& c : cases) {
    const QString head = Q(dir.path() / c.name) + QStringLiteral("（");
    const auto line =
        std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(head); });
    QVERIFY2(line != lines.end(), qPrintable(groups[1]));
    QVERIFY2(line->contains(QString::fromStdString(c.lost)), qPrintable(*line));
  }
  if (HaveSearchTree()) {
    // search_tree -v gives the same files with the same losses, in the same order.
    const TTreeRun tree = RunSearchTree({"-v", Q(dir.path()), "*.xls,*.xlsx", "needle"});
    QCOMPARE(lines.mid(1), Told(tree, "read in part"));
  }
}

// Documents read only in part are named in the same group with what was lost, as search_tree -v
// names them, a hit or not: a Word 6 document cut short in its text, a Word 2.0 document cut in
// its formatting, packages cut short or with a damaged directory. The whole documents beside
// them, a fast-saved document whose keyword one of two pieces naming the same bytes shows, and
// a text file whose size reads as 0 (a link to /proc/cpuinfo) are rows and named nowhere.
void SearchFormTest::Run_DocumentsReadInPartToldAfterTheRun() {
  kws::test::TempDir dir;
  kws::test::Word6Document six;
  six.pieces = {"the needle ", std::string(4000, 'x') + "\r"};
  const std::string sixStream = kws::test::Word6Stream(six);
  kws::test::CfbWriter cut6;
  cut6.AddStream(u"WordDocument", sixStream.substr(0, 4200));
  dir.Write("cut6.doc", cut6.Build().bytes);
  dir.Write("whole6.doc", kws::test::Word6File(six));
  kws::test::Word6Document two = six;
  two.nFib = 45;
  two.fonts = {{"Times New Roman", 0}};
  const std::string twoWhole = kws::test::Word6Stream(two, 0xA5DB);
  dir.Write("two_cut.doc", twoWhole.substr(0, 0x300 + 11 + 4001 + 100));
  dir.Write("two_whole.doc", twoWhole);
  const std::string text = "the needle\r";
  kws::test::CfbWriter fast;
  fast.AddStream(u"WordDocument", kws::test::Word6FastSavedStream(
                                      text, {{0, uint32_t(text.size()), uint16_t(65 << 1 | 1 << 8)},
                                             {0, uint32_t(text.size()), 0}}));
  dir.Write("fast_saved.doc", fast.Build().bytes);
  const std::string docx =
      kws::test::ZipWriter()
          .Deflated("[Content_Types].xml",
                    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                    "<Override PartName=\"/word/document.xml\" "
                    "ContentType=\"application/"
                    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                    "<Override PartName=\"/word/styles.xml\" "
                    "ContentType=\"application/"
                    "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/></Types>")
          .Deflated("_rels/.rels",
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                    "officeDocument\" Target=\"word/document.xml\"/></Relationships>")
          .Deflated("word/document.xml",
                    "<w:document "
                    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
                    "<w:p><w:r><w:t>the needle</w:t></w:r></w:p></w:body></w:document>")
          .Stored("word/styles.xml", "<styles>" + std::string(2000, 's') + "</styles>")
          .Bytes();
  dir.Write("whole.docx", docx);
  dir.Write("cut.docx", docx.substr(0, docx.find("word/styles.xml") - 20));
  std::string damaged = docx;
  damaged[damaged.find("PK\x01\x02") + 3] = 0x03;
  dir.Write("damaged_directory.docx", damaged);
  std::error_code linked;
  std::filesystem::create_symlink("/proc/cpuinfo", dir.path() / "cpuinfo.txt", linked);
  const bool cpuinfo = !linked && std::filesystem::exists("/proc/cpuinfo");
  Window w;
  w.prepare(Q(dir.path()), "cb1", "needle,processor");
  w.get<QCheckBox>("cb2")->setChecked(true);
  w.get<QCheckBox>("cb51")->setChecked(true);
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  QCOMPARE(w.messages.size(), 1);
  QStringList rows;
  for (int r = 0; r < w.rows()->rowCount(); ++r) rows << QFileInfo(w.cell(r, 1)).fileName();
  rows.sort();
  QStringList want{"cut.docx",       "cut6.doc",    "damaged_directory.docx",
                   "fast_saved.doc", "two_cut.doc", "two_whole.doc",
                   "whole.docx",     "whole6.doc"};
  if (cpuinfo) want << "cpuinfo.txt";
  want.sort();
  QCOMPARE(rows, want);
  const QStringList lines = w.messages[0].split('\n');
  QCOMPARE(lines.value(0), QStringLiteral("有 4 个文件只读取了一部分，其余部分未被搜索："));
  const std::map<QString, QString> lost{
      {"cut6.doc",
       "Word document: 580 characters of the main text past the end (WordDocument, byte offset "
       "4200 of the stream)"},
      {"two_cut.doc", QStringLiteral("Word document: formatting past the end (byte offset %1 of the file)")
                          .arg(0x300 + 11 + 4001 + 100)},
      {"cut.docx",
       "package: zip directory missing or damaged, 3 entries found by their local headers; not "
       "found: word/styles.xml"},
      {"damaged_directory.docx",
       "package: zip directory missing or damaged, 4 entries found by their local "
       "headers; every part the package names found, what followed them not known"},
  };
  QCOMPARE(lines.size(), qsizetype(lost.size() + 1));
  for (const auto& [name, what] : lost) {
    const QString line =
        Q(dir.path() / name.toStdString()) + QStringLiteral("（") + what + QStringLiteral("）");
    QVERIFY2(lines.contains(line), qPrintable(line + "\n" + w.messages[0]));
  }
  if (HaveSearchTree()) {
    const TTreeRun tree = RunSearchTree({"-v", Q(dir.path()), "*.doc,*.docx,*.txt", "needle,processor"});
    QStringList told = Told(tree, "read in part"), shown = lines.mid(1);
    told.sort();
    shown.sort();
    QCOMPARE(told, shown);
    QCOMPARE(tree.hits.size(), want.size());
  }
}

// A real Word document (LibreOffice's sample.docx) and a real workbook (Calc's
// libreoffice-cells.xlsx), each damaged the same four ways in the part that holds its text
// (word/document.xml; the sheet "Corner", xl/worksheets/sheet3.xml; both under 4 KiB): its CRC-32
// alone changed, every byte there (read whole from damaged bytes); an end tag that closes nothing
// open put after the first paragraph or row (stepped over, nothing lost: read past faults); a
// processing instruction begun there and never ended (what follows not read: read in part); and
// the file cut to its first 200 bytes (not searched). The window names each copy in the group of its kind,
// the document's and the workbook's alike, never the whole files, and search_tree -v tells each file in the
// same kind with the same words.
void SearchFormTest::Run_SameNoticeForTheSameDamageInEveryFileType() {
  using kws::app::TNotice;
  kws::test::TempDir dir;
  const struct {
    const char* ext;
    const char* source;  // under tests/data
    const char* part;    // damaged
    const char* after;   // the first end of a paragraph or row, where a fault is put
  } files[] = {{"docx", "office/sample.docx", "word/document.xml", "</w:p>"},
               {"xlsx", "xlsx/libreoffice-cells.xlsx", "xl/worksheets/sheet3.xml", "</row>"}};
  const struct {
    const char* name;
    TNotice kind;
  } damages[] = {{"crc", TNotice::ReadDamaged},
                 {"stray_end", TNotice::ReadPast},
                 {"not_well_formed", TNotice::ReadInPart},
                 {"cut", TNotice::NotRead}};
  std::map<QString, TNotice> expected;
  for (const auto& f : files) {
    const std::string whole = kws::test::ReadFileBytes(kws::test::DataDir() / f.source);
    const std::vector<kws::test::PackedEntry> entries = kws::test::ArchiveEntries(whole);
    const auto part = std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e.name == f.part; });
    QVERIFY(part != entries.end());
    const std::string xml = kws::test::InflatedPrefix(part->packed);
    QCOMPARE(xml.size(), size_t(part->size));
    const size_t at = xml.find(f.after);
    QVERIFY(at != std::string::npos);
    const auto with = [&](const std::string& put) {
      std::string changed = xml;
      changed.insert(at + std::strlen(f.after), put);
      return kws::test::Repacked(entries, {{f.part, changed}});
    };
    kws::test::ZipWriter crc;
    for (const kws::test::PackedEntry& e : entries)
      crc.AddPacked(e.name, e.method, e.packed, e.name == f.part ? e.crc ^ 1 : e.crc, e.size);
    dir.Write(std::string("whole.") + f.ext, whole);
    const std::string copies[] = {crc.Bytes(), with("</stray>"), with("<?x"), whole.substr(0, 200)};
    for (size_t i = 0; i < std::size(damages); ++i) {
      const std::filesystem::path copy = dir.Write(std::string(damages[i].name) + "." + f.ext, copies[i]);
      expected[Q(copy)] = damages[i].kind;
    }
  }
  Window w;
  w.prepare(Q(dir.path()), "cb2", "quick");
  w.get<QCheckBox>("cb5")->setChecked(true);
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  QCOMPARE(w.messages.size(), 1);
  const std::map<TNotice, QString> heads{
      {TNotice::NotRead, QStringLiteral("有 2 个文件无法读取，未被搜索：")},
      {TNotice::ReadInPart, QStringLiteral("有 2 个文件只读取了一部分，其余部分未被搜索：")},
      {TNotice::ReadDamaged,
       QStringLiteral("有 2 个文件的数据已损坏，已全部读取并搜索，读到的内容可能与原来写入的不同：")},
      {TNotice::ReadPast, QStringLiteral("有 2 个文件越过了其中的错误，已全部读取并搜索，没有丢失内容：")}};
  // Each file the window names, with the kind of the group it is named in, and the group's lines.
  std::map<QString, TNotice> shown;
  std::map<TNotice, QStringList> lines;
  for (const QString& group : w.messages[0].split(QStringLiteral("\n\n"))) {
    QStringList named = group.split('\n');
    const QString head = named.takeFirst();
    const auto kind =
        std::find_if(heads.begin(), heads.end(), [&](const auto& h) { return h.second == head; });
    QVERIFY2(kind != heads.end(), qPrintable(w.messages[0]));
    for (const QString& line : named) shown[line.left(line.indexOf(QStringLiteral("（")))] = kind->first;
    named.sort();
    lines[kind->first] = named;
  }
  QVERIFY2(shown == expected, qPrintable(w.messages[0]));
  // What each kind says of the document and of the workbook.
  for (const QString& line : lines[TNotice::ReadDamaged])
    QVERIFY2(line.contains("did not match its checksum") && line.contains("may differ from what was written"),
             qPrintable(line));
  for (const QString& line : lines[TNotice::ReadPast])
    QVERIFY2(line.contains("read past 1 fault of its XML: 1 end tag naming no element open passed over"),
             qPrintable(line));
  for (const QString& line : lines[TNotice::ReadInPart])
    QVERIFY2(line.contains("Unexpected end of file in XML") && line.contains(" not read "), qPrintable(line));
  if (HaveSearchTree()) {
    const TTreeRun tree = RunSearchTree({"-v", Q(dir.path()), "*.docx,*.xlsx", "quick"});
    const std::map<TNotice, QString> labels{{TNotice::NotRead, "not searched"},
                                            {TNotice::ReadInPart, "read in part"},
                                            {TNotice::ReadDamaged, "read whole from damaged bytes"},
                                            {TNotice::ReadPast, "read past faults"}};
    int told = 0;
    for (const auto& [kind, label] : labels) {
      QStringList named = Told(tree, label);
      named.sort();
      QCOMPARE(named, lines[kind]);
      told += int(named.size());
    }
    QCOMPARE(told, tree.err.count('\n'));  // no line of another kind
    QCOMPARE(tree.searched, QString::number(expected.size() + 2));
  }
}

// Word documents damaged where a kind's words are easily guessed wrong: main parts named after
// another kind's words (read in part, read past faults, read whole from damaged bytes as what befell
// them says), RTF limits that cost no text (a control word of 40 letters, a group nested past the
// bound in a destination left out: read past faults) and an RTF document cut short (read in part),
// a .doc whose field never ends (read past faults). The window names each in the kind its reader
// handed with the reason, and search_tree -v and office_extract --text tell each file in the same
// kinds (office_extract reads every document whole, as a search for a word none holds does).
void SearchFormTest::Run_WordReasonsInTheKindsTheirReadersHand() {
  using kws::app::TNotice;
  kws::test::TempDir dir;
  const std::string first = "<w:p><w:r><w:t>first paragraph words</w:t></w:r></w:p>";
  const std::string second = "<w:p><w:r><w:t>second paragraph words</w:t></w:r></w:p>";
  const std::string readPastName = "word/a read past 1 fault of its XML: b.xml";
  const std::string readWholeName =
      "word/a did not match its checksum, its text read whole as it inflated, b.xml";
  std::string strayField = kws::test::ReadFileBytes(kws::test::DataDir() / "office/sample.doc");
  const size_t quick = strayField.find(std::string("q\0u\0i\0c\0k\0", 10));
  QVERIFY(quick != std::string::npos);
  strayField[quick] = '\x13';  // a field's begin mark
  const struct {
    const char* name;
    std::string bytes;
    TNotice kind;
  } copies[] = {
      {"named_past_broken.docx", kws::test::WordPackage(readPastName, first + "<?x" + second),
       TNotice::ReadInPart},
      {"named_whole_stray.docx", kws::test::WordPackage(readWholeName, first + "</w:r>" + second),
       TNotice::ReadPast},
      {"named_past_crc.docx", kws::test::WordPackage(readPastName, first + second, true),
       TNotice::ReadDamaged},
      {"long_word.doc", "{\\rtf1 first words\\par \\" + std::string(40, 'x') + " second words}",
       TNotice::ReadPast},
      {"deep_skipped.doc",
       "{\\rtf1 first words {\\*\\unknowndest " + std::string(5000, '{') + "x" + std::string(5000, '}') +
           "} second words}",
       TNotice::ReadPast},
      {"cut.doc", "{\\rtf1 first words\\par {\\b second words", TNotice::ReadInPart},
      {"stray_field.doc", strayField, TNotice::ReadPast},
  };
  std::map<QString, std::set<TNotice>> expected;
  QStringList files;
  for (const auto& c : copies) {
    const QString file = Q(dir.Write(c.name, c.bytes));
    expected[file] = {c.kind};
    files << file;
  }
  const std::map<TNotice, QString> labels{{TNotice::NotRead, "not searched"},
                                          {TNotice::ReadInPart, "read in part"},
                                          {TNotice::ReadDamaged, "read whole from damaged bytes"},
                                          {TNotice::ReadPast, "read past faults"}};
  // Each file a driver names on stderr, with the kinds it names it under ("label<TAB>path<TAB>why").
  const auto kindsTold = [&](const QString& err) {
    std::map<QString, std::set<TNotice>> told;
    for (const QString& line : err.split('\n'))
      for (const auto& [kind, label] : labels)
        if (line.startsWith(label + '\t')) told[line.section('\t', 1, 1)].insert(kind);
    return told;
  };
  Window w;
  w.prepare(Q(dir.path()), "cb1", "zzabsent");
  w.get<QCheckBox>("cb2")->setChecked(true);
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  QCOMPARE(w.messages.size(), 1);
  std::map<QString, std::set<TNotice>> shown;
  for (const QString& group : w.messages[0].split(QStringLiteral("\n\n"))) {
    QStringList named = group.split('\n');
    const QString head = named.takeFirst();
    std::optional<TNotice> kind;
    for (const auto& [k, label] : labels) {
      const QStringList parts = QString::fromUtf8(kws::app::NoticeWords(k).head).split(QStringLiteral("%1"));
      if (head.startsWith(parts.value(0)) && head.endsWith(parts.value(1))) kind = k;
    }
    QVERIFY2(kind, qPrintable(head));
    for (const QString& line : named) shown[line.left(line.indexOf(QStringLiteral("（")))].insert(*kind);
  }
  QVERIFY2(shown == expected, qPrintable(w.messages[0]));
  if (HaveSearchTree()) {
    const TTreeRun tree = RunSearchTree({"-v", Q(dir.path()), "*.doc,*.docx", "zzabsent"});
    QVERIFY2(kindsTold(tree.err) == expected, qPrintable(tree.err));
  }
  const QString extract = qEnvironmentVariable("KWS_OFFICE_EXTRACT");
  if (QFileInfo(extract).isExecutable()) {
    QProcess p;
    p.start(extract, QStringList{"--text"} + files);
    QVERIFY(p.waitForFinished(kRunBoundMs));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(kindsTold(err) == expected, qPrintable(err));
  }
}

// The after-run message with a long list (59 files not read, 15 read in part, long paths and
// reasons) fits the screen's available area with its button on
// it: the summary counts each kind, the list holds every file on one line each, scrolls, and
// Ctrl+A, Ctrl+C copy it whole with the focus still on the button, as the message opens. Once
// it is closed, the keyboard is back in the keyword field. Run
// offscreen, and on a 1280 x 720 screen at scale 2 (CTest app_window_scale2_720).
void SearchFormTest::Report_FitsTheScreenAndFocusReturns() {
  TsearchForm form;  // the real message
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form, kEventBoundMs));
  auto* keywords = form.findChild<QLineEdit*>("findtxtedit");
  keywords->setFocus();
  QTRY_VERIFY_WITH_TIMEOUT(keywords->hasFocus(), kEventBoundMs);
  const QString folder = "/data/" + QString(60, 'f') + "/";
  form.beginfinding();
  for (int i = 0; i < 59; ++i)
    form.notsearched(
        (folder + QString("unread%1.xlsx").arg(i)).toStdString(),
        i == 7
            ? "Error on reading record # 1, 0031 Offs: 00000014 E1002: bad record"
            : "File is not a valid ZIP file: no zip directory and no entry (byte offset 0 of the archive)");
  for (int i = 0; i < 15; ++i)
    form.readtold(kws::app::TNotice::ReadInPart, (folder + QString("part%1.xls").arg(i)).toStdString(),
                  "Damaged record skipped: # 5, 0203 Offs: 00000230: Bad number of CF records. second line");
  struct {
    QRect area, frame, button;
    QString summary, list, copied;
    int scrollRange = 0;
    bool readOnly = false;
    bool focusOnButton = false;
  } shown;
  TModalWatch watch([](QDialog& box) { return box.isActiveWindow() ? QString() : QString("the focus"); },
                    [&](QDialog& box) {
                      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                      shown.area = box.screen()->availableGeometry();
                      shown.frame = FrameOf(box);
                      auto* ok =
                          box.findChild<QDialogButtonBox*>("reportButtons")->button(QDialogButtonBox::Ok);
                      shown.button = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
                      shown.summary = box.findChild<QLabel*>("reportSummary")->text();
                      auto* list = box.findChild<kws::app::TReportView*>("reportList");
                      shown.list = static_cast<const kws::app::TReportModel*>(list->model())->lines().text();
                      shown.scrollRange = list->verticalScrollBar()->maximum();
                      shown.readOnly = list->editTriggers() == QAbstractItemView::NoEditTriggers &&
                                       list->selectionMode() == QAbstractItemView::ExtendedSelection;
                      // The keyboard copies the list at once: the focus starts on the button, no click first.
                      shown.focusOnButton = QApplication::focusWidget() == ok;
                      QGuiApplication::clipboard()->clear();
                      QTest::keySequence(QApplication::focusWidget(), QKeySequence::SelectAll);
                      QTest::keySequence(QApplication::focusWidget(), QKeySequence::Copy);
                      shown.copied = QGuiApplication::clipboard()->text();
                    });
  form.endfinding();
  QTRY_VERIFY_WITH_TIMEOUT(watch.done(), kEventBoundMs);
  QVERIFY2(watch.fault().isEmpty(), qPrintable(watch.fault()));
  QVERIFY2(shown.area.contains(shown.frame), qPrintable(Place(shown.frame) + " in " + Place(shown.area)));
  QVERIFY2(shown.area.contains(shown.button), qPrintable(Place(shown.button) + " in " + Place(shown.area)));
  QCOMPARE(
      shown.summary,
      QStringLiteral("有 59 个文件无法读取，未被搜索：\n有 15 个文件只读取了一部分，其余部分未被搜索："));
  const QStringList lines = shown.list.split('\n');
  QCOMPARE(lines.size(), 1 + 59 + 1 + 1 + 15);
  QCOMPARE(
      lines[8],
      folder + QStringLiteral(
                   "unread7.xlsx（Error on reading record # 1, 0031 Offs: 00000014 E1002: bad record）"));
  QCOMPARE(lines.last(), folder + QStringLiteral("part14.xls（Damaged record skipped: # 5, 0203 Offs: "
                                                 "00000230: Bad number of CF records. second line）"));
  QVERIFY(shown.scrollRange > 0);  // more lines than it shows
  QVERIFY(shown.readOnly);
  QVERIFY(shown.focusOnButton);
  QCOMPARE(shown.copied, shown.list);
  // The keyword field has the focus whenever the window is active.
  QCOMPARE(form.focusWidget(), static_cast<QWidget*>(keywords));
  form.activateWindow();
  QTRY_VERIFY_WITH_TIMEOUT(keywords->hasFocus(), kEventBoundMs);
}

// A report of 100,000 unread files shows its first lines without making the others: the lines
// made while it is shown, and scrolled to its end, are those a screen shows, not the 100,003 it
// holds; each row is as wide as its widest line (one of wide characters in the middle, whose
// reason breaks lines), and the lines selected are copied as they read.
void SearchFormTest::Report_LinesMadeOnlyAsShown() {
  using kws::app::TReportGroup;
  constexpr int kFiles = 100000, kWide = 50000;
  std::vector<std::pair<QString, QString>> items;
  items.reserve(kFiles);
  const QString wide = "/data/" + QString(40, QChar(0x6587)) + "/" + QString(30, QChar(0x4EF6)) + ".txt";
  for (int i = 0; i < kFiles; ++i)
    items.emplace_back(i == kWide ? wide : QString("/data/pipe%1.txt").arg(i, 6, 10, QChar('0')),
                       i == kWide ? QString("first second")
                                  : QString("not a regular file"));  // one line each, as the worker gives
  int64_t made = 0;  // outlives the dialog, whose lines add to it
  kws::app::TReportLines lines({{"head", std::move(items)}});
  kws::app::detail::TReportLinesProbe::CountMadeIn(lines, &made);
  kws::app::TReportDialog box("kwsearch", "summary", std::move(lines));
  auto* list = box.findChild<kws::app::TReportView*>("reportList");
  QVERIFY(list);
  const auto* model = static_cast<const kws::app::TReportModel*>(list->model());
  QCOMPARE(model->rowCount(), kFiles + 1);
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  QCoreApplication::processEvents();
  const int screenful = list->viewport()->height() / list->sizeHintForRow(0) + 2;
  QVERIFY2(made <= 2 * screenful,
           qPrintable(QString("%1 lines made, a screen shows %2").arg(made).arg(screenful)));
  QCOMPARE(list->indexAt(QPoint(1, 1)).data().toString(), QString("head"));
  QCOMPARE(list->indexAt(QPoint(1, 1 + list->sizeHintForRow(0))).data().toString(),
           QString("/data/pipe000000.txt（not a regular file）"));
  list->scrollToBottom();
  QCoreApplication::processEvents();
  QVERIFY2(made <= 5 * screenful, qPrintable(QString::number(made)));
  QCOMPARE(model->index(kFiles).data().toString(), QString("/data/pipe099999.txt（not a regular file）"));
  const QString wideLine = wide + QString("（first second）");
  QCOMPARE(model->index(kWide + 1).data().toString(), wideLine);
  QVERIFY(model->index(0).data(Qt::SizeHintRole).toSize().width() >=
          list->fontMetrics().horizontalAdvance(wideLine));
  list->selectionModel()->select(QItemSelection(model->index(kWide), model->index(kWide + 2)),
                                 QItemSelectionModel::ClearAndSelect);
  QTest::keySequence(list, QKeySequence::Copy);
  QCOMPARE(QGuiApplication::clipboard()->text(), "/data/pipe049999.txt（not a regular file）\n" + wideLine +
                                                     "\n/data/pipe050001.txt（not a regular file）");
  box.accept();
}

// A file whose name holds a line feed, one whose name holds U+202E (the mark that turns the text
// after it) and a workbook whose sheet name holds U+FEFF, none of them read whole: after the run
// each is named on one line beside its whole reason, read left to right, in the message's list
// and in what Ctrl+C copies, as search_tree -v names them. Run offscreen, and under a window
// manager on three screens (CTest app_window_openbox_*), where the message is shown.
void SearchFormTest::Report_NamesOnOneLineBesideTheirReason() {
  kws::test::TempDir dir;
  dir.Write("line1\nline2.pdf", "%PDF-1.4 broken");
  dir.Write("invoice\u202Efdp.exe.pdf", "%PDF-1.4 broken");
  std::string rows;
  for (int r = 1; r <= 200; ++r) rows += TextCell(r, "hay");
  const std::string sheet = SheetPart(rows);
  dir.Write("bom.xlsx", OneSheetBook("\xEF\xBB\xBF"
                                     "Data",
                                     sheet.substr(0, sheet.find("<row r=\"100\"") + 20)));
  Window w;
  w.prepare(Q(dir.path()), "cb5", "needle");
  w.get<QCheckBox>("cb6")->setChecked(true);
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  QCOMPARE(w.messages.size(), 1);
  const QString folder = Q(dir.path());
  const QString broken = QStringLiteral("（PDF: Couldn't find trailer dictionary）");
  const QStringList lines = w.messages[0].split('\n');
  QCOMPARE(lines.size(), 6);
  QCOMPARE(lines[0], QStringLiteral("有 2 个文件无法读取，未被搜索："));
  QCOMPARE((QSet<QString>{lines[1], lines[2]}),
           (QSet<QString>{folder + "/line1 line2.pdf" + broken, folder + "/invoice fdp.exe.pdf" + broken}));
  QCOMPARE(lines[4], QStringLiteral("有 1 个文件只读取了一部分，其余部分未被搜索："));
  QVERIFY2(
      lines[5].startsWith(folder + "/bom.xlsx（Content lost: Sheet \" Data\" ends early: the cells after"),
      qPrintable(lines[5]));
  QVERIFY(!w.messages[0].contains(QChar(0xFEFF)) && !w.messages[0].contains(QChar(0x202E)));
  if (HaveSearchTree()) {
    const TTreeRun tree = RunSearchTree({"-v", folder, "*.xlsx,*.pdf", "needle"});
    QStringList told = Told(tree, "not searched"), shown{lines[1], lines[2]};
    told.sort();
    shown.sort();
    QCOMPARE(told, shown);
    QCOMPARE(Told(tree, "read in part"), QStringList{lines[5]});
  }

  // The message as it shows: every row whole on its line, its characters left to right.
  kws::app::TReportDialog box(w.form.windowTitle(), w.summaries[0], w.report);
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box, kEventBoundMs));
  auto* list = box.findChild<kws::app::TReportView*>("reportList");
  const auto* model = static_cast<const kws::app::TReportModel*>(list->model());
  QCOMPARE(model->rowCount(), lines.size());
  for (int r = 0; r < model->rowCount(); ++r) {
    const QString shown = model->index(r).data().toString();
    QCOMPARE(shown, lines[r]);
    QVERIFY(model->index(r).data(Qt::SizeHintRole).toSize().width() >=
            list->fontMetrics().horizontalAdvance(shown));
    QTextLayout layout(shown, list->font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    for (int i = 1; i < shown.size(); ++i)
      QVERIFY2(line.cursorToX(i) >= line.cursorToX(i - 1), qPrintable(QString("%1 at %2").arg(shown).arg(i)));
  }
  if (UnderWindowManager()) {
    QVERIFY(QTest::qWaitForWindowActive(&box, kEventBoundMs));
    QTest::qWait(300);
    SaveScreen("report-names");
  }
  QGuiApplication::clipboard()->clear();
  QTest::keySequence(&box, QKeySequence::SelectAll);
  QTest::keySequence(&box, QKeySequence::Copy);
  QCOMPARE(QGuiApplication::clipboard()->text(), w.messages[0]);
  box.accept();
}

// A reason names the file by its path's bytes (`Cannot open file "PATH": ...`), and shows it as
// the name beside it is shown, by every routine, in a folder and as a list's rows: named pipes of
// every type whose names are not UTF-8 (two that differ only in that byte) or hold a backslash
// (both reasons read `Cannot open file ".../a�.txt"` and the backslash showed single), as
// search_tree -v prints them.
void SearchFormTest::Report_ReasonsShowTheirPathsAsTheNamesBesideThem() {
  kws::test::TempDir dir;
  QSet<QString> expected;
  std::string list;  // one path a line, as `find` prints them
  for (const char* type : {"doc", "docx", "wps", "xls", "xlsx", "pdf", "txt", "pas"})
    for (const std::string name : {"a\xFF.", "a\xFE.", "back\\x."}) {
      const std::string path = (dir.path() / "pipes" / (name + type)).native();
      std::filesystem::create_directories(dir.path() / "pipes");
      QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
      list += path + "\n";
      const QString shown = QString::fromStdString(kws::app::ShownPath(path));
      expected << QStringLiteral("%1（Cannot open file \"%1\": not a regular file）").arg(shown);
    }
  Window w;
  w.prepare(Q(dir.path() / "pipes"), "cb1", "needle");
  for (const char* box : {"cb2", "cb3", "cb4", "cb5", "cb6", "cb51", "cb52"})
    w.get<QCheckBox>(box)->setChecked(true);
  // The folder searched, then the same files as the rows of a list.
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  w.form.ReadListFile(Q(dir.Write("list.txt", list)));
  QCOMPARE(w.rows()->rowCount(), 24);
  w.get<QCheckBox>("onlylist")->setChecked(true);
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  QCOMPARE(w.messages.size(), 2);
  for (const QString& message : w.messages) {
    const QStringList lines = message.split('\n');
    QCOMPARE(lines.value(0), QStringLiteral("有 24 个文件无法读取，未被搜索："));
    const QStringList items = lines.mid(1);
    QCOMPARE(QSet<QString>(items.begin(), items.end()), expected);
    QVERIFY2(!message.contains(QChar(0xFFFD)), qPrintable(message));
  }
  if (HaveSearchTree()) {
    const TTreeRun tree = RunSearchTree(
        {"-v", Q(dir.path() / "pipes"), "*.doc,*.docx,*.wps,*.xls,*.xlsx,*.pdf,*.txt,*.pas", "needle"});
    const QStringList told = Told(tree, "not searched");
    QCOMPARE(QSet<QString>(told.begin(), told.end()), expected);
  }
}

// A folder past the path length limit: the run goes on and finds the files above it, then the
// window names the folder that could not be listed and why; so does search_tree -v.
void SearchFormTest::FolderPastThePathLimit_ReportedAfterTheRun() {
  kws::test::TempDir dir;
  dir.Write("top.txt", "needle");
  kws::test::DeepFolder deep(dir.path(), std::string(200, 'd'), 25);
  deep.Write(25, "far.txt", "needle");
  int first = 1;
  while (deep.Path(first).native().size() < PATH_MAX) ++first;
  const QString folder = Q(deep.Path(first));
  const QString why = QString::fromStdString(std::make_error_code(std::errc::filename_too_long).message());
  Window w;
  w.prepare(Q(dir.path()), "cb51", "needle");
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  QCOMPARE(w.messages.size(), 1);
  QCOMPARE(w.messages[0],
           QStringLiteral("有 1 个文件夹无法列出，其中的文件未被搜索：\n%1（%2）").arg(folder, why));
  QCOMPARE(w.rows()->rowCount(), 1);
  QCOMPARE(w.cell(0, 1), Q(dir.path() / "top.txt"));
  // A second run starts with none gathered.
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  QCOMPARE(w.messages.size(), 2);
  QCOMPARE(w.messages[1], w.messages[0]);
  if (!HaveSearchTree()) QSKIP("search_tree is not built (KWS_SEARCH_TREE)");
  const TTreeRun tree = RunSearchTree({"-v", Q(dir.path()), "*.txt", "needle"});
  QCOMPARE(tree.exitCode, 0);
  QCOMPARE(tree.hits, QStringList{Q(dir.path() / "top.txt")});
  QVERIFY2(tree.err.contains("not listed\t" + folder + "\t" + why + "\n"), qPrintable(tree.err));
}
