// The search window driven offscreen: input messages, a run over a generated folder, stopping,
// closing during a run, the list file and the proposed names; the layout at its smallest and on
// screens of other sizes and scales, the path field, the keyboard, the contrast of both looks and
// the comparison with search_tree over the same tree. This header holds the one test class and its
// helpers; its tests are written by area, in the files its slots' declarations name.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMoveEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "app/detail/reportprobe.h"
#include "app/hitgrid.h"
#include "app/hitrow.h"
#include "app/keywordedit.h"
#include "app/pathedit.h"
#include "app/searchform.h"
#include "tests/support/cfbwriter.h"
#include "tests/support/damagedbooks.h"
#include "tests/support/openwatch.h"
#include "tests/support/pdfwriter.h"
#include "tests/support/tempdir.h"
#include "tests/support/word6writer.h"
#include "tests/support/zipwriter.h"

using kws::app::TsearchForm;

// The longest a run, or a change the window makes in its event loop, is waited for: far beyond
// what any of them takes, so that only a hung run fails by the clock.
constexpr int kRunBoundMs = 5 * 60 * 1000;
constexpr int kEventBoundMs = 60 * 1000;
// The longest a modal dialog is waited for to show as it stays (framed, its title bar drawn, the
// focus in it): far beyond what a busy machine takes, and well inside Qt Test's 300 s watchdog, so
// that a dialog that never gets there fails its test with the reason.
constexpr int kDialogBoundMs = 30 * 1000;

// Watches the modal dialog a call opens and waits in (exec, or a nested event loop): every 10 ms,
// once the dialog is visible and `ready` says it shows as it stays, `look` looks at it and the
// dialog is rejected. A dialog not ready within kDialogBoundMs of being seen is rejected all the
// same with the reason kept, so that the call always returns and never waits for the watchdog.
class TModalWatch {
 public:
  using TReady = std::function<QString(QDialog&)>;  // empty when ready, else what it waits for
  using TLook = std::function<void(QDialog&)>;
  TModalWatch(TReady ready, TLook look) : ready_(std::move(ready)), look_(std::move(look)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] { Tick(); });
    poll_.start(10);
  }
  // The dialog was looked at, or given up on (fault() says why).
  bool done() const { return done_; }
  const QString& fault() const { return fault_; }

 private:
  void Tick() {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!box || done_ || !box->isVisible()) return;
    if (!since_.isValid()) since_.start();
    if (const QString waiting = ready_(*box); !waiting.isEmpty()) {
      if (since_.elapsed() < kDialogBoundMs) return;
      fault_ = QString("the dialog \"%1\" was rejected %2 ms after it showed, still waiting: %3")
                   .arg(box->windowTitle())
                   .arg(since_.elapsed())
                   .arg(waiting);
    } else {
      look_(*box);
    }
    done_ = true;
    box->reject();
  }

  TReady ready_;
  TLook look_;
  QTimer poll_;
  QElapsedTimer since_;  // since the dialog was first seen
  bool done_ = false;
  QString fault_;
};

// The work of the keyword field's line edit: it lays out, shapes and draws every character it
// holds at each of its paints, and lays out its whole text again at each change of it, however
// little of it shows. Counted from the line edit's own text at each paint and each change.
class TFieldWork : public QObject {
 public:
  explicit TFieldWork(QLineEdit* field) : field_(field) {
    field->installEventFilter(this);
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
      ++changes;
      Held(text.size());
    });
  }
  int paints = 0, changes = 0;
  int64_t laidOut = 0;  // characters laid out by the paints and the changes
  qsizetype most = 0;   // the most characters held at one of them
  QString told() const {
    return QString("%1 paints and %2 changes laid out %3 characters, at most %4 at once")
        .arg(paints)
        .arg(changes)
        .arg(laidOut)
        .arg(most);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == field_ && event->type() == QEvent::Paint) {
      ++paints;
      Held(field_->QLineEdit::text().size());
    }
    return false;
  }

 private:
  void Held(qsizetype characters) {
    laidOut += characters;
    most = std::max(most, characters);
  }
  QLineEdit* field_;
};

// The most a paint or a change of the field's line edit lays out: its window, or twice it
// before the window is moved.
constexpr qsizetype kMostLaidOut = 2 * kws::app::TKeywordEdit::kWindowChars;

class SearchFormTest : public QObject {
  Q_OBJECT

 private:
  struct Window {
    QStringList messages;
    QStringList summaries;          // of the after-run reports, one per report; their lists go to messages
    int ended = 0;                  // runs whose end the window signalled
    int awaited = 0;                // of them, those a test has waited for
    kws::app::TReportLines report;  // the last after-run report's lines
    // Last, so that it goes first: a run still under way when a check fails ends in its destructor,
    // and what it tells then still finds the lists above.
    TsearchForm form;
    Window() {
      QObject::connect(&form, &TsearchForm::runEnded, &form, [this] { ++ended; });
      form.messageBox = [this](const QString& m) { messages << m; };
      form.warningBox = [this](const QString& m) { messages << m; };
      form.reportBox = [this](const QString& summary, const kws::app::TReportLines& lines) {
        messages << lines.text();
        summaries << summary;
        report = lines;
      };
    }
    template <class T>
    T* get(const char* name) {
      T* w = form.findChild<T*>(name);
      if (!w) qFatal("no control %s", name);
      return w;
    }
    QString text(const char* label) { return get<QLabel>(label)->text(); }
    void setFolder(const QString& folder) { get<QLineEdit>("pathedit")->setText(folder); }
    kws::app::TKeywordEdit* keywords() { return get<kws::app::TKeywordEdit>("findtxtedit"); }
    void setFindText(const QString& t) { keywords()->setText(t); }
    void tickOnly(const char* box) {
      for (const char* n : {"cb1", "cb2", "cb3", "cb4", "cb5", "cb6", "cb51", "cb52"})
        get<QCheckBox>(n)->setChecked(QByteArray(n) == box);
    }
    void clickGo() { get<QToolButton>("Gobtn")->click(); }
    // A folder, one ticked type and the keywords: ready to start.
    void prepare(const QString& folder, const char* box, const QString& findtxt) {
      setFolder(folder);
      tickOnly(box);
      setFindText(findtxt);
    }
    QTableView* grid() { return get<QTableView>("sg1"); }
    QAbstractItemModel* rows() { return grid()->model(); }
    // A cell's text as the grid shows it; "<none>" outside the rows shown.
    QString cell(int r, int c) {
      const QModelIndex index = rows()->index(r, c);
      return index.isValid() ? index.data().toString() : QString("<none>");
    }
    // No rows, as before a run.
    void clearRows() { qobject_cast<kws::app::THitGrid*>(rows())->Clear(); }
    bool idle() { return !form.running() && get<QWidget>("Panel4")->isEnabled(); }
    // Waits for the next `runs` runs to end, on the window's own signal (their reports are then
    // told), bounded only by kRunBoundMs, so that a slow or loaded machine never decides the
    // verdict; true when they have ended and the window is idle.
    bool waitRunEnd(int runs = 1) {
      awaited += runs;
      QSignalSpy spy(&form, &TsearchForm::runEnded);
      while (ended < awaited && spy.wait(kRunBoundMs)) {
      }
      return ended >= awaited && idle();
    }
  };

  static QString Q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }
  // A rectangle as "x,y wxh", for the messages of a failed check.
  static QString Place(const QRect& r) {
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  }
  // The time column's text of a file last written at `time`.
  static QString TimeText(const QDateTime& time) {
    return QString::fromStdString(kws::app::LastWriteTimeText(time.toMSecsSinceEpoch()));
  }

  // Where a widget's geometry goes wrong: outside its parent, over a visible sibling, or smaller
  // than it needs to show its text.
  static QStringList LayoutFaults(QWidget* top) {
    QStringList faults;
    const auto name = [](const QWidget* w) {
      return w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName();
    };
    for (QWidget* w : top->findChildren<QWidget*>()) {
      if (w->isWindow() || !w->isVisibleTo(top)) continue;
      QWidget* parent = w->parentWidget();
      if (!parent->rect().contains(w->geometry())) faults << name(w) + " leaves " + name(parent);
      for (QObject* o : parent->children()) {
        auto* sibling = qobject_cast<QWidget*>(o);
        if (!sibling || sibling <= w || sibling->isWindow() || !sibling->isVisibleTo(top)) continue;
        if (w->geometry().intersects(sibling->geometry())) faults << name(w) + " overlaps " + name(sibling);
      }
      const auto* label = qobject_cast<QLabel*>(w);
      if (label && label->wordWrap()) {
        if (label->heightForWidth(label->width()) > label->height()) faults << name(w) + " cut";
      } else if (label || qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)) {
        const QSize need = w->minimumSizeHint();
        if (w->width() < need.width() || w->height() < need.height())
          faults << QString("%1 squeezed to %2x%3 (needs %4x%5)")
                        .arg(name(w))
                        .arg(w->width())
                        .arg(w->height())
                        .arg(need.width())
                        .arg(need.height());
      }
    }
    return faults;
  }

  // The colours of a style sheet: selector -> property -> "#rrggbb".
  using TSheetColours = std::map<QString, std::map<QString, QString>>;
  static TSheetColours SheetColours(const QString& sheet) {
    TSheetColours out;
    QString text = sheet;
    text.remove(QRegularExpression(R"(/\*.*?\*/)", QRegularExpression::DotMatchesEverythingOption));
    static const QRegularExpression rule(R"(([^{}]+)\{([^}]*)\})");
    static const QRegularExpression colour(R"(^\s*([a-z-]+)\s*:\s*(#[0-9a-fA-F]{6})\s*$)");
    for (auto m = rule.globalMatch(text); m.hasNext();) {
      const auto r = m.next();
      for (const QString& decl : r.captured(2).split(';')) {
        const auto c = colour.match(decl);
        if (!c.hasMatch()) continue;
        for (const QString& selector : r.captured(1).split(','))
          out[selector.trimmed()][c.captured(1)] = c.captured(2).toLower();
      }
    }
    return out;
  }

  // Contrast ratio of two colours by the relative luminance of WCAG 2.
  static double Contrast(const QString& a, const QString& b) {
    const auto luminance = [](const QColor& c) {
      const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
      return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double la = luminance(QColor(a)), lb = luminance(QColor(b));
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
  }

  // search_tree's reading of a run: hit paths in order and the three counters.
  struct TTreeRun {
    QStringList hits, sizes;
    QString files, searched, count;
    int exitCode = -1;
    QString err;
  };
  static TTreeRun RunSearchTree(const QStringList& args) {
    TTreeRun run;
    QProcess p;
    p.start(qEnvironmentVariable("KWS_SEARCH_TREE"), args);
    if (!p.waitForFinished(kRunBoundMs)) return run;
    run.exitCode = p.exitCode();
    run.err = QString::fromUtf8(p.readAllStandardError());
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
      const QStringList f = line.split('\t');
      if (line.startsWith("hit ") && f.size() >= 3) {
        run.hits << f[1];
        run.sizes << f[2];
      } else if (line.startsWith("files ")) {
        run.files = line.mid(6);
      } else if (line.startsWith("searched ")) {
        run.searched = line.mid(9);
      } else if (line.startsWith("hits ")) {
        run.count = line.mid(5);
      }
    }
    return run;
  }
  // The files search_tree -v names on stderr under `kind` ("not searched", "read in part"), in the
  // form of the window's message: path（reason）.
  static QStringList Told(const TTreeRun& run, const QString& kind) {
    QStringList told;
    for (const QString& line : run.err.split('\n'))
      if (line.startsWith(kind + '\t')) {
        const QStringList f = line.split('\t');
        told << QStringLiteral("%1（%2）").arg(f.value(1), f.value(2));
      }
    return told;
  }
  static bool HaveSearchTree() { return QFileInfo(qEnvironmentVariable("KWS_SEARCH_TREE")).isExecutable(); }

  // A package of one sheet named `sheet` (UTF-8) whose part is `sheetXml`, and a sheet part of
  // `rows`, written with the tests' zip writer.
  static std::string OneSheetBook(const std::string& sheet, const std::string& sheetXml) {
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    return kws::test::ZipWriter()
        .Deflated("[Content_Types].xml",
                  "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>")
        .Deflated("_rels/.rels", rels + "<Relationship Id=\"rId1\" Type=\"" + rel +
                                     "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>")
        .Deflated("xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
                                         "\"><sheets><sheet name=\"" + sheet +
                                         "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")
        .Deflated("xl/_rels/workbook.xml.rels",
                  rels + "<Relationship Id=\"rId1\" Type=\"" + rel +
                      "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>")
        .Deflated("xl/worksheets/sheet1.xml", sheetXml)
        .Bytes();
  }
  static std::string SheetPart(const std::string& rows) {
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
           rows + "</sheetData></worksheet>";
  }
  static std::string TextCell(int row, const std::string& text) {
    return "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) +
           "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + text + "</t></is></c></row>";
  }

  // Whether the test runs on a real X display under a window manager (tests/app/under_openbox.sh).
  static bool UnderWindowManager() {
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           qEnvironmentVariableIsSet("KWS_WINDOW_MANAGER");
  }
  // A top-level window's frame as its platform window knows it now. A widget's own frameGeometry()
  // takes the frame only when the window system moves or resizes it: a window manager that frames
  // a dialog in place, its client area where it was, may tell the frame after the last move, and
  // the widget's frame then stays empty (a busy machine waited for it until the watchdog).
  static QRect FrameOf(const QWidget& window) {
    return window.windowHandle() ? window.windowHandle()->frameGeometry() : window.frameGeometry();
  }
  // A top-level window's title bar as the screen shows it (the window manager's frame above the
  // client area), or a null image where it has none.
  static QImage TitleBar(const QWidget& window) {
    const QRect frame = FrameOf(window);
    const int bar = window.geometry().top() - frame.top();
    if (bar <= 0) return {};
    return window.screen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), bar)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  static bool Differs(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))}) > 12;
  }
  // The title's text as the window manager draws it in a bar with room to spare: the columns of
  // the bar's middle three fifths (clear of its icon and its buttons) that differ from the bar's
  // colour on their row (the colour most of the row has), with a column of the bar on either side.
  static QImage TitleInk(const QImage& bar) {
    const int w = bar.width(), h = bar.height();
    std::vector<QRgb> colour(size_t(h), 0);
    for (int y = 0; y < h; ++y) {
      std::map<QRgb, int> count;
      for (int x = 0; x < w; ++x) ++count[bar.pixel(x, y)];
      colour[size_t(y)] = std::max_element(count.begin(), count.end(), [](auto& a, auto& b) {
                            return a.second < b.second;
                          })->first;
    }
    int left = -1, right = -1;
    for (int x = w / 5; x < w - w / 5; ++x)
      for (int y = 0; y < h; ++y)
        if (Differs(bar.pixel(x, y), colour[size_t(y)])) {
          if (left < 0) left = x;
          right = x;
          break;
        }
    return left < 0 ? QImage() : bar.copy(left - 1, 0, right - left + 3, h);
  }
  // Whether `ink` stands whole somewhere in `bar` (the same rows, any column): at its best place
  // at most 3% of its pixels differ (a title cut short differs in whole characters).
  static bool ShowsWhole(const QImage& bar, const QImage& ink) {
    if (ink.isNull() || bar.height() != ink.height()) return false;
    const int allowed = ink.width() * ink.height() * 3 / 100;
    for (int x = 0; x + ink.width() <= bar.width(); ++x) {
      int differ = 0;
      for (int y = 0; differ <= allowed && y < ink.height(); ++y)
        for (int i = 0; i < ink.width(); ++i) differ += Differs(bar.pixel(x + i, y), ink.pixel(i, y));
      if (differ <= allowed) return true;
    }
    return false;
  }
  // The bar of a top-level window once the window manager has framed it and drawn it: the same
  // in two looks 200 ms apart (null where it is not framed within kEventBoundMs).
  static QImage SettledTitleBar(const QWidget& window) {
    QImage bar, before;
    QElapsedTimer waited;
    waited.start();
    do {
      before = bar;
      QTest::qWait(200);
      bar = TitleBar(window);
    } while ((bar.isNull() || bar != before) && waited.elapsed() < kEventBoundMs);
    return bar;
  }
  // The title bar of a dialog of `title` as wide as most of the screen (shown without taking the
  // focus: tests/app/under_openbox.sh has openbox draw an inactive window as the active one).
  static QImage WideTitleBar(const QString& title) {
    QDialog wide;
    wide.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&wide);
    layout->addWidget(new QLabel("x", &wide));
    wide.resize(wide.screen()->availableGeometry().width() * 9 / 10, 60);
    wide.setAttribute(Qt::WA_ShowWithoutActivating);
    wide.show();
    if (!QTest::qWaitForWindowExposed(&wide, kEventBoundMs)) return {};
    const QImage bar = SettledTitleBar(wide);
    SaveScreen("wide-title");
    return bar;
  }
  // Waits until the window is shown where it stays: under a window manager, which frames it only
  // after it is mapped, until the frame is told and the window fitted to it (the framed window
  // the same in two looks 200 ms apart); offscreen the frame is known when it is shown.
  static bool WaitPlaced(QWidget& window) {
    if (!QTest::qWaitForWindowExposed(&window, kEventBoundMs)) return false;
    if (!UnderWindowManager()) return true;
    if (!QTest::qWaitFor([&] { return !window.windowHandle()->frameMargins().isNull(); }, kEventBoundMs))
      return false;
    QElapsedTimer waited;
    waited.start();
    QRect before;
    do {
      before = window.frameGeometry();
      QTest::qWait(200);
    } while (window.frameGeometry() != before && waited.elapsed() < kEventBoundMs);
    return window.frameGeometry() == before;
  }
  // Under a window manager, what a shown dialog still waits for before it is framed (the frame
  // around its client area, with a title bar above it); empty once it is, and where there is no
  // window manager.
  static QString FrameWaitedFor(const QWidget& box) {
    if (!UnderWindowManager()) return {};
    const QRect frame = FrameOf(box), client = box.geometry();
    if (frame.width() > client.width() && frame.top() < client.top()) return {};
    return QString("its frame (frame %1, client %2, the widget's own frame %3)")
        .arg(Place(frame), Place(client), Place(box.frameGeometry()));
  }
  // Saves a picture of the screen into $KWS_SCREENSHOTS (when set) for a person to look at.
  static void SaveScreen(const QString& name) {
    const QString folder = qEnvironmentVariable("KWS_SCREENSHOTS");
    if (folder.isEmpty() || !QGuiApplication::primaryScreen()) return;
    const QSize size = QGuiApplication::primaryScreen()->geometry().size();
    QGuiApplication::primaryScreen()
        ->grabWindow(0, 0, 0, size.width(), size.height())
        .save(QString("%1/%2-%3x%4.png").arg(folder, name).arg(size.width()).arg(size.height()));
  }

  // A keyword text of 900,000 characters: distinct Chinese keywords (the costliest to shape, each
  // glyph looked for in the fallback fonts) separated by commas.
  static QString LongKeywordText() {
    QString text;
    for (int i = 0; text.size() < 900000; ++i) text += QStringLiteral("季度报告%1,").arg(i);
    text.truncate(900000);
    return text;
  }
  // Types `text` into a widget a character a key, as a keyboard or an input method without a
  // composition gives it (QTest's key clicks take Latin-1 alone).
  static void Type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(widget, &press);
      QApplication::sendEvent(widget, &release);
    }
  }
  // The window shown with the focus in the keyword field, `text` pasted into it.
  static void PasteIntoShownField(Window& w, const QString& text) {
    w.form.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.form, kEventBoundMs));
    auto* field = w.keywords();
    field->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), kEventBoundMs);
    QGuiApplication::clipboard()->setText(text);
    QTest::keySequence(field, QKeySequence::Paste);
    QCOMPARE(field->text(), text);
    QTest::qWait(500);  // the paste's own paint
  }
 private slots:
  // searchform_test.cpp
  void Window_StartState();
  void GobtnClick_InputMessages();
  void Keywords_FullWidthCommaAndEmptyKeywords();
  void Keywords_LongTextTakenWhole();
  void Keywords_LongTextIdleFieldPaintsItsWindowOnly();
  void Keywords_LongTextRunAndKeysLayOutTheWindowOnly();
  void Keywords_EditsAsALineEdit();
  void Keywords_MenuActsOnTheWholeText();
  void pathedit_TypedOrPastedFolderIsSearched();
  void pathedit_FolderTypedAsTheGridShowsIt();
  void pathedit_LongPathElidedInTheMiddle();
  void EnterStarts();
  // searchform_run_test.cpp
  void GobtnClick_RunFillsGridAndReturnsIdle();
  void GobtnClick_OnlyListedFiles();
  void GobtnClick_SecondClickStops();
  void GobtnClick_StopShowsAtOnceAndIsTold();
  void Finding_LookButtonsStayInPlace();
  void GobtnClick_RunsBackToBack();
  void closeEvent_DuringRunClosesAfterWorker();
  void HitGrid_BatchesShownInOrderWhenTheRunEnds();
  void GobtnClick_HitRowsShowTheirFilesWithoutOpeningThemAgain();
  void SizeText_Ranges();
  void TimeColumn_OneFormInEveryLocale();
  void sg1CellDblClick_OpenerExitStatusTold();
  void SearchTree_SameRowsAndReadsSavedList();
  void SearchTree_MissingFolderFails();
  // searchform_listfile_test.cpp
  void ListFile_RoundTripWithCommaAndQuote();
  void ListFile_ReaderPassesShortLines();
  void ListFile_PathLinesAndNonLists();
  void savelistClick_ProposedNamesAndTypeChange();
  void savelistClick_LongKeywordsProposeANameTheFolderTakes();
  void savelistClick_TypedNameTakesTheChosenTypesExtension();
  void savelistClick_ReplaceAskedInAFittedBox();
  void OddNames_ShownSavedLoadedAndOpenedAsTheirBytes();
  void ListFile_BrokenLinesToldAndTheRestLoaded();
  void ReadListFile_NotARegularFileToldWhy();
  // searchform_report_test.cpp
  void Run_FilesNotReadToldAfterTheRun();
  void Run_FilesReadInPartToldAfterTheRun();
  void Run_DocumentsReadInPartToldAfterTheRun();
  void Run_SameNoticeForTheSameDamageInEveryFileType();
  void Run_WordReasonsInTheKindsTheirReadersHand();
  void Report_FitsTheScreenAndFocusReturns();
  void Report_LinesMadeOnlyAsShown();
  void Report_NamesOnOneLineBesideTheirReason();
  void Report_ReasonsShowTheirPathsAsTheNamesBesideThem();
  void FolderPastThePathLimit_ReportedAfterTheRun();
  // searchform_layout_test.cpp
  void Dialogs_FitTheScreenWithTheirTitles();
  void Messages_LongPathFitsTheScreen();
  void Messages_NameFoldersAndListsAsTheGridShowsThem();
  void selectdirClick_RemembersFolder();
  void Window_MinimumSizeWithoutOverlaps();
  void Window_OpensInsideAvailableArea();
  void FittedGeometry_FramedWindowInsideTheArea();
  void Window_FitsAFrameToldAfterShowing();
  void ToolButtons_ShowFocusInBothLooks();
  void Styles_ContrastOfAllText();
  void Translations_QtTextsAndFileErrors();
  void rbClick_SwitchesLooks();
};
