// The search window driven offscreen (the test class: searchform_test.h), its layout: the window
// and its dialogs on screens of every size and scale, the looks and their contrast, the translations.
#include "tests/app/searchform_test.h"

// Every dialog and message box the window opens through its own seams fits the screen's
// available area, frame and all, and is wide enough for its whole title (a box of a short
// message took only its text's width, and the window manager cut its title to "在文件… 文本"): its
// text in the application font and room for the bar's icon and buttons beside it, and so is a
// plain dialog with a long title and little in it. Under a window manager (CTest
// app_window_openbox_*) the title is checked as the screen shows it: the bar of each dialog
// holds the whole title as the window manager draws it in a wide bar. Run offscreen, and on a
// 1280 x 720 screen at scale 2 (CTest app_window_scale2_720), where Qt's file dialog alone was
// taller than the screen.
void SearchFormTest::Dialogs_FitTheScreenWithTheirTitles() {
  kws::test::TempDir dir;
  TsearchForm form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form, kEventBoundMs));
  form.addlist({dir.Write("a.txt", "x"), {}});  // a row, so that there is a list to save
  const QString longTitle = QStringLiteral("一个很长的标题：在这个文件夹和它的所有子文件夹中查找");
  const struct {
    const char* name;
    std::function<void()> open;
  } cases[] = {
      {"save list", [&] { form.savelistClick(); }},
      {"load list", [&] { form.loadlistClick(); }},
      {"folder", [&] { form.findChild<QToolButton*>("selectdir")->click(); }},
      {"no type", [&] { form.messageBox(QStringLiteral("没有勾选文件类型！")); }},
      {"no folder", [&] { form.messageBox(QStringLiteral("没有选择文件夹！")); }},
      {"no list", [&] { form.messageBox(QStringLiteral("没有可搜索的列表！")); }},
      {"nothing to save", [&] { form.messageBox(QStringLiteral("没有可保存的列表")); }},
      {"warning", [&] { form.warningBox(QStringLiteral("x")); }},
      {"plain dialog",
       [&] {
         QDialog plain(&form);
         plain.setWindowTitle(longTitle);
         auto* layout = new QVBoxLayout(&plain);
         layout->addWidget(new QLabel("x", &plain));
         plain.exec();
       }},
  };
  for (const auto& c : cases) {
    struct {
      QRect area, frame;
      QString title;
      int titleNeeds = 0;
      QImage bar;
    } shown;
    QElapsedTimer framed;  // since the dialog was seen framed
    TModalWatch watch(
        [&](QDialog& box) {
          if (!UnderWindowManager()) return QString();
          // Framed, and its bar drawn: the same in two looks 200 ms apart (or as it is 10 s
          // after it was framed).
          if (const QString waiting = FrameWaitedFor(box); !waiting.isEmpty()) return waiting;
          if (!framed.isValid()) framed.start();
          const QImage bar = TitleBar(box);
          if ((bar.isNull() || bar != shown.bar || framed.elapsed() < 400) && framed.elapsed() < 10000) {
            shown.bar = bar;
            return QString("its title bar drawn");
          }
          return QString();
        },
        [&](QDialog& box) {
          if (UnderWindowManager()) SaveScreen(QString("dialog-%1").arg(c.name).replace(' ', '_'));
          QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
          shown.area = box.screen()->availableGeometry();
          shown.frame = FrameOf(box);
          shown.title = box.windowTitle();
          // At least the title's text in the application font and, beside it, the window's icon
          // and three buttons, each a square as high as a line of that font.
          const QFontMetrics app(QApplication::font());
          shown.titleNeeds = app.horizontalAdvance(box.windowTitle()) + 4 * app.height();
        });
    c.open();
    QTRY_VERIFY_WITH_TIMEOUT(watch.done(), kEventBoundMs);
    QVERIFY2(watch.fault().isEmpty(), qPrintable(QString(c.name) + ": " + watch.fault()));
    QVERIFY2(shown.area.contains(shown.frame),
             qPrintable(QString(c.name) + ": " + Place(shown.frame) + " in " + Place(shown.area)));
    QVERIFY2(shown.frame.width() >= std::min(shown.titleNeeds, shown.area.width()),
             qPrintable(QString("%1: %2 wide, its title needs %3")
                            .arg(c.name)
                            .arg(shown.frame.width())
                            .arg(shown.titleNeeds)));
    if (UnderWindowManager()) {
      // A wide bar looked at while the window manager was still drawing it is looked at again.
      bool whole = false;
      for (int look = 0; look < 3 && !whole; ++look)
        whole = ShowsWhole(shown.bar, TitleInk(WideTitleBar(shown.title)));
      QVERIFY2(whole, qPrintable(QString("%1: the title \"%2\" is cut in a frame %3 wide")
                                     .arg(c.name, shown.title)
                                     .arg(shown.frame.width())));
    }
  }
}

// A message naming a long path fits the screen's available area with its button on it: the
// line shortened in the middle, the start of the message and the end of the path shown, and
// Ctrl+C copies the whole message (a folder of 1,284 characters made a box 1,018 high on a screen
// of 640 x 360, its button off the screen; a file's path of 4,049 bytes one 367 high). Run
// offscreen, on a 1280 x 720 screen at scale 2 (CTest app_window_scale2_720) and under openbox
// on three screens (app_window_openbox_*).
void SearchFormTest::Messages_LongPathFitsTheScreen() {
  kws::test::TempDir dir;
  QString missing = "/no/such";
  while (missing.size() < 1284) missing += QString("/folder%1").arg(missing.size());
  missing.truncate(1284);
  // A file in folders of wide characters, its path 4,049 bytes of UTF-8.
  const std::string folder = QString(64, QChar(0x6587)).toStdString() + "/";  // 193 bytes
  const size_t base = dir.path().string().size() + 1;
  std::string relative;
  while (base + relative.size() + folder.size() + 1 < 4049) relative += folder;
  relative += std::string(4049 - base - relative.size(), 'f');
  const QString file = Q(dir.Write(relative, "x"));
  QCOMPARE(file.toUtf8().size(), 4049);
  TsearchForm form;
  form.show();
  QVERIFY(WaitPlaced(form));
  const struct {
    QString path, message;
  } cases[] = {{missing, QStringLiteral("文件夹不存在：") + missing},
               {file, QStringLiteral("不是文件夹：") + file}};
  for (const auto& c : cases) {
    struct {
      QRect area, frame, button;
      QString text, copied;
    } shown;
    TModalWatch watch(
        [](QDialog& box) {
          if (const QString waiting = FrameWaitedFor(box); !waiting.isEmpty()) return waiting;
          return box.isActiveWindow() ? QString() : QString("the focus");
        },
        [&](QDialog& box) {
          QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
          SaveScreen("message-long-path");
          shown.area = box.screen()->availableGeometry();
          shown.frame = FrameOf(box);
          auto* ok = box.findChild<QDialogButtonBox*>()->buttons().value(0);
          shown.button = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
          shown.text = box.findChild<QLabel*>("qt_msgbox_label")->text();
          QGuiApplication::clipboard()->clear();
          QTest::keySequence(QApplication::focusWidget(), QKeySequence::Copy);
          shown.copied = QGuiApplication::clipboard()->text();
        });
    form.findChild<QLineEdit*>("pathedit")->setText(c.path);
    form.findChild<QLineEdit*>("findtxtedit")->setText("x");
    form.GobtnClick();
    QTRY_VERIFY_WITH_TIMEOUT(watch.done(), kEventBoundMs);
    QVERIFY2(watch.fault().isEmpty(), qPrintable(watch.fault()));
    QVERIFY(!form.running());
    const QString size = QString(" (%1 characters)").arg(c.path.size());
    QVERIFY2(shown.area.contains(shown.frame),
             qPrintable(Place(shown.frame) + " in " + Place(shown.area) + size));
    QVERIFY2(shown.area.contains(shown.button), qPrintable(Place(shown.button) + " in " + Place(shown.area)));
    const QString head = c.message.left(c.message.indexOf(QChar(0xFF1A)) + 2), tail = c.path.right(4);
    QVERIFY2(shown.text.startsWith(head) && shown.text.endsWith(tail) && shown.text.contains(QChar(0x2026)),
             qPrintable(shown.text));
    QCOMPARE(shown.copied, c.message);
  }
}

// The folder and list-file messages name a folder or file as the grid shows a path (ShownPath):
// a backslash as \\, a byte that is not UTF-8 as \xHH (the messages showed one backslash), and a
// "%2" in a list's name as it is (the count of lines took its place).
void SearchFormTest::Messages_NameFoldersAndListsAsTheGridShowsThem() {
  kws::test::TempDir dir;
  const auto shown = [](const std::filesystem::path& p) {
    return QString::fromStdString(kws::app::ShownPath(p.native()));
  };
  Window w;
  w.prepare("", "cb51", "x");
  const auto gone = dir.path() / "gone\\x\xFF";
  const auto file = dir.Write("file\\x.txt", "x");
  w.setFolder(QString::fromStdString(kws::app::EscapedPath(gone.native())));
  w.clickGo();
  w.setFolder(QString::fromStdString(kws::app::EscapedPath(file.native())));
  w.clickGo();
  const auto notList = dir.Write("not\\list.txt", "hello\n");
  w.form.ReadListFile(Q(notList));
  const auto pipe = dir.path() / "pipe\\list.TXT";
  QCOMPARE(::mkfifo(pipe.c_str(), 0600), 0);
  w.form.ReadListFile(Q(pipe));
  const auto broken = dir.Write("broken\\list%2.TXT", "1,/d/a.txt,1 B,t\r\n2,/d/b.txt\r\n");
  w.form.ReadListFile(Q(broken));
  QCOMPARE(w.messages.mid(0, 4),
           (QStringList{
               QStringLiteral("文件夹不存在：") + shown(gone), QStringLiteral("不是文件夹：") + shown(file),
               QStringLiteral("无法调入列表文件“%1”：它既不是保存的列表，也不是每行一个完整路径的列表")
                   .arg(shown(notList)),
               QStringLiteral("无法读取列表文件“%1”：它不是普通文件（而是命名管道、套接字或设备）")
                   .arg(shown(pipe))}));
  QCOMPARE(w.summaries, QStringList{QStringLiteral("列表文件“%1”中有 1 行未调入：").arg(shown(broken))});
  QVERIFY(shown(file).contains("file\\\\x.txt") && shown(gone).endsWith("gone\\\\x\\xFF"));
}

void SearchFormTest::selectdirClick_RemembersFolder() {
  Window w;
  QString start = "unset";
  w.form.pickFolder = [&](const QString& s) {
    start = s;
    return QString("/tmp");
  };
  w.get<QToolButton>("selectdir")->click();
  QCOMPARE(start, QString());
  QCOMPARE(w.get<QLineEdit>("pathedit")->text(), QString("/tmp"));
  w.form.pickFolder = [&](const QString& s) {
    start = s;
    return QString();
  };
  w.get<QToolButton>("selectdir")->click();
  QCOMPARE(start, QString("/tmp"));
  QCOMPARE(w.get<QLineEdit>("pathedit")->text(), QString("/tmp"));
}

// At its minimum size (asked for anything smaller), at the designed size and wide, every
// visible control lies inside its parent, covers no sibling and has the room it needs; the
// smallest window, its tool bar on three rows, fits a screen of 640 x 360 with a frame around
// it. Run offscreen, on a 1280 x 720 screen at scale 2 (CTest app_window_scale2_720), and
// under openbox on three screens (app_window_openbox_*).
void SearchFormTest::Window_MinimumSizeWithoutOverlaps() {
  Window w;
  w.form.show();
  QVERIFY(WaitPlaced(w.form));
  QVERIFY2(w.form.minimumWidth() <= 640 - 20 && w.form.minimumHeight() <= 360 - 40,
           qPrintable(QString("%1x%2").arg(w.form.minimumWidth()).arg(w.form.minimumHeight())));
  const QRect area = w.form.screen()->availableGeometry();
  const QSize framed = w.form.minimumSize().grownBy(w.form.windowHandle()->frameMargins());
  QVERIFY(framed.width() <= area.width() && framed.height() <= area.height());
  for (const QSize asked :
       {QSize(100, 100), QSize(560, 340), QSize(700, 400), QSize(982, 577), QSize(1500, 800)}) {
    w.form.resize(asked);
    // Bound by events, not by a sleep: the resize is seen once the window reports its size.
    QTRY_COMPARE_WITH_TIMEOUT(w.form.size(), asked.expandedTo(w.form.minimumSize()), kEventBoundMs);
    // A change of the bars' rows lays the window out again once more.
    QStringList faults;
    QTRY_VERIFY2_WITH_TIMEOUT(
        (faults = LayoutFaults(&w.form)).isEmpty(),
        qPrintable(QString("%1x%2: ").arg(asked.width()).arg(asked.height()) + faults.join("; ")),
        kEventBoundMs);
  }
  // Wide: one row; narrower: two, then three.
  std::vector<int> rows;
  for (const int width : {1500, 800, 600}) {
    w.form.resize(std::max(width, w.form.minimumWidth()), 500);
    QTRY_COMPARE_WITH_TIMEOUT(w.form.width(), std::max(width, w.form.minimumWidth()), kEventBoundMs);
    rows.push_back(w.form.toolBarRows());
  }
  QCOMPARE(rows, (std::vector<int>{1, 2, 3}));
  w.form.resize(w.form.minimumSize());
  QTRY_COMPARE_WITH_TIMEOUT(w.form.toolBarRows(), 3, kEventBoundMs);
}

// The window opens inside its screen's available area, centred, with its frame. Run offscreen
// on an 800 x 800 screen, again on a 1600 x 1000 screen at scale 2 (CTest app_window_scale2),
// and under openbox on three screens (app_window_openbox_*), whose frame is told only after the
// window is shown.
void SearchFormTest::Window_OpensInsideAvailableArea() {
  Window w;
  w.form.show();
  const QRect area = w.form.screen()->availableGeometry();
  // Under a window manager, from the moment the frame is told (before the window is fitted to
  // it), the frame and its title bar start inside the area.
  if (UnderWindowManager()) {
    QVERIFY(QTest::qWaitFor([&] { return !w.form.windowHandle()->frameMargins().isNull(); }, kEventBoundMs));
    QVERIFY2(area.contains(w.form.frameGeometry().topLeft()),
             qPrintable(
                 QString("frame at %1,%2").arg(w.form.frameGeometry().x()).arg(w.form.frameGeometry().y())));
  }
  QVERIFY(WaitPlaced(w.form));
  const QRect frame = w.form.frameGeometry();
  QVERIFY2(area.contains(frame), qPrintable(QString("frame %1,%2 %3x%4 in %5x%6 at scale %7")
                                                .arg(frame.x())
                                                .arg(frame.y())
                                                .arg(frame.width())
                                                .arg(frame.height())
                                                .arg(area.width())
                                                .arg(area.height())
                                                .arg(w.form.devicePixelRatio())));
  QVERIFY(std::abs((frame.left() - area.left()) - (area.right() - frame.right())) <= 1);
  QVERIFY(std::abs((frame.top() - area.top()) - (area.bottom() - frame.bottom())) <= 1);
  QCOMPARE(w.form.size(),
           QSize(982, 577).boundedTo(area.size().shrunkBy(w.form.windowHandle()->frameMargins())));
  const QStringList faults = LayoutFaults(&w.form);
  QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
}

// Where the client area goes for a frame: the framed window inside the available area and
// centred in it, the client area smaller than designed only where the frame needs the room.
void SearchFormTest::FittedGeometry_FramedWindowInsideTheArea() {
  const QSize small(300, 200);
  const struct {
    QRect area;
    QMargins frame;
    QSize minimum;
    QRect client;
  } cases[] = {
      // 1920 x 1080 at scale 2 with a panel at the top: the frame takes 8 x 32 of the height.
      {QRect(0, 27, 960, 513), QMargins(4, 28, 4, 4), small, QRect(4, 55, 952, 481)},
      // Room enough: the designed size, the frame centred.
      {QRect(0, 0, 1920, 1050), QMargins(1, 30, 1, 1), small, QRect(469, 251, 982, 577)},
      {QRect(100, 0, 1000, 700), QMargins(), small, QRect(109, 61, 982, 577)},
      // Never below the minimum: the top-left corner stays inside the area.
      {QRect(0, 0, 600, 400), QMargins(2, 20, 2, 2), QSize(700, 300), QRect(2, 20, 700, 378)},
  };
  for (const auto& c : cases) {
    const QRect client = TsearchForm::FittedGeometry(c.area, c.frame, c.minimum);
    QCOMPARE(client, c.client);
    if (c.minimum.width() <= c.area.width()) QVERIFY(c.area.contains(client.marginsAdded(c.frame)));
  }
}

// A window manager that frames the window only after it is shown: until then the client area
// stands where the framed window's corner goes, inside the available area; once the frame is
// known, told by a move or with no event at all after a while (a window manager that leaves
// the client area in place, slow on a loaded machine), the window is fitted again, so that the
// framed window (its status bar and the look buttons at the bottom) lies inside the available
// area. Run offscreen, and at scale 2 on a 1920 x 1080 screen (CTest app_window_scale2_1080),
// where the designed size does not fit.
void SearchFormTest::Window_FitsAFrameToldAfterShowing() {
  for (const bool byMove : {true, false}) {
    Window w;
    QMargins frame;  // none told yet
    w.form.frameMargins = [&frame] { return frame; };
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form, kEventBoundMs));
    const QRect area = w.form.screen()->availableGeometry();
    QVERIFY(area.contains(w.form.frameGeometry().topLeft()));
    // Told late: 1.5 s after the window was shown, and nothing happens to the window then.
    if (!byMove) QTest::qWait(1500);
    frame = QMargins(4, 28, 4, 4);
    const QPoint at = w.form.pos();
    QMoveEvent moved(at, at);
    if (byMove) QCoreApplication::sendEvent(&w.form, &moved);
    QTRY_COMPARE_WITH_TIMEOUT(w.form.size(), QSize(982, 577).boundedTo(area.size().shrunkBy(frame)),
                              kEventBoundMs);
    QTRY_VERIFY2_WITH_TIMEOUT(area.contains(w.form.geometry().marginsAdded(frame)),
                              qPrintable(QString("client %1,%2 %3x%4 in %5x%6")
                                             .arg(w.form.geometry().x())
                                             .arg(w.form.geometry().y())
                                             .arg(w.form.width())
                                             .arg(w.form.height())
                                             .arg(area.width())
                                             .arg(area.height())),
                              kEventBoundMs);
    // Fitted once: a later move by the user is left alone.
    const QSize fitted = w.form.size();
    frame = QMargins(10, 40, 10, 10);
    QCoreApplication::sendEvent(&w.form, &moved);
    QTest::qWait(200);
    QCOMPARE(w.form.size(), fitted);
  }
}

// Each tool button shows when it has the focus, in both looks.
void SearchFormTest::ToolButtons_ShowFocusInBothLooks() {
  Window w;
  w.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w.form, kEventBoundMs));
  for (const char* look : {"rb1", "rb2"}) {
    w.get<QRadioButton>(look)->click();
    for (const char* name : {"selectdir", "loadlist", "savelist", "Gobtn"}) {
      auto* button = w.get<QToolButton>(name);
      w.get<QLineEdit>("findtxtedit")->setFocus();
      QTRY_VERIFY_WITH_TIMEOUT(w.get<QLineEdit>("findtxtedit")->hasFocus(), kEventBoundMs);
      const QImage plain = button->grab().toImage();
      button->setFocus(Qt::TabFocusReason);
      QTRY_VERIFY_WITH_TIMEOUT(button->hasFocus(), kEventBoundMs);
      QVERIFY2(button->grab().toImage() != plain, name);
    }
  }
}

// Every text colour of both looks against every background it is drawn on: at least 4.5:1.
// The pairs follow where the window draws text; every text colour of a sheet must be in one.
void SearchFormTest::Styles_ContrastOfAllText() {
  struct Pair {
    const char* text;  // selector of the text colour
    const char* textProp;
    const char* background;  // selector of the background
    const char* backgroundProp;
  };
  const Pair pairs[] = {
      {"QWidget", "color", "QWidget", "background-color"},  // dialogs, message boxes
      {"QWidget", "color", "QWidget#ToolBar1", "background-color"},
      {"QWidget", "color", "QStatusBar", "background-color"},
      {"QLabel#Label5", "color", "QStatusBar", "background-color"},
      {"QLabel#Label7", "color", "QStatusBar", "background-color"},
      {"QLabel#Label9", "color", "QStatusBar", "background-color"},
      {"QLabel:disabled", "color", "QWidget#ToolBar1", "background-color"},
      {"QCheckBox:disabled", "color", "QWidget#ToolBar1", "background-color"},
      {"QCheckBox:disabled", "color", "QWidget", "background-color"},
      {"QToolButton:disabled", "color", "QWidget#ToolBar1", "background-color"},
      {"QLineEdit", "color", "QLineEdit", "background-color"},
      {"QLineEdit:disabled", "color", "QLineEdit:disabled", "background-color"},
      {"QToolButton", "color", "QWidget#ToolBar1", "background-color"},
      {"QToolButton", "color", "QToolButton:hover", "background-color"},
      {"QToolButton", "color", "QToolButton:pressed", "background-color"},
      {"QTableView", "color", "QTableView", "background-color"},
      {"QTableView", "color", "QTableView", "alternate-background-color"},
      {"QTableView", "selection-color", "QTableView", "selection-background-color"},
      {"QHeaderView::section", "color", "QHeaderView::section", "background-color"},
  };
  const QStringList sheets = QDir(":/kwsearch/styles").entryList({"*.qss"});
  QCOMPARE(sheets, (QStringList{"dark.qss", "light.qss"}));
  for (const QString& sheet : sheets) {
    QFile f(":/kwsearch/styles/" + sheet);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const TSheetColours colours = SheetColours(QString::fromUtf8(f.readAll()));
    std::set<std::pair<QString, QString>> covered;
    for (const Pair& p : pairs) {
      const auto t = colours.find(p.text);
      const auto b = colours.find(p.background);
      QVERIFY2(t != colours.end() && t->second.count(p.textProp) && b != colours.end() &&
                   b->second.count(p.backgroundProp),
               qPrintable(sheet + ": no " + p.text + " " + p.textProp + " or " + p.background + " " +
                          p.backgroundProp));
      const double ratio = Contrast(t->second.at(p.textProp), b->second.at(p.backgroundProp));
      QVERIFY2(ratio >= 4.5, qPrintable(QString("%1: %2 %3 on %4 %5 is %6:1")
                                            .arg(sheet, p.text, t->second.at(p.textProp), p.background,
                                                 b->second.at(p.backgroundProp))
                                            .arg(ratio, 0, 'f', 2)));
      covered.insert({p.text, p.textProp});
    }
    for (const auto& [selector, props] : colours)
      for (const auto& [prop, value] : props)
        QVERIFY2((prop != "color" && prop != "selection-color") || covered.count({selector, prop}),
                 qPrintable(sheet + ": text colour of " + selector + " is checked against nothing"));
  }
}

// Qt's own texts are Chinese like the window; a list file that cannot be written or read is
// named in the message, with the reason in Chinese.
void SearchFormTest::Translations_QtTextsAndFileErrors() {
  Window w;
  QVERIFY(QCoreApplication::translate("QFileDialog", "Save As") != "Save As");
  QVERIFY(QCoreApplication::translate("QPlatformTheme", "OK") != "OK");
  kws::test::TempDir dir;
  const QString target = Q(dir.path() / "no such folder" / "list.TXT");
  w.form.ReadListFile(Q(dir.Write("l.txt", "1,/x/a.txt,1 B,d\r\n")));
  w.form.WriteListFile(target);
  QCOMPARE(w.messages.size(), 1);
  QVERIFY2(w.messages[0].startsWith(QStringLiteral("无法保存列表文件“") + target + QStringLiteral("”：")),
           qPrintable(w.messages[0]));
  QVERIFY2(!w.messages[0].contains("No such file"), qPrintable(w.messages[0]));
  w.form.ReadListFile(target);
  QVERIFY2(w.messages.value(1).startsWith(QStringLiteral("无法读取列表文件“") + target),
           qPrintable(w.messages.value(1)));
  QCOMPARE(w.rows()->rowCount(), 1);  // the rows stay
}

void SearchFormTest::rbClick_SwitchesLooks() {
  Window w;
  const QString dark = w.form.styleSheet();
  QVERIFY(!dark.isEmpty());
  w.get<QWidget>("rb2")->metaObject()->invokeMethod(w.get<QWidget>("rb2"), "click");
  QVERIFY(w.form.styleSheet() != dark);
  w.get<QWidget>("rb1")->metaObject()->invokeMethod(w.get<QWidget>("rb1"), "click");
  QCOMPARE(w.form.styleSheet(), dark);
}
