// The search window driven offscreen (the test class: searchform_test.h), its result list: saved,
// loaded, the proposed names, the question before a file is replaced, odd names kept as their bytes.
#include "tests/app/searchform_test.h"

void SearchFormTest::ListFile_RoundTripWithCommaAndQuote() {
  kws::test::TempDir dir;
  const auto odd = dir.Write("a,b \"q\".txt", "key");
  const auto plain = dir.Write("中文.txt", "key");
  Window w;
  w.prepare(Q(dir.path()), "cb51", "key");
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  QCOMPARE(w.rows()->rowCount(), 2);
  QStringList before;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) before << w.cell(r, c);

  const QString saved = Q(dir.path() / "list.TXT");
  w.form.WriteListFile(saved);
  const std::string bytes = kws::test::ReadFileBytes(saved.toStdString());
  QVERIFY(bytes.substr(0, 3) != "\xEF\xBB\xBF");
  QCOMPARE(std::count(bytes.begin(), bytes.end(), '\n'), 2);
  QVERIFY(bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n");
  QVERIFY(bytes.find("\"" + odd.string().substr(0, odd.string().find('"')) + "\"\"q\"\".txt\"") !=
          std::string::npos);
  QVERIFY(bytes.find(plain.string()) != std::string::npos);

  w.clearRows();
  w.form.ReadListFile(saved);
  QStringList after;
  for (int r = 0; r < w.rows()->rowCount(); ++r)
    for (int c = 0; c < 4; ++c) after << w.cell(r, c);
  QCOMPARE(after, before);
}

void SearchFormTest::ListFile_ReaderPassesShortLines() {
  kws::test::TempDir dir;
  Window w;
  // The second line has only three fields; rows keep the numbers of their lines.
  const auto file = dir.Write("l.txt", "9,/x/a.txt,1 B,d1\r\n9,/x/b.txt,2 B\r\n9,/x/c.txt,3 B,d3,extra\n");
  w.form.ReadListFile(Q(file));
  QCOMPARE(w.rows()->rowCount(), 2);
  QCOMPARE(w.cell(0, 0), QString("1"));
  QCOMPARE(w.cell(1, 0), QString("3"));
  QCOMPARE(w.cell(1, 1), QString("/x/c.txt"));
  QCOMPARE(w.cell(1, 3), QString("d3"));
  // UTF-16 with a byte-order mark and GB18030 without one are read too.
  std::string u16 = "\xFF\xFE";
  for (char16_t c : std::u16string(u"1,/路径/a.txt,1 B,t\r\n")) {
    u16 += static_cast<char>(c & 0xFF);
    u16 += static_cast<char>(c >> 8);
  }
  w.form.ReadListFile(Q(dir.Write("u16.txt", u16)));
  QCOMPARE(w.cell(0, 1), QStringLiteral("/路径/a.txt"));
  w.form.ReadListFile(Q(dir.Write("gb.txt", "1,/\xD6\xD0\xCE\xC4.txt,1 B,t\r\n")));
  QCOMPARE(w.cell(0, 1), QStringLiteral("/中文.txt"));
}

// A list of one full path a line (what search_tree --list reads, and `find` writes) loads with
// each file's size and time; a file that is no list (random bytes, a list of no row) gets a
// message and leaves the grid and the counters as they were. A list that loads clears the last
// run's counters.
void SearchFormTest::ListFile_PathLinesAndNonLists() {
  kws::test::TempDir dir;
  const auto a = dir.Write("a.txt", std::string(1024, 'k'));
  const auto b = dir.Write("报告，草稿, v2.txt", "key");
  Window w;
  w.prepare(Q(dir.path()), "cb51", "key");
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  const auto counters = [&w] { return QStringList{w.text("Label7"), w.text("Label9"), w.text("Label5")}; };
  QCOMPARE(counters(), (QStringList{"2", "2", "1"}));
  QCOMPARE(w.cell(0, 1), Q(b));

  std::string noise;
  uint32_t x = 49;
  for (int i = 0; i < 2000; ++i) {
    x = x * 1103515245 + 12345;
    noise += static_cast<char>(x >> 24);
  }
  for (const std::string& bytes : {noise, std::string(), std::string("relative/a.txt\nb,c\n")}) {
    w.messages.clear();
    const QString file = Q(dir.Write("not-a-list.txt", bytes));
    w.form.ReadListFile(file);
    QCOMPARE(
        w.messages,
        QStringList{QStringLiteral("无法调入列表文件“%1”：它既不是保存的列表，也不是每行一个完整路径的列表")
                        .arg(file)});
    QCOMPARE(w.rows()->rowCount(), 1);
    QCOMPARE(w.cell(0, 1), Q(b));
    QCOMPARE(counters(), (QStringList{"2", "2", "1"}));
  }

  w.messages.clear();
  const QString gone = Q(dir.path() / "gone.txt");
  w.form.ReadListFile(
      Q(dir.Write("paths.txt", a.string() + "\n" + b.string() + "\r\n" + gone.toStdString())));
  QVERIFY(w.messages.isEmpty());
  QCOMPARE(w.rows()->rowCount(), 3);
  QCOMPARE(w.cell(0, 0), QString("1"));
  QCOMPARE(w.cell(1, 1), Q(b));
  QCOMPARE(w.cell(0, 2), QString("1") + QLocale::system().decimalPoint() + "00 KB");
  QCOMPARE(w.cell(1, 2), QString("3 B"));
  QCOMPARE(w.cell(0, 3), TimeText(QFileInfo(Q(a)).lastModified()));
  QCOMPARE(w.cell(2, 2), QString("0 B"));
  QCOMPARE(counters(), QStringList(3, QString()));
  // The listed files are searched as listed.
  w.get<QCheckBox>("onlylist")->setChecked(true);
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  QCOMPARE(w.text("Label7"), QString("3"));
  QCOMPARE(w.rows()->rowCount(), 1);
  QCOMPARE(w.cell(0, 1), Q(b));
}

void SearchFormTest::savelistClick_ProposedNamesAndTypeChange() {
  kws::test::TempDir dir;
  Window w;
  w.get<QToolButton>("savelist")->click();
  QCOMPARE(w.messages, QStringList{QStringLiteral("没有可保存的列表")});

  const auto file = dir.Write("l.txt", "1,/x/a.txt,1 B,d\r\n");
  w.form.ReadListFile(Q(file));
  w.setFindText("报告,summary");
  QCOMPARE(TsearchForm::ProposedListName("a,b"), QStringLiteral("包含a_b的文件列表.TXT"));
  QString proposed, afterCsv;
  QStringList filters;
  const QString target = Q(dir.path() / "out.CSV");
  w.form.execDialog = [&](QFileDialog& d) {
    filters = d.nameFilters();
    proposed = QFileInfo(d.selectedFiles().value(0)).fileName();
    d.selectNameFilter(filters.value(1));
    emit d.filterSelected(filters.value(1));
    afterCsv = QFileInfo(d.selectedFiles().value(0)).fileName();
    d.selectFile(target);
    return true;
  };
  w.get<QToolButton>("savelist")->click();
  QCOMPARE(filters, (QStringList{QStringLiteral("TXT文本文件 (*.TXT)"), QStringLiteral("CSV文件 (*.CSV)")}));
  QCOMPARE(proposed, QStringLiteral("包含报告_summary的文件列表.TXT"));
  QCOMPARE(afterCsv, QStringLiteral("包含报告_summary的文件列表.CSV"));
  QCOMPARE(QString::fromStdString(kws::test::ReadFileBytes(target.toStdString())),
           QString("1,/x/a.txt,1 B,d\r\n"));

  // Loading through the dialog.
  w.clearRows();
  w.form.execDialog = [&](QFileDialog& d) {
    d.selectFile(Q(file));
    return true;
  };
  w.get<QToolButton>("loadlist")->click();
  QCOMPARE(w.rows()->rowCount(), 1);
}

// A keyword text of 100 KB proposes a name that a folder takes (a name holds at most 255 bytes):
// the keywords are cut where a character ends, one of one, three or four bytes of UTF-8 (a pair
// of UTF-16 units), and the list saves under that name, as .TXT and as .CSV.
void SearchFormTest::savelistClick_LongKeywordsProposeANameTheFolderTakes() {
  kws::test::TempDir dir;
  Window w;
  w.form.ReadListFile(Q(dir.Write("l.txt", "1,/x/a.txt,1 B,d\r\n")));
  const QString tail = QStringLiteral("的文件列表.TXT");
  for (const QString& findtxt :
       {QStringLiteral("ab,").repeated(34000), QStringLiteral("a季度报告,").repeated(8000),
        "x" + QStringLiteral("\U0001F600").repeated(30000)}) {
    for (int type = 0; type < 2; ++type) {
      w.setFindText(findtxt);
      QString proposed;
      w.form.execDialog = [&](QFileDialog& d) {
        if (type == 1) emit d.filterSelected(d.nameFilters().value(1));
        proposed = QFileInfo(d.selectedFiles().value(0)).fileName();
        d.selectFile(Q(dir.path()) + '/' + proposed);
        return true;
      };
      w.get<QToolButton>("savelist")->click();
      QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join("; ")));
      const QByteArray bytes = proposed.toUtf8();
      QCOMPARE(QString::fromStdString(kws::test::ReadFileBytes((dir.path() / bytes.toStdString()).string())),
               QString("1,/x/a.txt,1 B,d\r\n"));
      QVERIFY2(bytes.size() <= 255 && bytes.size() > 255 - 4, qPrintable(QString::number(bytes.size())));
      QVERIFY2(proposed.startsWith(QStringLiteral("包含")) &&
                   proposed.endsWith(type == 0 ? tail : tail.chopped(3) + "CSV"),
               qPrintable(proposed));
      // What stands between head and tail is the start of the keywords, whole characters.
      const QString keys = proposed.mid(2, proposed.size() - 2 - tail.size());
      QVERIFY(QString(findtxt).replace(',', '_').startsWith(keys));
      QCOMPARE(QString::fromUtf8(bytes), proposed);
    }
  }
  // A slash, a NUL or a line break in the keywords makes no path and no broken name.
  QCOMPARE(TsearchForm::ProposedListName(QStringLiteral("季度/报告,a") + QChar(0) + "b\nc"),
           QStringLiteral("包含季度_报告_a_b_c的文件列表.TXT"));
}

// A name typed without an extension takes the extension of the type chosen in the dialog: .CSV
// once CSV is chosen (it took .TXT, the type the dialog began with), .TXT for TXT, and a name
// typed with an extension keeps it.
void SearchFormTest::savelistClick_TypedNameTakesTheChosenTypesExtension() {
  kws::test::TempDir dir;
  Window w;
  w.form.ReadListFile(Q(dir.Write("l.txt", "1,/x/a.txt,1 B,d\r\n")));
  w.setFindText("key");
  const struct {
    int type;  // 0: TXT, 1: CSV
    const char* typed;
    const char* saved;
  } cases[] = {{1, "typed", "typed.CSV"}, {0, "typed", "typed.TXT"}, {1, "typed.txt", "typed.txt"}};
  for (const auto& c : cases) {
    w.form.execDialog = [&](QFileDialog& d) {
      const QString filter = d.nameFilters().value(c.type);
      d.selectNameFilter(filter);
      emit d.filterSelected(filter);
      d.setDirectory(Q(dir.path()));
      auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!name) return false;
      name->setText(QString::fromUtf8(c.typed));  // as typed in the name field
      return true;
    };
    w.get<QToolButton>("savelist")->click();
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join("; ")));
    const std::filesystem::path saved = dir.path() / c.saved;
    QVERIFY2(std::filesystem::exists(saved), c.saved);
    QCOMPARE(QString::fromStdString(kws::test::ReadFileBytes(saved.string())),
             QString("1,/x/a.txt,1 B,d\r\n"));
    std::filesystem::remove(saved);
  }
  for (const char* other : {"typed.TXT", "typed.CSV", "typed"})
    QVERIFY2(!std::filesystem::exists(dir.path() / other), other);
}

// Saving a list over a file asks first, in a message box that fits the screen and is centred on
// the dialog as the window's other boxes are (Qt's own box, for a name of 255 bytes, was 800 x
// 118 at the screen's left edge at 1280 x 720 and cut the name without an ellipsis): each line
// within the box, a line too wide shortened in the middle, its buttons on screen, Ctrl+C the
// whole question. No keeps the dialog open and the file as it was; Yes saves over it. Run
// offscreen, on a 1280 x 720 screen at scale 2 (CTest app_window_scale2_720) and under openbox.
void SearchFormTest::savelistClick_ReplaceAskedInAFittedBox() {
  kws::test::TempDir dir;
  Window w;
  w.form.show();
  QVERIFY(WaitPlaced(w.form));
  w.form.ReadListFile(Q(dir.Write("l.txt", "1,/x/a.txt,1 B,d\r\n")));
  const QString findtxt = QString(300, 'W');  // a name wider than every screen tried
  w.setFindText(findtxt);
  const QString name = TsearchForm::ProposedListName(findtxt);
  QCOMPARE(name.toUtf8().size(), 255);
  const QString target = Q(dir.Write(name.toStdString(), "old"));
  struct {
    QRect area, frame, owner;
    std::vector<QRect> buttons;
    QStringList lines;
    int labelHas = 0, labelNeeds = 0;
    QString copied;
  } shown;
  TModalWatch watch(
      [](QDialog& box) {
        if (!qobject_cast<QMessageBox*>(&box)) return QString("the question");
        if (const QString waiting = FrameWaitedFor(box); !waiting.isEmpty()) return waiting;
        return box.isActiveWindow() ? QString() : QString("the focus");
      },
      [&](QDialog& box) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        SaveScreen("replace-question");
        shown.area = box.screen()->availableGeometry();
        shown.frame = FrameOf(box);
        shown.owner = FrameOf(*box.parentWidget()->window());
        for (QAbstractButton* b : box.findChild<QDialogButtonBox*>()->buttons())
          shown.buttons.push_back(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()));
        const auto* label = box.findChild<QLabel*>("qt_msgbox_label");
        shown.lines = label->text().split('\n');
        // What the label needs to show its text whole: the height of its lines broken within its
        // width when it wraps them, else its lines' width.
        shown.labelHas = label->wordWrap() ? label->height() : label->width();
        shown.labelNeeds =
            label->wordWrap() ? label->heightForWidth(label->width()) : label->minimumSizeHint().width();
        QGuiApplication::clipboard()->clear();
        QTest::keySequence(QApplication::focusWidget(), QKeySequence::Copy);
        shown.copied = QGuiApplication::clipboard()->text();
      });
  bool stayed = false;
  w.form.execDialog = [&](QFileDialog& d) {
    d.selectFile(target);
    QTimer::singleShot(0, &d, [&d, &stayed] {
      static_cast<QDialog&>(d).accept();  // asks; the watch answers No
      stayed = d.isVisible();
      d.reject();
    });
    return d.exec() == QDialog::Accepted;
  };
  w.get<QToolButton>("savelist")->click();
  QVERIFY(watch.done());
  QVERIFY2(watch.fault().isEmpty(), qPrintable(watch.fault()));
  QVERIFY2(stayed, "No keeps the dialog open");
  QCOMPARE(QString::fromStdString(kws::test::ReadFileBytes(target.toStdString())), QString("old"));
  QVERIFY2(shown.area.contains(shown.frame), qPrintable(Place(shown.frame) + " in " + Place(shown.area)));
  QCOMPARE(shown.buttons.size(), size_t(2));
  for (const QRect& b : shown.buttons) QVERIFY2(shown.area.contains(b), qPrintable(Place(b)));
  QVERIFY2(
      shown.labelNeeds <= shown.labelHas,
      qPrintable(QString("the label has %1, its text needs %2: ").arg(shown.labelHas).arg(shown.labelNeeds) +
                 shown.lines.join(" | ")));
  QVERIFY2(shown.lines.value(0).startsWith(name.left(8)) && shown.lines.value(0).contains(QChar(0x2026)),
           qPrintable(shown.lines.join(" | ")));
  QCOMPARE(
      shown.copied,
      QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?").arg(name));
  // Centred on the dialog, as far as the screen's area lets it be.
  const auto centred = [&](int box, int owner, int low, int high, int size) {
    const int at = std::clamp(owner - size / 2, low, std::max(low, high - size));
    return std::abs(box - size / 2 - at) <= 4;
  };
  QVERIFY2(centred(shown.frame.center().x(), shown.owner.center().x(), shown.area.left(),
                   shown.area.right() + 1, shown.frame.width()) &&
               centred(shown.frame.center().y(), shown.owner.center().y(), shown.area.top(),
                       shown.area.bottom() + 1, shown.frame.height()),
           qPrintable(Place(shown.frame) + " over " + Place(shown.owner)));

  // Yes saves over the file.
  QTimer yes;
  QObject::connect(&yes, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible())
      box->button(QMessageBox::Yes)->click();
  });
  yes.start(10);
  w.form.execDialog = [&](QFileDialog& d) {
    d.selectFile(target);
    QTimer::singleShot(0, &d, [&d] { static_cast<QDialog&>(d).accept(); });
    return d.exec() == QDialog::Accepted;
  };
  w.get<QToolButton>("savelist")->click();
  QCOMPARE(QString::fromStdString(kws::test::ReadFileBytes(target.toStdString())),
           QString("1,/x/a.txt,1 B,d\r\n"));
  QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join("; ")));
}

// A name is bytes: names that are not UTF-8 (GBK from an archive made on Windows, and two that
// differ only in a byte that does not decode), that hold a line feed, a CR, ESC, U+202E, commas
// and quotes are found, shown on one line each and apart from each other in the grid, saved,
// loaded back, searched again as listed files, and handed to the opener (a stand-in that notes
// what it was given) as the bytes the folder holds; search_tree reads the saved list alike.
void SearchFormTest::OddNames_ShownSavedLoadedAndOpenedAsTheirBytes() {
  kws::test::TempDir dir;
  const std::vector<std::string> names = {"\xD6\xD0\xCE\xC4.txt",
                                          "a\xFF.txt",
                                          "a\xFE.txt",
                                          "line1\nline2.txt",
                                          "cr\r.txt",
                                          "esc\x1B[31m.txt",
                                          "in\xE2\x80\xAEvoice.txt",
                                          "a,b \"q\".txt",
                                          "back\\slash.txt",
                                          "plain.txt"};
  std::set<std::string> paths;
  QSet<QString> shown;
  for (const std::string& name : names) {
    paths.insert(dir.Write(name, "needle").native());
    shown.insert(QString::fromStdString(kws::app::ShownPath(dir.path().native() + "/" + name)));
  }
  QCOMPARE(shown.size(), qsizetype(names.size()));
  const int n = static_cast<int>(names.size());
  const auto cells = [](Window& win) {
    QSet<QString> texts;
    for (int r = 0; r < win.rows()->rowCount(); ++r) texts.insert(win.cell(r, 1));
    return texts;
  };
  Window w;
  w.prepare(Q(dir.path()), "cb51", "needle");
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  QCOMPARE(w.rows()->rowCount(), n);
  QCOMPARE(cells(w), shown);
  for (const QString& text : cells(w)) {
    QVERIFY2(!text.contains('\n') && !text.contains('\r') && !text.contains(QChar(0x1B)) &&
                 !text.contains(QChar(0x202E)) && !text.contains(QChar(0xFFFD)),
             qPrintable(text));
    // One line as the grid lays it out: no line break or direction mark of Qt's own either.
    QTextLayout layout(text, w.grid()->font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    QVERIFY2(!layout.createLine().isValid(), qPrintable(text));
    layout.endLayout();
  }
  QVERIFY(w.messages.isEmpty());

  const QString saved = Q(dir.path() / "saved.TXT");
  w.form.WriteListFile(saved);
  QVERIFY(w.messages.isEmpty());
  Window loaded;
  loaded.form.ReadListFile(saved);
  QVERIFY2(loaded.messages.isEmpty(), qPrintable(loaded.messages.join('\n')));
  QCOMPARE(loaded.rows()->rowCount(), n);
  QCOMPARE(cells(loaded), shown);

  // Each row opens the file whose bytes it keeps.
  const auto opened = [&dir](Window& win, const char* noteName) -> std::set<std::string> {
    const QString note = Q(dir.path() / noteName);
    win.form.opener =
        QStringList{"/bin/sh", "-c", QString("printf '%s\\000' \"$1\" >>'%1'").arg(note), "opener"};
    for (int r = 0; r < win.rows()->rowCount(); ++r) {
      win.form.sg1CellDblClick(0, r);
      // An opener still running gives no set, and the comparison fails.
      if (!QTest::qWaitFor([&win] { return win.form.findChildren<QProcess*>().isEmpty(); }, kEventBoundMs))
        return std::set<std::string>{};
    }
    std::set<std::string> files;
    const std::string noted = kws::test::ReadFileBytes(note.toStdString());
    for (size_t at = 0, end; (end = noted.find('\0', at)) != std::string::npos; at = end + 1)
      files.insert(noted.substr(at, end - at));
    return files;
  };
  QVERIFY(opened(loaded, "opened") == paths);
  QVERIFY2(loaded.messages.isEmpty(), qPrintable(loaded.messages.join('\n')));

  // The loaded rows are searched again as listed files, by the window and by search_tree.
  loaded.setFindText("needle");
  loaded.tickOnly("cb51");
  loaded.get<QCheckBox>("onlylist")->setChecked(true);
  loaded.clickGo();
  QVERIFY(loaded.waitRunEnd());
  QVERIFY2(loaded.messages.isEmpty(), qPrintable(loaded.messages.join('\n')));
  QCOMPARE(loaded.text("Label7"), QString::number(n));
  QCOMPARE(loaded.text("Label5"), QString::number(n));
  QCOMPARE(cells(loaded), shown);
  if (HaveSearchTree()) {
    const TTreeRun tree = RunSearchTree({"-v", "--list", saved, "needle"});
    QCOMPARE(tree.exitCode, 0);
    QCOMPARE(tree.count, QString::number(n));
    QVERIFY2(tree.err.isEmpty(), qPrintable(tree.err));
  }

  // A list of one path a line as `find` writes the names' bytes (not UTF-8: read as GB18030)
  // loads each row as its line's bytes, which name the files (a name with a line break or ESC
  // is no such line).
  std::string pathLines;
  std::set<std::string> onALine;
  QSet<QString> onALineShown;
  for (const std::string& path : paths)
    if (path.find_first_of("\r\n\x1B") == std::string::npos) {
      pathLines += path + "\n";
      onALine.insert(path);
      onALineShown.insert(QString::fromStdString(kws::app::ShownPath(path)));
    }
  QCOMPARE(onALine.size(), names.size() - 3);
  const QString found = Q(dir.Write("found.txt", pathLines));
  Window listed;
  listed.form.ReadListFile(found);
  QVERIFY2(listed.messages.isEmpty(), qPrintable(listed.messages.join('\n')));
  QCOMPARE(cells(listed), onALineShown);
  QVERIFY(opened(listed, "opened-found") == onALine);
  QVERIFY2(listed.messages.isEmpty(), qPrintable(listed.messages.join('\n')));
  if (HaveSearchTree()) {
    const TTreeRun tree = RunSearchTree({"-v", "--list", found, "needle"});
    QCOMPARE(tree.exitCode, 0);
    QCOMPARE(tree.count, QString::number(onALine.size()));
    QVERIFY2(tree.err.isEmpty(), qPrintable(tree.err));
  }
}

// A list whose lines were broken (a name with a line feed saved unquoted, as the window once
// wrote it, and a quote that never closes) loads every row it holds and says which lines gave
// none and why; the rows after them are loaded. A name with ESC, as the window once saved it,
// loads as its bytes, and the rows after a name that spans lines are numbered by the file's lines.
void SearchFormTest::ListFile_BrokenLinesToldAndTheRestLoaded() {
  kws::test::TempDir dir;
  const QString file = Q(dir.Write("old.TXT",
                                   "1,/d/a.txt,1 B,t\r\n"
                                   "2,/d/line1\r\n"
                                   "line2.txt,2 B,t\r\n"
                                   "3,\"/d/b,c.txt,3 B,t\r\n"
                                   "4,/d/d.txt,4 B,t\r\n"
                                   "5,/d/esc\x1B[31m.txt,5 B,t\r\n"
                                   "6,\"/d/two\nlines.txt\",6 B,t\r\n"
                                   "7,/d/e.txt,7 B\r\n"
                                   "8,/d/f.txt,8 B,t\r\n"));
  Window w;
  w.form.ReadListFile(file);
  QCOMPARE(w.rows()->rowCount(), 5);
  QCOMPARE((QStringList{w.cell(0, 1), w.cell(1, 1), w.cell(2, 1), w.cell(3, 1), w.cell(4, 1)}),
           (QStringList{"/d/a.txt", "/d/d.txt", "/d/esc [31m.txt", "/d/two lines.txt", "/d/f.txt"}));
  QCOMPARE((QStringList{w.cell(0, 0), w.cell(1, 0), w.cell(2, 0), w.cell(3, 0), w.cell(4, 0)}),
           (QStringList{"1", "5", "6", "7", "10"}));
  const QString head = QStringLiteral("列表文件“%1”中有 4 行未调入：").arg(file);
  QCOMPARE(w.summaries, QStringList{head});
  QCOMPARE(w.messages,
           QStringList{head + "\n" +
                       QStringLiteral("第 2 行（只有 2 个字段，一行应有序号、路径、大小、时间 4 个字段）\n"
                                      "第 3 行（只有 3 个字段，一行应有序号、路径、大小、时间 4 个字段）\n"
                                      "第 4 行（引号没有闭合）\n"
                                      "第 9 行（只有 3 个字段，一行应有序号、路径、大小、时间 4 个字段）")});
  // The row keeps the name's bytes: saved again, it is a file URL of them.
  const QString saved = Q(dir.path() / "saved.TXT");
  w.form.WriteListFile(saved);
  QVERIFY(kws::test::ReadFileBytes(saved.toStdString()).find("6,file:///d/esc%1B[31m.txt,5 B,t\r\n") !=
          std::string::npos);
}

// A list file that is no regular file (a FIFO, which an open would wait on for ever) or that
// cannot be read is named with the reason, whether chosen in the dialog or given; the rows stay.
// search_tree --list tells the FIFO alike.
void SearchFormTest::ReadListFile_NotARegularFileToldWhy() {
  kws::test::TempDir dir;
  Window w;
  w.form.ReadListFile(Q(dir.Write("l.txt", "1,/x/a.txt,1 B,d\r\n")));
  const QString fifo = Q(dir.path() / "list.TXT");
  QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  w.form.execDialog = [&](QFileDialog& d) {
    d.selectFile(fifo);
    return true;
  };
  w.get<QToolButton>("loadlist")->click();
  const QString notRegular =
      QStringLiteral("无法读取列表文件“%1”：它不是普通文件（而是命名管道、套接字或设备）");
  QCOMPARE(w.messages, QStringList{notRegular.arg(fifo)});
  QCOMPARE(w.rows()->rowCount(), 1);
  if (HaveSearchTree()) {
    // search_tree --list does not wait on the pipe either: it says why and exits with 1.
    const TTreeRun tree = RunSearchTree({"--list", fifo, "x"});
    QCOMPARE(tree.exitCode, 1);
    QCOMPARE(tree.err, QString("search_tree: cannot read %1: not a regular file\n").arg(fifo));
  }
  const QString locked = Q(dir.Write("locked.TXT", "1,/x/b.txt,1 B,d\r\n"));
  ::chmod(locked.toLocal8Bit().constData(), 0);
  if (::geteuid() != 0) {  // root reads every file
    w.form.ReadListFile(locked);
    QCOMPARE(w.messages.size(), 2);
    QVERIFY2(w.messages[1].startsWith(QStringLiteral("无法读取列表文件“") + locked + QStringLiteral("”：")),
             qPrintable(w.messages[1]));
    QCOMPARE(w.rows()->rowCount(), 1);
  }
}
