// The search window driven offscreen (the test class: searchform_test.h), its runs: the grid filled
// in order and back to idle, stopping, closing during a run, the rows' size and time columns, the
// opener, and search_tree beside the window.
#include "tests/app/searchform_test.h"

void SearchFormTest::GobtnClick_RunFillsGridAndReturnsIdle() {
  kws::test::TempDir dir;
  dir.Write("a.txt", "alpha");
  dir.Write("sub/b.txt", std::string(1024, 'b') + "beta");
  dir.Write("c.txt", "nothing");
  dir.Write("d.pas", "alpha");  // *.pas is not ticked
  Window w;
  w.prepare(Q(dir.path()), "cb51", "alpha, beta");
  w.clickGo();
  QVERIFY(w.form.running());
  QVERIFY(!w.get<QWidget>("Panel4")->isEnabled());
  QCOMPARE(w.get<QToolButton>("Gobtn")->toolTip(), QStringLiteral("停止"));
  QVERIFY(w.waitRunEnd());
  QCOMPARE(w.text("Label7"), QString("3"));
  QCOMPARE(w.text("Label9"), QString("3"));
  QCOMPARE(w.text("Label5"), QString("2"));
  QCOMPARE(w.get<QToolButton>("Gobtn")->toolTip(), QStringLiteral("开始"));
  QVERIFY(!w.get<QWidget>("Finding")->isVisibleTo(&w.form));
  QCOMPARE(w.rows()->rowCount(), 2);
  QStringList paths{w.cell(0, 1), w.cell(1, 1)};
  paths.sort();
  QCOMPARE(paths, (QStringList{Q(dir.path() / "a.txt"), Q(dir.path() / "sub/b.txt")}));
  const int bRow = w.cell(0, 1).endsWith("b.txt") ? 0 : 1;
  QCOMPARE(w.cell(0, 0), QString("1"));
  QCOMPARE(w.cell(1, 0), QString("2"));
  QCOMPARE(w.cell(1 - bRow, 2), QString("5 B"));
  QCOMPARE(w.cell(bRow, 2), QString("1") + QLocale::system().decimalPoint() + "00 KB");
  QVERIFY(!w.cell(0, 3).isEmpty());
}

void SearchFormTest::GobtnClick_OnlyListedFiles() {
  kws::test::TempDir dir;
  const auto a = dir.Write("a.txt", "key");
  dir.Write("b.txt", "key");  // not in the list
  const auto listFile = dir.Write("list.txt", "1," + a.string() + ",5 B,x\r\n");
  Window w;
  w.form.ReadListFile(Q(listFile));
  w.get<QCheckBox>("onlylist")->setChecked(true);
  w.setFindText("key");
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  QCOMPARE(w.text("Label7"), QString("1"));
  QCOMPARE(w.rows()->rowCount(), 1);
  QCOMPARE(w.cell(0, 1), Q(a));
}

void SearchFormTest::GobtnClick_SecondClickStops() {
  kws::test::TempDir dir;
  for (int i = 0; i < 3000; ++i) dir.Write("f" + std::to_string(i) + ".txt", "hit");
  Window w;
  w.prepare(Q(dir.path()), "cb51", "hit");
  w.clickGo();
  // The stop is read after the file in hand: the run ends early, with a row for every file
  // searched.
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  QCOMPARE(w.text("Label7"), QString("3000"));
  QVERIFY(w.text("Label9").toInt() < 3000);
  QCOMPARE(w.rows()->rowCount(), w.text("Label9").toInt());
  QCOMPARE(w.text("Label5"), w.text("Label9"));
}

// A stop shows at once: the button is disabled and says it is stopping, as does the status bar,
// until the worker has ended; the status bar then says the run was stopped. The next run starts
// without it.
void SearchFormTest::GobtnClick_StopShowsAtOnceAndIsTold() {
  kws::test::TempDir dir;
  for (int i = 0; i < 3000; ++i) dir.Write("f" + std::to_string(i) + ".txt", "hit");
  Window w;
  w.prepare(Q(dir.path()), "cb51", "hit");
  auto* go = w.get<QToolButton>("Gobtn");
  w.clickGo();
  QCOMPARE(w.text("runState"), QString());
  w.clickGo();
  QVERIFY(w.form.running() && w.form.stopping());
  QVERIFY(!go->isEnabled());
  QCOMPARE(go->toolTip(), QStringLiteral("正在停止…"));
  QCOMPARE(w.text("runState"), QStringLiteral("正在停止…"));
  QVERIFY(w.waitRunEnd());
  QVERIFY(go->isEnabled());
  QCOMPARE(go->toolTip(), QStringLiteral("开始"));
  QCOMPARE(w.text("runState"), QStringLiteral("搜索已停止"));
  QVERIFY(w.text("Label9").toInt() < 3000);
  // A run that ends by itself says nothing of a stop.
  w.setFolder(Q(dir.Write("one/a.txt", "hit").parent_path()));
  w.clickGo();
  QCOMPARE(w.text("runState"), QString());
  QVERIFY(w.waitRunEnd());
  QCOMPARE(w.text("runState"), QString());
  QCOMPARE(w.rows()->rowCount(), 1);
}

// The busy indicator keeps its place while hidden: the look buttons beside it do not move when a
// run starts.
void SearchFormTest::Finding_LookButtonsStayInPlace() {
  kws::test::TempDir dir;
  for (int i = 0; i < 500; ++i) dir.Write("f" + std::to_string(i) + ".txt", "hit");
  Window w;
  w.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w.form, kEventBoundMs));
  const auto place = [&w](const char* name) {
    auto* b = w.get<QWidget>(name);
    return QRect(b->mapTo(&w.form, QPoint(0, 0)), b->size());
  };
  const QRect dark = place("rb1"), light = place("rb2");
  w.prepare(Q(dir.path()), "cb51", "hit");
  w.clickGo();
  QVERIFY(w.get<QWidget>("Finding")->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QCOMPARE(place("rb1"), dark);
  QCOMPARE(place("rb2"), light);
  QVERIFY(w.waitRunEnd());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QCOMPARE(place("rb1"), dark);
}

void SearchFormTest::GobtnClick_RunsBackToBack() {
  kws::test::TempDir dir;
  dir.Write("a.txt", "hit");
  Window w;
  w.prepare(Q(dir.path()), "cb51", "hit");
  for (int run = 0; run < 5; ++run) {
    w.clickGo();
    // Start the next run as soon as the window is idle, before the ended worker is joined.
    while (w.form.running()) QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  QVERIFY(w.waitRunEnd(5));
  QCOMPARE(w.rows()->rowCount(), 1);
  QCOMPARE(w.text("Label5"), QString("1"));
}

void SearchFormTest::closeEvent_DuringRunClosesAfterWorker() {
  kws::test::TempDir dir;
  for (int i = 0; i < 3000; ++i) dir.Write("f" + std::to_string(i) + ".txt", "hit");
  Window w;
  w.form.show();
  w.prepare(Q(dir.path()), "cb51", "hit");
  w.clickGo();
  QVERIFY(!w.form.close());
  QVERIFY(w.form.isVisible());
  QVERIFY(w.form.stopping());
  QVERIFY(!w.get<QToolButton>("Gobtn")->isEnabled());
  QCOMPARE(w.text("runState"), QStringLiteral("正在停止…"));
  QVERIFY(w.waitRunEnd());
  QVERIFY(!w.form.isVisible());
  QVERIFY(w.text("Label9").toInt() < 3000);
  QCOMPARE(w.rows()->rowCount(), w.text("Label9").toInt());
}

// A run's batches wait for the next show (a few a second) and keep their order and their paths'
// bytes; the run's end shows every row and the counters at once, each row's texts made from the
// size and time its hit came with (none when it came without one), never from the file, which is
// not looked up: the sizes and times given here are not the files' own, and one file is not
// there at all. Outside a run a row shows at once.
void SearchFormTest::HitGrid_BatchesShownInOrderWhenTheRunEnds() {
  kws::test::TempDir dir;
  const std::filesystem::path a = dir.Write("a.txt", "x");
  const std::filesystem::path odd = dir.Write("\xD6\xD0.txt", "abc");  // not UTF-8
  const std::filesystem::path gone = dir.path() / "gone.txt";
  const qint64 aMs = 1700000000123, oddMs = 1600000000999;
  const kws::app::THit hitA{a, {1024, true, aMs}}, hitOdd{odd, {3, true, oddMs}},
      hitGone{gone, {5 << 20, false, 0}};
  Window w;
  auto* grid = qobject_cast<kws::app::THitGrid*>(w.rows());
  QVERIFY(grid);
  w.form.beginfinding();
  w.form.showfilecounts(9);
  w.form.addlists({hitA, hitOdd});
  w.form.showfinishes(2);
  QCOMPARE(w.rows()->rowCount(), 0);
  QCOMPARE((QStringList{w.text("Label5"), w.text("Label7"), w.text("Label9")}), (QStringList{"0", "0", "0"}));
  QTRY_COMPARE_WITH_TIMEOUT(w.rows()->rowCount(), 2, kEventBoundMs);
  QCOMPARE((QStringList{w.text("Label5"), w.text("Label7"), w.text("Label9")}), (QStringList{"2", "9", "2"}));
  w.form.addlists({hitGone});
  w.form.addlists({hitA});
  w.form.showfinishes(5);
  w.form.endfinding();
  QCOMPARE(w.rows()->rowCount(), 4);
  QCOMPARE((QStringList{w.text("Label5"), w.text("Label7"), w.text("Label9")}), (QStringList{"4", "9", "5"}));
  const QString point = QLocale::system().decimalPoint();
  const QString aTime = TimeText(QDateTime::fromMSecsSinceEpoch(aMs));
  const QStringList expected[] = {
      {"1", Q(a), "1" + point + "00 KB", aTime},
      {"2", Q(dir.path()) + "/\\xD6\\xD0.txt", "3 B", TimeText(QDateTime::fromMSecsSinceEpoch(oddMs))},
      {"3", Q(gone), "5" + point + "00 MB", ""},
      {"4", Q(a), "1" + point + "00 KB", aTime},
  };
  const std::filesystem::path paths[] = {a, odd, gone, a};
  for (int r = 0; r < 4; ++r) {
    QCOMPARE((QStringList{w.cell(r, 0), w.cell(r, 1), w.cell(r, 2), w.cell(r, 3)}), expected[r]);
    QCOMPARE(grid->Path(r), paths[r].native());
  }
  QCOMPARE(w.rows()->index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
  QCOMPARE(w.rows()->index(0, 3).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
  QVERIFY(w.waitRunEnd());
  // Idle: a row shows at once and counts.
  w.form.addlist(hitOdd);
  QCOMPARE(w.rows()->rowCount(), 5);
  QCOMPARE(w.cell(4, 0), QString("5"));
  QCOMPARE(w.text("Label5"), QString("5"));
}

// A run over hits of every kind the window reads (text files of several sizes, a PDF, a workbook,
// a Word document): each hit's file is opened as often as the worker alone opens it (search_tree's
// run, its routine's open), the kernel counting (inotify): the window's thread opens no hit again
// for its row (it opened and looked up each once more, which over 20,000 hits was most of its
// work). Each row shows the file's size and last-write time as the system tells them
// (QFileInfo, the oracle).
void SearchFormTest::GobtnClick_HitRowsShowTheirFilesWithoutOpeningThemAgain() {
  kws::test::TempDir dir;
  constexpr int kTextHits = 40;
  std::vector<std::filesystem::path> hits;
  for (int i = 0; i < kTextHits; ++i)
    hits.push_back(dir.Write("t" + std::to_string(i) + ".txt", std::string(size_t(i) * 97, 'x') + " needle"));
  for (int i = 0; i < 10; ++i) dir.Write("miss" + std::to_string(i) + ".txt", "nothing");
  hits.push_back(dir.Write("p.pdf", kws::test::MakePdf({{u"a needle here"}})));
  hits.push_back(dir.Write("w.xlsx", OneSheetBook("S", SheetPart(TextCell(1, "the needle")))));
  kws::test::Word6Document doc;
  doc.pieces = {"the needle\r"};
  hits.push_back(dir.Write("d.doc", kws::test::Word6File(doc)));
  const char* const masks = "*.doc,*.xlsx,*.pdf,*.txt";

  // The oracle of the opens: the worker alone, as search_tree runs it.
  struct TNames final : kws::app::TSearchView {
    void showfilecounts(int32_t) override {}
    void showfinishes(int32_t) override {}
    void addlist(const kws::app::THit&) override { ++hits; }
    void showmessage(const std::u16string&) override {}
    void endfinding() override {}
    int hits = 0;
  } alone;
  std::map<std::string, int> workerOpens;
  {
    kws::test::OpenWatch watch(dir.path());
    QVERIFY(watch.watching());
    kws::app::TFindText routines;
    kws::app::TInlineHandOver handover;
    std::atomic<bool> stop{false};
    kws::app::TMyThread worker(nullptr, dir.path(), masks, u"needle", routines, handover, alone, stop);
    worker.Run();
    watch.Collect();
    QVERIFY(!watch.overflowed);
    workerOpens = watch.opens;
  }
  QCOMPARE(alone.hits, int(hits.size()));

  Window w;
  w.prepare(Q(dir.path()), "cb1", "needle");
  for (const char* box : {"cb5", "cb6", "cb51"}) w.get<QCheckBox>(box)->setChecked(true);
  kws::test::OpenWatch watch(dir.path());
  QVERIFY(watch.watching());
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  watch.Collect();
  QVERIFY(!watch.overflowed);
  QCOMPARE(w.messages, QStringList());
  for (const std::filesystem::path& hit : hits) {
    const std::string name = hit.filename().string();
    QVERIFY2(workerOpens[name] >= 1, name.c_str());
    QVERIFY2(watch.opens[name] == workerOpens[name],
             qPrintable(QString("%1 opened %2 times in the window's run, %3 by the worker alone")
                            .arg(QString::fromStdString(name))
                            .arg(watch.opens[name])
                            .arg(workerOpens[name])));
  }
  QCOMPARE(w.rows()->rowCount(), int(hits.size()));
  QSet<QString> rows;
  for (int r = 0; r < w.rows()->rowCount(); ++r) {
    const QFileInfo file(w.cell(r, 1));
    QVERIFY2(file.exists(), qPrintable(w.cell(r, 1)));
    rows << file.fileName();
    QCOMPARE(w.cell(r, 2), TsearchForm::SizeText(uint64_t(file.size()), QLocale::system()));
    QCOMPARE(w.cell(r, 3), TimeText(file.lastModified()));
  }
  QCOMPARE(rows.size(), int(hits.size()));
}

void SearchFormTest::SizeText_Ranges() {
  const QLocale c(QLocale::C), de(QLocale::German);
  QCOMPARE(TsearchForm::SizeText(0, c), QString("0 B"));
  QCOMPARE(TsearchForm::SizeText(1023, c), QString("1023 B"));
  QCOMPARE(TsearchForm::SizeText(1024, c), QString("1.00 KB"));
  QCOMPARE(TsearchForm::SizeText(1024, de), QString("1,00 KB"));
  QCOMPARE(TsearchForm::SizeText(1048576, c), QString("1.00 MB"));
  QCOMPARE(TsearchForm::SizeText(1073741823, c), QString("1024.00 MB"));
  QCOMPARE(TsearchForm::SizeText(4294967296ull + 100, c), QString("4.00 GB"));
}

// The time column has one form whatever the locale, the one search_tree prints: "yyyy/M/d
// H:mm:ss" in local time, the time left out at midnight; a list saved with another form still
// loads as it stands. Run under C.UTF-8 and under zh_CN.UTF-8 (CTest app_window_time_*).
void SearchFormTest::TimeColumn_OneFormInEveryLocale() {
  const struct {
    QDateTime time;
    QString text;
  } cases[] = {
      {QDateTime(QDate(2026, 12, 13), QTime(7, 32, 23, 999), Qt::LocalTime), "2026/12/13 7:32:23"},
      {QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5), Qt::LocalTime), "2024/3/5 13:04:05"},
      {QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::LocalTime), "2024/3/5"},
      {QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), Qt::LocalTime), "1969/12/31 23:59:59"},
  };
  // The run really is in the locale CTest gives it.
  if (qEnvironmentVariable("LC_ALL").startsWith("zh_CN"))
    QCOMPARE(QLocale::system().language(), QLocale::Chinese);
  for (const auto& c : cases) QCOMPARE(TimeText(c.time), c.text);

  // A hit's row, the list the window saves and search_tree's hit line carry the same text.
  kws::test::TempDir dir;
  const auto file = dir.Write("a.txt", "needle");
  const QDateTime when(QDate(2026, 12, 13), QTime(7, 32, 23), Qt::LocalTime);
  QFile f(Q(file));
  QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime));
  f.close();
  Window w;
  w.prepare(Q(dir.path()), "cb51", "needle");
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  QCOMPARE(w.cell(0, 3), QString("2026/12/13 7:32:23"));
  const QString saved = Q(dir.path() / "saved.CSV");
  w.form.WriteListFile(saved);
  QCOMPARE(QString::fromStdString(kws::test::ReadFileBytes(saved.toStdString())),
           QString("1,%1,6 B,2026/12/13 7:32:23\r\n").arg(Q(file)));
  if (HaveSearchTree()) {
    QProcess p;
    p.start(qEnvironmentVariable("KWS_SEARCH_TREE"), {Q(dir.path()), "*.txt", "needle"});
    QVERIFY(p.waitForFinished(kRunBoundMs));
    QVERIFY2(QString::fromUtf8(p.readAllStandardOutput())
                 .contains(QString("hit 1\t%1\t6 B\t2026/12/13 7:32:23\n").arg(Q(file))),
             "search_tree prints another time text");
  }
  // Lists saved before in the locale's forms load with their texts as they stand.
  w.form.ReadListFile(Q(dir.Write("old.TXT",
                                  "1,/x/a.txt,1 B,13 Dec 2026 07:32:23\r\n"
                                  "2,/x/b.txt,2 B,2026/12/13 07:32:23\r\n")));
  QCOMPARE(w.rows()->rowCount(), 2);
  QCOMPARE(w.cell(0, 3), QString("13 Dec 2026 07:32:23"));
  QCOMPARE(w.cell(1, 3), QString("2026/12/13 07:32:23"));
}

// A double click hands the file to the desktop's opener; the window says when no application
// took it (the opener's exit status, as xdg-open gives it: 3 when no application is found, 4
// when the one found fails) or when there is no opener, and when the file is gone (also when the
// opener finds it gone: 2). An opener that ends with a failure after it has run a while ended
// with the application it waited for (xdg-open outside a desktop environment): the application
// was closed, which is told nowhere (it was told as "no application"). Stand-in openers note what
// they were given.
void SearchFormTest::sg1CellDblClick_OpenerExitStatusTold() {
  kws::test::TempDir dir;
  const auto a = dir.Write("a b,c.txt", "x");
  const QString gone = Q(dir.path() / "gone.txt");
  const auto list = dir.Write("l.txt", "1,\"" + a.string() + "\",1 B,d\r\n2," + gone.toStdString() +
                                           ",1 B,d\r\n3," + dir.path().string() + ",1 B,d\r\n");
  const QString note = Q(dir.path() / "opened");
  const auto opener = [&note](int status, double seconds = 0) {
    return QStringList{
        "/bin/sh", "-c",
        QString("printf '%s' \"$1\" >>'%1'; sleep %3; exit %2").arg(note).arg(status).arg(seconds), "opener"};
  };
  const auto openers = [](Window& win) { return win.form.findChildren<QProcess*>().size(); };
  Window w;
  // The openers that fail end at once: told however long a busy machine takes to start them
  // (only a hung one waits this long).
  w.form.openerSettleMs = kEventBoundMs;
  w.form.ReadListFile(Q(list));
  QCOMPARE(w.rows()->rowCount(), 3);
  w.form.opener = opener(0);
  for (int r = 0; r < 3; ++r) w.form.sg1CellDblClick(0, r);
  QTRY_COMPARE_WITH_TIMEOUT(openers(w), qsizetype(0), kEventBoundMs);
  QCOMPARE(QString::fromStdString(kws::test::ReadFileBytes(note.toStdString())), Q(a));
  QCOMPARE(w.messages, (QStringList{QStringLiteral("文件不存在：") + gone,
                                    QStringLiteral("文件不存在：") + Q(dir.path())}));
  const QString none = QStringLiteral("没有可以打开此文件的应用程序：") + Q(a);
  w.form.opener = opener(3);
  w.form.sg1CellDblClick(0, 0);
  QTRY_COMPARE_WITH_TIMEOUT(w.messages.size(), 3, kEventBoundMs);
  QCOMPARE(w.messages[2], none);
  w.form.opener = QStringList{Q(dir.path() / "no-such-opener")};
  w.form.sg1CellDblClick(0, 0);
  QTRY_COMPARE_WITH_TIMEOUT(w.messages.size(), 4, kEventBoundMs);
  QCOMPARE(w.messages[3], none);
  w.form.opener = opener(4);
  w.form.sg1CellDblClick(0, 0);
  QTRY_COMPARE_WITH_TIMEOUT(w.messages.size(), 5, kEventBoundMs);
  QCOMPARE(w.messages[4], none);
  w.form.opener = opener(2);
  w.form.sg1CellDblClick(0, 0);
  QTRY_COMPARE_WITH_TIMEOUT(w.messages.size(), 6, kEventBoundMs);
  QCOMPARE(w.messages[5], QStringLiteral("文件不存在：") + Q(a));
  // Ended with the application, past the time an opener takes to open: nothing to tell (they end
  // a second after they start, however soon a busy machine starts them).
  w.form.openerSettleMs = 200;
  for (int status : {4, 3, 1}) {
    w.form.opener = opener(status, 1);
    w.form.sg1CellDblClick(0, 0);
    QTRY_COMPARE_WITH_TIMEOUT(openers(w), qsizetype(0), kEventBoundMs);
    QCOMPARE(w.messages.size(), 6);
  }
  QTRY_COMPARE_WITH_TIMEOUT(openers(w), qsizetype(0), kEventBoundMs);
}

// The window and search_tree over the same tree: the same rows in the same order, the same
// sizes and counters; a list the window saved is read by search_tree --list.
void SearchFormTest::SearchTree_SameRowsAndReadsSavedList() {
  if (!HaveSearchTree()) QSKIP("search_tree is not built (KWS_SEARCH_TREE)");
  kws::test::TempDir dir;
  for (int i = 0; i < 400; ++i)
    dir.Write("d" + std::to_string(i % 9) + "/f" + std::to_string(i) + (i % 2 ? ".txt" : ".pas"),
              i % 7 == 0 ? std::string(i * 5, 'x') + " needle" : "hay");
  dir.Write("odd, \"name\".txt", "needle");
  Window w;
  w.setFolder(Q(dir.path()));
  w.tickOnly("cb51");
  w.get<QCheckBox>("cb52")->setChecked(true);
  w.setFindText("needle");
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  const TTreeRun tree = RunSearchTree({Q(dir.path()), "*.txt,*.pas", "needle"});
  QCOMPARE(tree.exitCode, 0);
  QStringList rows, sizes;
  for (int r = 0; r < w.rows()->rowCount(); ++r) {
    rows << w.cell(r, 1);
    sizes << w.cell(r, 2);
    QCOMPARE(w.cell(r, 0), QString::number(r + 1));
  }
  QCOMPARE(rows.size(), 59);
  QCOMPARE(rows, tree.hits);
  if (QLocale::system().decimalPoint() == ".") QCOMPARE(sizes, tree.sizes);
  QCOMPARE(w.text("Label7"), tree.files);
  QCOMPARE(w.text("Label9"), tree.searched);
  QCOMPARE(w.text("Label5"), tree.count);

  const QString saved = Q(dir.path() / "saved.TXT");
  w.form.WriteListFile(saved);
  const TTreeRun listed = RunSearchTree({"--list", saved, "needle"});
  QCOMPARE(listed.exitCode, 0);
  QCOMPARE(listed.files, QString("59"));
  QCOMPARE(listed.searched, QString("59"));
  QCOMPARE(listed.hits, rows);
}

// search_tree on a folder that is not there, or on a file, says so and exits with 1.
void SearchFormTest::SearchTree_MissingFolderFails() {
  if (!HaveSearchTree()) QSKIP("search_tree is not built (KWS_SEARCH_TREE)");
  kws::test::TempDir dir;
  const TTreeRun gone = RunSearchTree({Q(dir.path() / "gone"), "*.txt", "x"});
  QCOMPARE(gone.exitCode, 1);
  QVERIFY2(gone.err.contains("no such folder: " + Q(dir.path() / "gone")), qPrintable(gone.err));
  QVERIFY(gone.files.isEmpty());
  const TTreeRun file = RunSearchTree({Q(dir.Write("f.txt", "x")), "*.txt", "x"});
  QCOMPARE(file.exitCode, 1);
  QVERIFY2(file.err.contains("not a folder"), qPrintable(file.err));
  const TTreeRun list = RunSearchTree({"--list", Q(dir.path() / "nolist.txt"), "x"});
  QCOMPARE(list.exitCode, 1);
}
