// The search window: pick a folder, tick file types, type keywords separated by commas, start a
// run; the hits fill the result grid, which can be saved to and loaded from a list file, and a
// double click opens a listed file.
//
// The worker runs on its own thread and hands its rows and counters over in batches queued onto
// this window's thread; neither waits for the other (only an office routine's message box waits
// for the user). Closing the window during a run asks the run to stop and closes once the worker
// has ended.
//
// Layout: one tool bar row when the window is wide enough for every control at its smallest, else
// two (where to search and the file types above what to search for), else three (each group on a
// row of its own), so that no control is ever covered; the window's minimum size is the three-row
// form's over a status bar of two rows, which fits a screen of 640 x 360. It opens centred in its screen's
// available area, at the designed client size or smaller when the area is smaller, and so do its
// dialogs and message boxes (TDialogFitter), centred on it. Nothing goes wrong
// silently: a missing or unreadable folder, empty keywords, "only listed files" without a list, subfolders
// whose files could not be listed, files that could not be read and workbooks read only in part (after the
// run or its stop, in one message, each with the system's reason or what was lost), a file that no
// application opens and a list file that cannot be read, written or is not a list each get a message, in
// Chinese like the rest of the window, as do Qt's own dialogs. A stop shows at once (the button disabled,
// 正在停止…) and the status bar says when a run was stopped.
//
// A path is bytes, as the file system holds it: a row keeps its path's bytes from the walk (or the
// list) to the double click, the list file and every message; the grid and the messages show them
// on one line with a byte that is not UTF-8 as \xHH (ShownPath), so that two names stay apart.
//
// List file: one line per grid row (ListFileLine), the number, the path, the size and time texts
// joined by ",", CR LF after every line, UTF-8 without a byte-order mark. A field holding ",", a
// double quote or a line break is written in double quotes with inner quotes doubled, and a path
// whose bytes are not UTF-8 or that holds a control character as a file URL of them
// (ListPathField), so that every path survives a save and a load. The reader takes what
// search_tree --list takes (listfile.h): the lists the window saves and lists of one full path a
// line (size and time then come from the file); a file that is neither leaves the grid as it was,
// and the lines that hold something but give no row are counted, the first 50 told with their
// numbers and why. Loading a list clears the counters of the last run.
#pragma once

#include <QFileDialog>
#include <QMainWindow>
#include <QTimer>
#include <array>
#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "app/mythread.h"
#include "app/reportdialog.h"

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSocketNotifier;
class QTableView;
class QToolButton;
class QWidget;

namespace kws::app {

class TBusyIndicator;
class THitGrid;
class TKeywordEdit;
class TPathEdit;

// Runs work on the window's thread (the thread that makes it): Run waits for it when called from
// another thread, Post queues it and returns at once. The work goes through the queue's lock
// (TQueuedHandOver); the worker only writes to an event counter (eventfd) that the window's event
// loop watches, so no Qt object is touched off the window's thread.
class TQtHandOver final : public TQueuedHandOver {
 public:
  explicit TQtHandOver(QObject* windowObject);
  ~TQtHandOver() override;

 protected:
  void Wake() override;

 private:
  int wakeFd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

class TsearchForm : public QMainWindow, public TSearchView {
  Q_OBJECT
 public:
  explicit TsearchForm(QWidget* parent = nullptr);
  ~TsearchForm() override;

  // Handlers.
  void GobtnClick();
  void selectdirClick();
  void savelistClick();
  void loadlistClick();
  void sg1CellDblClick(int column, int row);
  void rb1Click();
  void rb2Click();
  void savedlgTypeChange(QFileDialog& dialog, const QString& filter);

  // Window changes asked for by the worker.
  void beginfinding();
  void endfinding() override;
  void addlist(const THit& hit) override;
  void addlists(const THitList& hits) override;
  void showfilecounts(int32_t filecounts) override;
  void showfinishes(int32_t finishes) override;
  void showmessage(const std::u16string& text) override;
  // Folders whose files could not be listed, files that could not be read and what was told of the
  // files read (read in part, read whole from damaged bytes, read past faults) are gathered during
  // a run and shown in one warning once it has ended, a group a kind.
  void notlisted(const std::filesystem::path& folder, const std::string& why) override;
  void notsearched(const std::filesystem::path& file, const std::string& why) override;
  void readtold(TNotice kind, const std::filesystem::path& file, const std::string& what) override;

  // The list file.
  void WriteListFile(const QString& fileName) const;
  void ReadListFile(const QString& fileName);

  // Proposed name of a saved list for a search text: "包含", the text with its commas, slashes and
  // control characters made "_", "的文件列表.TXT"; the text cut at a character so that the name
  // keeps within 255 bytes of UTF-8.
  static QString ProposedListName(const QString& findtxt);
  // "1023 B", "1,00 KB" with the locale's decimal separator, ...
  static QString SizeText(uint64_t n, const QLocale& locale);
  // Where the window's client area goes in a screen's available `area` when the window manager's
  // frame around it is `frame`: the designed client size, smaller when the framed window would
  // not fit (never below `minimum`), the frame centred in the area.
  static QRect FittedGeometry(const QRect& area, const QMargins& frame, const QSize& minimum);

  // From the start of a run until the worker has ended (a stopping run included).
  bool running() const { return gobtnImage_ != 1; }
  // A stop was asked for and the worker has not ended yet.
  bool stopping() const { return running() && stopRequested_; }
  const QString& lastdir() const { return lastdir_; }
  // The rows the tool bar takes now: 1, or 2 or 3 as the window narrows.
  int toolBarRows() const { return toolBarRows_; }

  // Seams for tests and for the desktop; each defaults to the real thing.
  std::function<void(const QString&)> messageBox;  // modal information box
  std::function<void(const QString&)> warningBox;  // modal warning box (something failed)
  // What a run could not search, in one modal message fitted to the screen (TReportDialog): the
  // summary, each kind with its count, one a line; the lines, each kind's head and then each
  // folder or file as "path（reason）" on one line (the worker hands every reason over on one
  // line), the kinds apart by an empty line.
  std::function<void(const QString& summary, TReportLines lines)> reportBox;
  std::function<bool(QFileDialog&)> execDialog;             // true when the user confirmed
  std::function<QString(const QString& start)> pickFolder;  // empty when cancelled
  // The desktop's opener, program and leading arguments; the file's path goes last. It exits with
  // status 0 once the file is open in its application, with another status when no application
  // opens it (2 when the file is not there), within openerSettleMs; it may also wait for the
  // application (xdg-open outside a desktop environment does) and end with the application's own
  // status: an end after openerSettleMs is not told. xdg-open here takes 0.6 s to find no
  // application and 1.3 s to fail to start one on a busy machine.
  QStringList opener{QStringLiteral("xdg-open")};
  int openerSettleMs = 5000;
  // The window manager's frame around the client area as it is known now (none before the window
  // manager has framed the window).
  std::function<QMargins()> frameMargins;

 signals:
  // A run has ended, stopped or not: the window is idle, the worker joined and what the run could
  // not search told (or the window closed, when a close waited for the run).
  void runEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The window's controls, built once by the constructor: the tool bar (its two groups), the
  // result grid and the status bar, then their signals wired.
  void BuildControls();
  void BuildToolBar(QWidget* central);
  void FillWhereGroup(QHBoxLayout* row);  // folder button, path field
  void FillTypesGroup(QHBoxLayout* row);  // file types, "only listed files"
  QWidget* BuildTypeBoxes();              // the file type check boxes
  void FillWhatGroup(QHBoxLayout* row);   // keyword field, list buttons
  void BuildResultGrid(QWidget* central);
  void BuildStatusBar();
  void ConnectControls();
  // One tool bar row, two or three, by the window's width.
  void ArrangeToolBar();
  void SetToolBarRows(int rows);
  // The narrowest window whose tool bar takes `rows` rows.
  int ToolBarWidth(int rows) const;
  // Where a group below the first row starts: under the path field.
  int RowIndent() const;
  // The status bar's counters and the look buttons side by side (1) or one above the other (2).
  void SetStatusRows(int rows);
  // The designed client size, or smaller to fit the screen's available area with the frame
  // known now; centred in it (with no frame known, the client area's top-left corner where the
  // frame's goes, so that a frame added later starts inside the area).
  void FitToScreen();
  // Once after the window is shown: when the frame becomes known and differs from the one the
  // window was fitted with (a window manager frames the window only after it is mapped), fits
  // the framed window again, so that nothing of it lies below the screen's edge.
  void RefitToFrame();
  // The folder's bytes to search from the path field as typed or pasted (blanks around it and a
  // file:// prefix dropped, the escapes the field shows read back by UnescapedPath); empty when
  // the field holds nothing.
  std::string FolderFromField() const;
  // The path's bytes of a row of the grid.
  std::string RowPath(int row) const;
  // Shows the rows and counters that the run's batches brought since the last time (during a
  // run at most every kShowIntervalMs; at once outside a run and when the run ends).
  void ShowBatches();
  void SetGobtnImage(int image);
  // Asks the run to stop and shows at once that it is stopping.
  void StopRun();
  // Names and their reasons, one a line of a group of the after-run message.
  using TNamed = std::vector<std::pair<QString, QString>>;
  // The files told of in a run, by kind (TNotice).
  using TToldFiles = std::array<TNamed, std::size(kNotices)>;
  // What the run could not search, or told of what it read, in one message (reportBox).
  void ReportUnsearched(TNamed unlisted, TToldFiles told);
  void ApplyLook(const QString& resource);
  QString ListDialogFilter() const;

  QWidget* ToolBar1 = nullptr;
  QToolButton* Gobtn = nullptr;
  QWidget* Panel4 = nullptr;
  QGridLayout* panelGrid_ = nullptr;
  QWidget* whereBox_ = nullptr;  // folder button, path field
  QWidget* typesBox_ = nullptr;  // file types, "only listed files"
  QWidget* whatBox_ = nullptr;   // keyword field, list buttons
  QToolButton* selectdir = nullptr;
  QLabel* Label3 = nullptr;
  TPathEdit* pathedit = nullptr;
  QLabel* Label1 = nullptr;
  QWidget* GL1 = nullptr;
  std::vector<QCheckBox*> typeBoxes_;
  QCheckBox* onlylist = nullptr;
  QLabel* Label2 = nullptr;
  TKeywordEdit* findtxtedit = nullptr;
  QToolButton* savelist = nullptr;
  QToolButton* loadlist = nullptr;
  QTableView* sg1 = nullptr;
  THitGrid* hits_ = nullptr;  // the grid's rows
  QLabel *Label4 = nullptr, *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr,
         *Label9 = nullptr;
  QRadioButton* rb1 = nullptr;
  QRadioButton* rb2 = nullptr;
  TBusyIndicator* Finding = nullptr;
  QLabel* runState_ = nullptr;  // "正在停止…" while stopping, "搜索已停止" after a stopped run
  QGridLayout* statusGrid_ = nullptr;
  QWidget* statusCounts_ = nullptr;  // the three counters with their captions
  QWidget* statusLooks_ = nullptr;   // the run's state, the look buttons, the busy indicator

  QIcon images_[5];
  int gobtnImage_ = 1;
  QString lastdir_;
  bool closeRequested_ = false;
  bool stopRequested_ = false;
  int toolBarRows_ = 1;
  int statusRows_ = 1;
  int statusOneRowWidth_ = 0;  // the narrowest window with the status bar on one row
  bool placed_ = false;        // placed on its screen when first shown
  bool frameFitted_ = false;   // fitted again once its frame was known
  QMargins fittedFrame_;       // the frame the last fit counted with
  QTimer showTimer_;           // shows what the batches brought, while a run is under way
  int32_t runFiles_ = -1;      // the counters the batches brought; -1 none since the last show
  int32_t runFinishes_ = -1;
  QTimer frameWatch_;  // looks for the frame once the window is shown, until it is known
  int frameWatchTicks_ = 0;

  TDialogFitter dialogFitter_;  // fits the window's dialogs to the screen as they are shown
  TFindText routines_;          // the PDF document and the other objects the routines keep
  std::atomic<bool> stopfind_{false};
  TQtHandOver handover_{this};
  std::unique_ptr<TMyThread> worker_;  // the run under way
  TNamed unlisted_;                    // folders of the run not listed, and why
  TToldFiles told_;  // files of the run not read and why, or read and what was told, by kind
  std::vector<std::unique_ptr<TMyThread>> finished_;  // ended runs, joined from the event loop
};

}  // namespace kws::app
