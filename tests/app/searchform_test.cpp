// The search window driven offscreen (the test class: searchform_test.h), its start and input: the
// window at its start, the messages before a run, the keyword field (long texts, its edits and
// menu) and the path field; and the test executable's main.
#include "tests/app/searchform_test.h"

void SearchFormTest::Window_StartState() {
  Window w;
  QCOMPARE(w.form.windowTitle(), QStringLiteral("在文件中查找文本"));
  // The designed client size, made smaller only by a smaller screen (800 wide offscreen).
  QCOMPARE(w.form.size(), QSize(982, 577).boundedTo(w.form.screen()->availableGeometry().size()));
  QCOMPARE(w.get<QToolButton>("Gobtn")->toolTip(), QStringLiteral("执行"));
  QVERIFY(w.get<QCheckBox>("cb1")->isChecked() && w.get<QCheckBox>("cb2")->isChecked() &&
          w.get<QCheckBox>("cb3")->isChecked());
  QVERIFY(!w.get<QCheckBox>("cb4")->isChecked() && !w.get<QCheckBox>("cb52")->isChecked());
  QCOMPARE(w.get<QCheckBox>("cb51")->text(), QStringLiteral("*.txt"));
  QVERIFY(!w.get<QCheckBox>("onlylist")->isChecked());
  QCOMPARE(w.get<QLabel>("onlylistCaption")->text(), QStringLiteral("只搜索列表中的文件"));
  QVERIFY(!w.get<QLineEdit>("pathedit")->isReadOnly());
  QCOMPARE(w.get<QLineEdit>("pathedit")->font(), w.form.font());
  QCOMPARE(w.rows()->rowCount(), 0);
  QCOMPARE(w.rows()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("包含文本的文件"));
  QCOMPARE(w.text("Label6"), QStringLiteral("共找到符合类型的文件数"));
  QCOMPARE(w.text("Label7"), QString());
  QVERIFY(w.get<QWidget>("rb1")->property("checked").toBool());
  QVERIFY(!w.get<QWidget>("Finding")->isVisibleTo(&w.form));
}

void SearchFormTest::GobtnClick_InputMessages() {
  kws::test::TempDir dir;
  Window w;
  w.prepare(Q(dir.path()), "", "x");
  w.clickGo();
  QCOMPARE(w.messages, QStringList{QStringLiteral("没有勾选文件类型！")});
  w.tickOnly("cb51");
  w.setFindText("   ");
  w.clickGo();
  QCOMPARE(w.messages.value(1), QStringLiteral("没有输入要查找的文本！"));
  QVERIFY(w.idle());
  // No folder, a folder that is not there, a file in its place and a folder that cannot be
  // read: each says so and starts nothing.
  w.setFindText("x");
  w.setFolder("");
  w.clickGo();
  QCOMPARE(w.messages.value(2), QStringLiteral("没有选择文件夹！"));
  const QString gone = Q(dir.path() / "gone");
  w.setFolder(gone);
  w.clickGo();
  QCOMPARE(w.messages.value(3), QStringLiteral("文件夹不存在：") + gone);
  const QString file = Q(dir.Write("file.txt", "x"));
  w.setFolder(file);
  w.clickGo();
  QCOMPARE(w.messages.value(4), QStringLiteral("不是文件夹：") + file);
  // A folder that cannot be read is named with the system's reason: one without permission
  // (root reads every folder), and one past the path length limit.
  const auto locked = dir.path() / "locked";
  std::filesystem::create_directory(locked);
  ::chmod(locked.c_str(), 0);
  kws::test::DeepFolder deep(dir.path(), std::string(200, 'd'), 25);
  const QString far = Q(deep.Path(25));
  const auto reason = [](std::errc e) { return QString::fromStdString(std::make_error_code(e).message()); };
  std::vector<std::pair<QString, QString>> unreadable{{far, reason(std::errc::filename_too_long)}};
  if (!QDir(Q(locked)).isReadable()) unreadable.emplace_back(Q(locked), reason(std::errc::permission_denied));
  for (const auto& [folder, why] : unreadable) {
    w.setFolder(folder);
    w.clickGo();
    QCOMPARE(w.messages.value(5), QStringLiteral("无法读取文件夹：%1（%2）").arg(folder, why));
    w.messages.removeLast();
  }
  ::chmod(locked.c_str(), 0700);
  QVERIFY(w.idle());
  QCOMPARE(w.text("Label7"), QString());
  // With "only listed files" and an empty grid: there is no list to search.
  w.get<QCheckBox>("onlylist")->setChecked(true);
  w.clickGo();
  QCOMPARE(w.messages.value(5), QStringLiteral("没有可搜索的列表！"));
  QTest::keyClick(w.get<QLineEdit>("findtxtedit"), Qt::Key_Return);
  QCOMPARE(w.messages.value(6), QStringLiteral("没有可搜索的列表！"));
  QVERIFY(w.idle());
  QCOMPARE(w.text("Label7"), QString());
}

// Keywords split at "," and at the full-width comma "，" a Chinese input method types, as in
// search_tree; keywords that are all empty once split start nothing.
void SearchFormTest::Keywords_FullWidthCommaAndEmptyKeywords() {
  kws::test::TempDir dir;
  dir.Write("a.txt", "2024季度报告");
  dir.Write("b.txt", "年度计划草案");
  dir.Write("c.txt", "季度报告，年度计划 as one");
  dir.Write("d.txt", "nothing");
  Window w;
  w.prepare(Q(dir.path()), "cb51", QStringLiteral("季度报告，年度计划"));
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  QStringList rows;
  for (int r = 0; r < w.rows()->rowCount(); ++r) rows << QFileInfo(w.cell(r, 1)).fileName();
  rows.sort();
  QCOMPARE(rows, (QStringList{"a.txt", "b.txt", "c.txt"}));
  if (HaveSearchTree()) {
    const TTreeRun tree = RunSearchTree({Q(dir.path()), "*.txt", QStringLiteral("季度报告，年度计划")});
    QCOMPARE(tree.count, QString("3"));
  }
  for (const QString& none : {QStringLiteral(",,"), QStringLiteral("，，"), QStringLiteral(" ， , "),
                              QStringLiteral("\t"), QStringLiteral(" \t，\u3000")}) {
    w.messages.clear();
    w.setFindText(none);
    w.clickGo();
    QCOMPARE(w.messages, QStringList{QStringLiteral("没有输入要查找的文本！")});
    QVERIFY(w.idle());
    QCOMPARE(w.rows()->rowCount(), 3);  // the last run's rows stay
  }
}

// A keyword text of 100 KB pasted into the keyword field is taken whole (a line edit kept 32,767
// characters and cut the rest without a word): the run finds what search_tree finds with it. A
// workbook keeps the blanks beside the commas in its keyword (" AfterBrokenWord "), a text file
// drops them.
void SearchFormTest::Keywords_LongTextTakenWhole() {
  kws::test::TempDir dir;
  dir.Write("alone.xlsx", OneSheetBook("S", SheetPart(TextCell(1, "AfterBrokenWord"))));
  dir.Write("between.xlsx", OneSheetBook("S", SheetPart(TextCell(1, "see AfterBrokenWord here"))));
  dir.Write("alone.txt", "AfterBrokenWord");
  const QString findtxt = QStringLiteral(", ").repeated(20000) + "AfterBrokenWord" +
                          QStringLiteral(" ,").repeated(20000) + QString(20000, ' ');
  Window w;
  w.prepare(Q(dir.path()), "cb5", QString());
  w.get<QCheckBox>("cb51")->setChecked(true);
  auto* field = w.keywords();
  QGuiApplication::clipboard()->setText(findtxt);
  QTest::keySequence(field, QKeySequence::Paste);
  QCOMPARE(field->text().size(), findtxt.size());
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  QCOMPARE(w.messages, QStringList());
  QStringList rows;
  for (int r = 0; r < w.rows()->rowCount(); ++r) rows << w.cell(r, 1);
  rows.sort();
  QCOMPARE(rows, (QStringList{Q(dir.path() / "alone.txt"), Q(dir.path() / "between.xlsx")}));
  if (HaveSearchTree()) {
    TTreeRun tree = RunSearchTree({Q(dir.path()), "*.xlsx,*.txt", findtxt});
    QCOMPARE(tree.exitCode, 0);
    tree.hits.sort();
    QCOMPARE(tree.hits, rows);
  }
}

// The keyword field holding a pasted text of 900,000 characters, with the focus in the shown
// window, lays out no more than its window while nothing happens: the blinking cursor paints the
// field (it blinked, and each blink laid out, shaped and drew the whole text: half a processor
// and more), and nothing changes its text. The processor time it takes is measured in
// bench/window (`window_run --idle`).
void SearchFormTest::Keywords_LongTextIdleFieldPaintsItsWindowOnly() {
  Window w;
  PasteIntoShownField(w, LongKeywordText());
  TFieldWork work(w.keywords());
  QTRY_VERIFY_WITH_TIMEOUT(work.paints >= 4, kEventBoundMs);  // two blinks on and two off
  QVERIFY2(work.most <= kMostLaidOut, qPrintable(work.told()));
  QCOMPARE(work.changes, 0);
  QVERIFY(w.keywords()->hasFocus());
}

// With a keyword text of 900,000 characters, keys typed into the field and a run over one small
// workbook lay out no more than the field's window at each paint and each change: a line edit
// laid out, shaped and drew its whole text at every key and every paint (a run paints the field
// as it is disabled and enabled again and takes the focus back; in a Release build the seven keys
// cost 5.3 s and the run 3.2 s). The processor time they take is measured in bench/window
// (`window_run`, "run-cpu"). The keys typed reach the run's keywords.
void SearchFormTest::Keywords_LongTextRunAndKeysLayOutTheWindowOnly() {
  kws::test::TempDir dir;
  dir.Write("book.xlsx", OneSheetBook("S", SheetPart(TextCell(1, "新的年度计划"))));
  Window w;
  w.prepare(Q(dir.path()), "cb5", QString());
  PasteIntoShownField(w, LongKeywordText());
  {
    TFieldWork keys(w.keywords());
    QTest::keyClick(w.keywords(), Qt::Key_Home);
    QTest::keyClick(w.keywords(), Qt::Key_End);
    Type(w.keywords(), QStringLiteral(",年度计划"));
    QVERIFY(w.keywords()->text().endsWith(QStringLiteral(",年度计划")));
    QTRY_VERIFY_WITH_TIMEOUT(keys.paints > 0, kEventBoundMs);
    QVERIFY2(keys.changes >= 5 && keys.most <= kMostLaidOut, qPrintable("7 keys: " + keys.told()));
  }
  TFieldWork run(w.keywords());
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  QCOMPARE(w.messages, QStringList());
  QCOMPARE(w.rows()->rowCount(), 1);
  QTRY_VERIFY_WITH_TIMEOUT(run.paints > 0, kEventBoundMs);
  QVERIFY2(run.most <= kMostLaidOut, qPrintable("the run: " + run.told()));
}

// The keyword field edits a text as a line edit does, a long one too (20,000 characters, of which
// the line edit holds a window): the same keys given to a plain line edit holding the same text
// leave the same text, cursor, selection and clipboard, and the field's line edit never holds
// more than twice its window. Undo gives back the same text; the cursor then stands after what
// came back (a line edit's may be elsewhere), so only the text is compared.
void SearchFormTest::Keywords_EditsAsALineEdit() {
  using TStep = std::function<void(QWidget*)>;
  const auto keys = [](QKeySequence::StandardKey key, int times = 1) {
    return TStep([=](QWidget* w) {
      for (int i = 0; i < times; ++i) QTest::keySequence(w, key);
    });
  };
  const auto key = [](Qt::Key key, int times = 1, Qt::KeyboardModifiers mods = {}) {
    return TStep([=](QWidget* w) {
      for (int i = 0; i < times; ++i) QTest::keyClick(w, key, mods);
    });
  };
  const auto type = [](const QString& text) { return TStep([=](QWidget* w) { Type(w, text); }); };
  const auto clip = [](const QString& text) {
    return TStep([=](QWidget*) { QGuiApplication::clipboard()->setText(text); });
  };
  const struct {
    const char* name;
    std::vector<TStep> steps;
    bool undo = false;
  } cases[] = {
      {"select all, copy", {keys(QKeySequence::SelectAll), keys(QKeySequence::Copy)}},
      {"select all, type", {keys(QKeySequence::SelectAll), type("x")}},
      {"select all, delete", {keys(QKeySequence::SelectAll), key(Qt::Key_Delete)}},
      {"select all, paste", {clip("p,q"), keys(QKeySequence::SelectAll), keys(QKeySequence::Paste)}},
      {"home, type", {key(Qt::Key_Home), type("a,")}},
      {"home, end, type", {key(Qt::Key_Home), key(Qt::Key_End), type(",b")}},
      {"ctrl+home, type", {key(Qt::Key_Left, 10), key(Qt::Key_Home, 1, Qt::ControlModifier), type("c")}},
      {"ctrl+shift+home, copy",
       {key(Qt::Key_Left, 10), key(Qt::Key_Home, 1, Qt::ControlModifier | Qt::ShiftModifier),
        keys(QKeySequence::Copy)}},
      {"home, shift+end, cut",
       {key(Qt::Key_Home), key(Qt::Key_End, 1, Qt::ShiftModifier), keys(QKeySequence::Cut)}},
      {"shift+home, copy",
       {key(Qt::Key_Left, 10), key(Qt::Key_Home, 1, Qt::ShiftModifier), keys(QKeySequence::Copy)}},
      {"right 5000, type", {key(Qt::Key_Home), key(Qt::Key_Right, 5000), type("z")}},
      {"right 5000, left 3000, backspace",
       {key(Qt::Key_Home), key(Qt::Key_Right, 5000), key(Qt::Key_Left, 3000), key(Qt::Key_Backspace, 3)}},
      {"ctrl+shift+left 700, copy, delete",
       {key(Qt::Key_Left, 700, Qt::ControlModifier | Qt::ShiftModifier), keys(QKeySequence::Copy),
        key(Qt::Key_Delete)}},
      {"shift+home, shift+right, type",
       {key(Qt::Key_Left, 700), key(Qt::Key_Home, 1, Qt::ShiftModifier),
        key(Qt::Key_Right, 20, Qt::ShiftModifier), type("y")}},
      {"select all, left, type", {keys(QKeySequence::SelectAll), key(Qt::Key_Left), type("w")}},
      {"words", {key(Qt::Key_Home), key(Qt::Key_Right, 900, Qt::ControlModifier), type("q")}},
      {"paste at the start",
       {clip(QString(3000, 'P') + "," + QString(9000, 'Q')), key(Qt::Key_Home), keys(QKeySequence::Paste),
        type("r")}},
      {"select all, delete, undo",
       {keys(QKeySequence::SelectAll), key(Qt::Key_Delete), keys(QKeySequence::Undo)},
       true},
      {"typed run undone", {key(Qt::Key_Left, 4000), type("abc"), keys(QKeySequence::Undo)}, true},
      {"undo, redo",
       {keys(QKeySequence::SelectAll), type("x"), keys(QKeySequence::Undo), keys(QKeySequence::Redo)},
       true},
      {"paste undone",
       {clip("s,t"), key(Qt::Key_Home), keys(QKeySequence::Paste), keys(QKeySequence::Undo)},
       true},
  };
  QString longText;
  for (int i = 0; longText.size() < 20000; ++i) longText += QString("kw%1,").arg(i);
  const QString shortText = longText.left(300);
  for (const QString& text : {shortText, longText}) {
    for (const auto& c : cases) {
      const QString name = QString("%1 (%2 characters)").arg(c.name).arg(text.size());
      QLineEdit plain;
      plain.setMaxLength(INT_MAX);
      plain.setText(text);
      QGuiApplication::clipboard()->setText("clip");
      for (const TStep& step : c.steps) step(&plain);
      const QString plainClip = QGuiApplication::clipboard()->text();
      kws::app::TKeywordEdit field;
      field.setText(text);
      QGuiApplication::clipboard()->setText("clip");
      qsizetype most = field.QLineEdit::text().size();
      for (const TStep& step : c.steps) {
        step(&field);
        QCoreApplication::processEvents();
        most = std::max(most, field.QLineEdit::text().size());
      }
      QVERIFY2(most <= 2 * kws::app::TKeywordEdit::kWindowChars, qPrintable(name));
      QVERIFY2(field.text() == plain.text(), qPrintable(QString("%1: %2 characters, not %3")
                                                            .arg(name)
                                                            .arg(field.text().size())
                                                            .arg(plain.text().size())));
      if (c.undo) continue;
      QVERIFY2(field.cursorPosition() == plain.cursorPosition(),
               qPrintable(QString("%1: cursor %2, not %3")
                              .arg(name)
                              .arg(field.cursorPosition())
                              .arg(plain.cursorPosition())));
      QVERIFY2(field.selectedText() == plain.selectedText(), qPrintable(name));
      QVERIFY2(QGuiApplication::clipboard()->text() == plainClip, qPrintable(name));
    }
  }
}

// The keyword field's menu is a line edit's (the same entries, in Qt's words, enabled alike) and
// acts on the whole of a long text: select all, then copy, cut and undo.
void SearchFormTest::Keywords_MenuActsOnTheWholeText() {
  QString text;
  for (int i = 0; text.size() < 20000; ++i) text += QString("kw%1,").arg(i);
  const auto menuOf = [](QLineEdit& edit) {
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1), edit.mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(&edit, &event);
    QMenu* menu = edit.findChild<QMenu*>();
    if (menu) menu->hide();
    return menu;
  };
  const auto entries = [](const QMenu* menu) {
    QStringList out;
    for (const QAction* action : menu->actions())
      out << action->text() + (action->isEnabled() ? "" : " (off)");
    return out;
  };
  QLineEdit plain;
  plain.setText(text);
  std::unique_ptr<QMenu> plainMenu(plain.createStandardContextMenu());
  kws::app::TKeywordEdit field;
  field.setText(text);
  QMenu* menu = menuOf(field);
  QVERIFY(menu);
  QCOMPARE(entries(menu), entries(plainMenu.get()));
  delete menu;
  const auto trigger = [&](int entry) {
    QMenu* shown = menuOf(field);
    shown->actions().at(entry)->trigger();
    delete shown;
  };
  const int undo = 0, cut = 3, copy = 4, selectAll = 8;
  trigger(selectAll);
  QCOMPARE(field.selectedText(), text);
  trigger(copy);
  QCOMPARE(QGuiApplication::clipboard()->text(), text);
  QGuiApplication::clipboard()->clear();
  trigger(cut);
  QCOMPARE(field.text(), QString());
  QCOMPARE(QGuiApplication::clipboard()->text(), text);
  trigger(undo);
  QCOMPARE(field.text(), text);
}

// A folder typed or pasted into the path field is searched: as typed, with blanks or a line end
// around it, or as a file:// URL. The keys and the paste go through the field as a user's do.
void SearchFormTest::pathedit_TypedOrPastedFolderIsSearched() {
  kws::test::TempDir dir;
  dir.Write("sub dir/a.txt", "key");
  const QString folder = Q(dir.path() / "sub dir");
  Window w;
  w.tickOnly("cb51");
  w.setFindText("key");
  auto* edit = w.get<QLineEdit>("pathedit");
  for (const QString& typed : {folder, "  " + folder + "\n", QUrl::fromLocalFile(folder).toString()}) {
    edit->clear();
    if (typed == folder) {
      QTest::keyClicks(edit, typed);
    } else {
      QGuiApplication::clipboard()->setText(typed);
      QTest::keySequence(edit, QKeySequence::Paste);
    }
    w.clickGo();
    QVERIFY2(w.form.running(), qPrintable(typed + ": " + w.messages.join("; ")));
    QVERIFY(w.waitRunEnd());
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join("; ")));
    QCOMPARE(w.rows()->rowCount(), 1);
    QCOMPARE(w.cell(0, 1), Q(dir.path() / "sub dir/a.txt"));
  }
}

// The path field reads the escapes it shows, by the rule the grid shows a path by: a folder
// whose name is not UTF-8 (GBK) is the search root when typed as the grid shows it (it was taken
// as the text "\xD6\xD0\xCE\xC4": 文件夹不存在), or pasted as a file URL of its bytes; a name that
// holds a backslash or the text "\x41" is typed as shown (\\), and a folder the folder dialog
// picks is shown so. Each run finds the one file of its folder.
void SearchFormTest::pathedit_FolderTypedAsTheGridShowsIt() {
  kws::test::TempDir dir;
  const std::string gbk = "\xD6\xD0\xCE\xC4", back = "back\\x", text = "\\x41";
  for (const std::string& folder : {gbk, back, text, std::string("A")}) dir.Write(folder + "/f.txt", "key");
  const auto shown = [&dir](const std::string& relative) {
    return QString::fromStdString(kws::app::EscapedPath((dir.path() / relative).native()));
  };
  Window w;
  w.tickOnly("cb51");
  w.setFindText("key");
  auto* edit = w.get<QLineEdit>("pathedit");
  const auto found = [&w](const QString& typed, bool paste) {
    w.clearRows();
    w.get<QLineEdit>("pathedit")->clear();
    if (paste) {
      QGuiApplication::clipboard()->setText(typed);
      QTest::keySequence(w.get<QLineEdit>("pathedit"), QKeySequence::Paste);
    } else {
      QTest::keyClicks(w.get<QLineEdit>("pathedit"), typed);
    }
    w.clickGo();
    if (!w.form.running() || !w.waitRunEnd() || !w.messages.isEmpty() || w.rows()->rowCount() != 1)
      return typed + ": " + w.messages.join("; ") + QString(" (%1 rows)").arg(w.rows()->rowCount());
    return w.cell(0, 1);
  };
  for (const std::string& folder : {gbk, back, text, std::string("A")})
    QCOMPARE(found(shown(folder), false), shown(folder + "/f.txt"));
  QCOMPARE(found(QUrl::fromLocalFile(Q(dir.path())).toString() + "/%D6%D0%CE%C4", true),
           shown(gbk + "/f.txt"));
  // The folder dialog's folder is shown as the field reads it back.
  w.form.pickFolder = [&](const QString&) { return Q(dir.path() / back); };
  w.get<QToolButton>("selectdir")->click();
  QCOMPARE(edit->text(), shown(back));
  w.clickGo();
  QVERIFY(w.waitRunEnd());
  QCOMPARE(w.rows()->rowCount(), 1);
  QCOMPARE(w.cell(0, 1), shown(back + "/f.txt"));
  QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join("; ")));
}

// A long path shows its start and its end, elided in the middle, in the window's font; the
// tooltip holds the whole path. While the field is edited it shows the path as it is.
void SearchFormTest::pathedit_LongPathElidedInTheMiddle() {
  Window w;
  w.form.show();
  auto* edit = w.get<kws::app::TPathEdit>("pathedit");
  const QString path =
      "/home/someone/projects/2024/reports/quarterly/summaries/" + QString(40, 'x') + "/final-name";
  edit->setText(path);
  QCOMPARE(edit->toolTip(), path);
  const QString shown = edit->shownText();
  QVERIFY2(shown.size() < path.size(), qPrintable(shown));
  QVERIFY2(shown.startsWith("/home/") && shown.endsWith("/final-name") && shown.contains(QChar(0x2026)),
           qPrintable(shown));
  QVERIFY(edit->fontMetrics().horizontalAdvance(shown) <= edit->width());
  edit->setText("/tmp");
  QCOMPARE(edit->shownText(), QString("/tmp"));
  QCOMPARE(edit->font(), w.form.font());
}

// Enter in the keyword field or in the path field starts a run, as the start button does.
void SearchFormTest::EnterStarts() {
  kws::test::TempDir dir;
  dir.Write("a.txt", "key");
  Window w;
  w.prepare(Q(dir.path()), "cb51", "key");
  for (const char* field : {"findtxtedit", "pathedit"}) {
    w.clearRows();
    QTest::keyClick(w.get<QLineEdit>(field), Qt::Key_Return);
    QVERIFY2(w.form.running(), field);
    QVERIFY(w.waitRunEnd());
    QCOMPARE(w.rows()->rowCount(), 1);
    QCOMPARE(w.text("Label5"), QString("1"));
  }
}

QTEST_MAIN(SearchFormTest)
