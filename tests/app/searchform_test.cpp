// The search window driven offscreen: input messages, a run over a generated folder, stopping,
// closing during a run, the list file and the proposed names; the layout at its smallest and on
// screens of other sizes and scales, the path field, the keyboard, the contrast of both looks and
// the comparison with search_tree over the same tree.
#include "app/searchform.h"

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

 private slots:
  void Window_StartState() {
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

  void GobtnClick_InputMessages() {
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
    if (!QDir(Q(locked)).isReadable())
      unreadable.emplace_back(Q(locked), reason(std::errc::permission_denied));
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
  void Keywords_FullWidthCommaAndEmptyKeywords() {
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
  void Keywords_LongTextTakenWhole() {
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

  // The keyword field holding a pasted text of 900,000 characters, with the focus in the shown
  // window, lays out no more than its window while nothing happens: the blinking cursor paints the
  // field (it blinked, and each blink laid out, shaped and drew the whole text: half a processor
  // and more), and nothing changes its text. The processor time it takes is measured in
  // bench/window (`window_run --idle`).
  void Keywords_LongTextIdleFieldPaintsItsWindowOnly() {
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
  void Keywords_LongTextRunAndKeysLayOutTheWindowOnly() {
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
  void Keywords_EditsAsALineEdit() {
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
  void Keywords_MenuActsOnTheWholeText() {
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
  void pathedit_TypedOrPastedFolderIsSearched() {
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
  void pathedit_FolderTypedAsTheGridShowsIt() {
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
  void pathedit_LongPathElidedInTheMiddle() {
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
  void EnterStarts() {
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

  void GobtnClick_RunFillsGridAndReturnsIdle() {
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

  void GobtnClick_OnlyListedFiles() {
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

  void GobtnClick_SecondClickStops() {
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
  void GobtnClick_StopShowsAtOnceAndIsTold() {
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
  void Finding_LookButtonsStayInPlace() {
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

  void GobtnClick_RunsBackToBack() {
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

  void closeEvent_DuringRunClosesAfterWorker() {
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

  void ListFile_RoundTripWithCommaAndQuote() {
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

  void ListFile_ReaderPassesShortLines() {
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
  void ListFile_PathLinesAndNonLists() {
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

  void savelistClick_ProposedNamesAndTypeChange() {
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
    QCOMPARE(filters,
             (QStringList{QStringLiteral("TXT文本文件 (*.TXT)"), QStringLiteral("CSV文件 (*.CSV)")}));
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
  void savelistClick_LongKeywordsProposeANameTheFolderTakes() {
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
        QCOMPARE(
            QString::fromStdString(kws::test::ReadFileBytes((dir.path() / bytes.toStdString()).string())),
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

  // Saving a list over a file asks first, in a message box that fits the screen and is centred on
  // the dialog as the window's other boxes are (Qt's own box, for a name of 255 bytes, was 800 x
  // 118 at the screen's left edge at 1280 x 720 and cut the name without an ellipsis): each line
  // within the box, a line too wide shortened in the middle, its buttons on screen, Ctrl+C the
  // whole question. No keeps the dialog open and the file as it was; Yes saves over it. Run
  // offscreen, on a 1280 x 720 screen at scale 2 (CTest app_window_scale2_720) and under openbox.
  void savelistClick_ReplaceAskedInAFittedBox() {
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
    QVERIFY2(shown.labelNeeds <= shown.labelHas,
             qPrintable(
                 QString("the label has %1, its text needs %2: ").arg(shown.labelHas).arg(shown.labelNeeds) +
                 shown.lines.join(" | ")));
    QVERIFY2(shown.lines.value(0).startsWith(name.left(8)) && shown.lines.value(0).contains(QChar(0x2026)),
             qPrintable(shown.lines.join(" | ")));
    QCOMPARE(shown.copied,
             QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                 .arg(name));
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

  // A run's batches wait for the next show (a few a second) and keep their order and their paths'
  // bytes; the run's end shows every row and the counters at once, each row's texts made from the
  // size and time its hit came with (none when it came without one), never from the file, which is
  // not looked up: the sizes and times given here are not the files' own, and one file is not
  // there at all. Outside a run a row shows at once.
  void HitGrid_BatchesShownInOrderWhenTheRunEnds() {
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
    QCOMPARE((QStringList{w.text("Label5"), w.text("Label7"), w.text("Label9")}),
             (QStringList{"0", "0", "0"}));
    QTRY_COMPARE_WITH_TIMEOUT(w.rows()->rowCount(), 2, kEventBoundMs);
    QCOMPARE((QStringList{w.text("Label5"), w.text("Label7"), w.text("Label9")}),
             (QStringList{"2", "9", "2"}));
    w.form.addlists({hitGone});
    w.form.addlists({hitA});
    w.form.showfinishes(5);
    w.form.endfinding();
    QCOMPARE(w.rows()->rowCount(), 4);
    QCOMPARE((QStringList{w.text("Label5"), w.text("Label7"), w.text("Label9")}),
             (QStringList{"4", "9", "5"}));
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
    QCOMPARE(w.rows()->index(0, 3).data(Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignRight | Qt::AlignVCenter));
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
  void GobtnClick_HitRowsShowTheirFilesWithoutOpeningThemAgain() {
    kws::test::TempDir dir;
    constexpr int kTextHits = 40;
    std::vector<std::filesystem::path> hits;
    for (int i = 0; i < kTextHits; ++i)
      hits.push_back(
          dir.Write("t" + std::to_string(i) + ".txt", std::string(size_t(i) * 97, 'x') + " needle"));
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

  void SizeText_Ranges() {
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
  void TimeColumn_OneFormInEveryLocale() {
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
  void sg1CellDblClick_OpenerExitStatusTold() {
    kws::test::TempDir dir;
    const auto a = dir.Write("a b,c.txt", "x");
    const QString gone = Q(dir.path() / "gone.txt");
    const auto list = dir.Write("l.txt", "1,\"" + a.string() + "\",1 B,d\r\n2," + gone.toStdString() +
                                             ",1 B,d\r\n3," + dir.path().string() + ",1 B,d\r\n");
    const QString note = Q(dir.path() / "opened");
    const auto opener = [&note](int status, double seconds = 0) {
      return QStringList{
          "/bin/sh", "-c",
          QString("printf '%s' \"$1\" >>'%1'; sleep %3; exit %2").arg(note).arg(status).arg(seconds),
          "opener"};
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

  // A name is bytes: names that are not UTF-8 (GBK from an archive made on Windows, and two that
  // differ only in a byte that does not decode), that hold a line feed, a CR, ESC, U+202E, commas
  // and quotes are found, shown on one line each and apart from each other in the grid, saved,
  // loaded back, searched again as listed files, and handed to the opener (a stand-in that notes
  // what it was given) as the bytes the folder holds; search_tree reads the saved list alike.
  void OddNames_ShownSavedLoadedAndOpenedAsTheirBytes() {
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
  void ListFile_BrokenLinesToldAndTheRestLoaded() {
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
    QCOMPARE(
        w.messages,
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

  // After a run, and after a stop, the window tells how many files could not be read and names
  // them with the reason, as search_tree -v does; the counters stay: a file there that could not
  // be read counts as searched, a listed file gone does not. The summary counts them, the list
  // names every one. An encrypted package saved as a compound file with a WordDocument stream of
  // zeros beside its encryption streams is told to be encrypted, whatever its name; a broken PDF
  // by poppler's cause.
  void Run_FilesNotReadToldAfterTheRun() {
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
    QVERIFY2(lines.contains(Q(locked) +
                            QStringLiteral("（package: encrypted (EncryptionInfo, EncryptedPackage)）")),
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
          lines.filter(QRegularExpression("^" + QRegularExpression::escape(Q(broken)) + "（.+）$")).size() ==
              1,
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
  void Run_FilesReadInPartToldAfterTheRun() {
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
    QVERIFY2(unread.contains(Q(strict) +
                             QStringLiteral("（Can not find workbook in OPC: the file is a Strict Open "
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
  void Run_DocumentsReadInPartToldAfterTheRun() {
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

  // The after-run message with a long list (59 files not read, 15 read in part, long paths and
  // reasons) fits the screen's available area with its button on
  // it: the summary counts each kind, the list holds every file on one line each, scrolls, and
  // Ctrl+A, Ctrl+C copy it whole with the focus still on the button, as the message opens. Once
  // it is closed, the keyboard is back in the keyword field. Run
  // offscreen, and on a 1280 x 720 screen at scale 2 (CTest app_window_scale2_720).
  void Report_FitsTheScreenAndFocusReturns() {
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
      form.readinpart(
          (folder + QString("part%1.xls").arg(i)).toStdString(),
          "Damaged record skipped: # 5, 0203 Offs: 00000230: Bad number of CF records. second line");
    struct {
      QRect area, frame, button;
      QString summary, list, copied;
      int scrollRange = 0;
      bool readOnly = false;
      bool focusOnButton = false;
    } shown;
    TModalWatch watch(
        [](QDialog& box) { return box.isActiveWindow() ? QString() : QString("the focus"); },
        [&](QDialog& box) {
          QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
          shown.area = box.screen()->availableGeometry();
          shown.frame = FrameOf(box);
          auto* ok = box.findChild<QDialogButtonBox*>("reportButtons")->button(QDialogButtonBox::Ok);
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
  void Report_LinesMadeOnlyAsShown() {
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
  void Report_NamesOnOneLineBesideTheirReason() {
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
        QVERIFY2(line.cursorToX(i) >= line.cursorToX(i - 1),
                 qPrintable(QString("%1 at %2").arg(shown).arg(i)));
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
  void Report_ReasonsShowTheirPathsAsTheNamesBesideThem() {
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

  // Every dialog and message box the window opens through its own seams fits the screen's
  // available area, frame and all, and is wide enough for its whole title (a box of a short
  // message took only its text's width, and the window manager cut its title to "在文件… 文本"): its
  // text in the application font and room for the bar's icon and buttons beside it, and so is a
  // plain dialog with a long title and little in it. Under a window manager (CTest
  // app_window_openbox_*) the title is checked as the screen shows it: the bar of each dialog
  // holds the whole title as the window manager draws it in a wide bar. Run offscreen, and on a
  // 1280 x 720 screen at scale 2 (CTest app_window_scale2_720), where Qt's file dialog alone was
  // taller than the screen.
  void Dialogs_FitTheScreenWithTheirTitles() {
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
  void Messages_LongPathFitsTheScreen() {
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
      QVERIFY2(shown.area.contains(shown.button),
               qPrintable(Place(shown.button) + " in " + Place(shown.area)));
      const QString head = c.message.left(c.message.indexOf(QChar(0xFF1A)) + 2), tail = c.path.right(4);
      QVERIFY2(shown.text.startsWith(head) && shown.text.endsWith(tail) && shown.text.contains(QChar(0x2026)),
               qPrintable(shown.text));
      QCOMPARE(shown.copied, c.message);
    }
  }

  // The folder and list-file messages name a folder or file as the grid shows a path (ShownPath):
  // a backslash as \\, a byte that is not UTF-8 as \xHH (the messages showed one backslash), and a
  // "%2" in a list's name as it is (the count of lines took its place).
  void Messages_NameFoldersAndListsAsTheGridShowsThem() {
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

  void selectdirClick_RemembersFolder() {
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
  void Window_MinimumSizeWithoutOverlaps() {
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
  void Window_OpensInsideAvailableArea() {
    Window w;
    w.form.show();
    const QRect area = w.form.screen()->availableGeometry();
    // Under a window manager, from the moment the frame is told (before the window is fitted to
    // it), the frame and its title bar start inside the area.
    if (UnderWindowManager()) {
      QVERIFY(
          QTest::qWaitFor([&] { return !w.form.windowHandle()->frameMargins().isNull(); }, kEventBoundMs));
      QVERIFY2(
          area.contains(w.form.frameGeometry().topLeft()),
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
  void FittedGeometry_FramedWindowInsideTheArea() {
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
  void Window_FitsAFrameToldAfterShowing() {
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
  void ToolButtons_ShowFocusInBothLooks() {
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
  void Styles_ContrastOfAllText() {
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
  void Translations_QtTextsAndFileErrors() {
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

  // A list file that is no regular file (a FIFO, which an open would wait on for ever) or that
  // cannot be read is named with the reason, whether chosen in the dialog or given; the rows stay.
  // search_tree --list tells the FIFO alike.
  void ReadListFile_NotARegularFileToldWhy() {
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

  // The window and search_tree over the same tree: the same rows in the same order, the same
  // sizes and counters; a list the window saved is read by search_tree --list.
  void SearchTree_SameRowsAndReadsSavedList() {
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

  // A folder past the path length limit: the run goes on and finds the files above it, then the
  // window names the folder that could not be listed and why; so does search_tree -v.
  void FolderPastThePathLimit_ReportedAfterTheRun() {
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

  // search_tree on a folder that is not there, or on a file, says so and exits with 1.
  void SearchTree_MissingFolderFails() {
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

  void rbClick_SwitchesLooks() {
    Window w;
    const QString dark = w.form.styleSheet();
    QVERIFY(!dark.isEmpty());
    w.get<QWidget>("rb2")->metaObject()->invokeMethod(w.get<QWidget>("rb2"), "click");
    QVERIFY(w.form.styleSheet() != dark);
    w.get<QWidget>("rb1")->metaObject()->invokeMethod(w.get<QWidget>("rb1"), "click");
    QCOMPARE(w.form.styleSheet(), dark);
  }
};

QTEST_MAIN(SearchFormTest)
#include "searchform_test.moc"
