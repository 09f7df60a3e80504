// The message after a run that names what the run could not search. However long the list, it
// fits the available area of its screen with its button on screen: the summary (each group with
// its count) stands on top, and below it every folder and file with its reason, one a line, in a
// list that scrolls and that the user can select and copy (Ctrl+A and Ctrl+C work at once, the
// focus on its button). A line is made only when it is shown or copied, so that a report of a
// hundred thousand files shows its first lines at once.
//
// The window's other dialogs (file and folder dialogs, message boxes, and the boxes those open)
// are fitted to their screen by the same rule as they are first shown (TDialogFitter); its own
// message boxes (TMessageBox) also shorten a line too wide for the screen.
#pragma once

#include <QAbstractListModel>
#include <QDialog>
#include <QListView>
#include <QMessageBox>
#include <utility>
#include <vector>

class QLabel;
class QDialogButtonBox;
class QFontMetrics;

namespace kws::app {

namespace detail {
struct TReportLinesProbe;
}

// Where a dialog goes in its screen's available `area` when the window manager's frame around it
// is `frame`: the size `wanted`, smaller where the framed dialog would not fit (never below
// `minimum`), the frame centred on `centre` and kept inside the area (its top-left corner when it
// is larger). The client area's geometry.
QRect FittedDialogGeometry(const QSize& wanted, const QSize& minimum, const QRect& area,
                           const QMargins& frame, const QPoint& centre);

// Places a dialog by that rule on its owner's screen, framed as its owner is (its own frame is not
// known before it is shown), centred on its owner: `wanted` made wide enough for the whole title
// (the title bar's text and its buttons) where the screen has room for it.
void FitDialogToScreen(QWidget& dialog, QSize wanted);

// Fits every dialog of the application to its screen as it is first shown: the dialog's own
// show handling first (a message box sizes itself to its text then), then FitDialogToScreen with
// the size it took. Installed on the application by the window; a dialog that fits itself
// (TReportDialog) is left to do so.
class TDialogFitter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// A message box that fits its screen however long its text: a line wider than the screen's
// available area (a path of thousands of characters) is shown shortened in the middle, its start
// and its end kept, and Ctrl+C copies the whole text as it was given. Its text is plain text; its
// buttons are OK alone unless others are given (Yes and No for a question).
class TMessageBox : public QMessageBox {
 public:
  TMessageBox(Icon icon, const QString& title, const QString& text, QWidget* parent = nullptr,
              StandardButtons buttons = Ok);
  // The text as given (text() is what the box shows).
  const QString& wholeText() const { return whole_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString whole_;
};

// Shows `text` in a modal TMessageBox with one OK button over `parent`.
void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);

// The lines of a report: each group's head, then each of its items as "name（why）" on one line
// (line breaks in a reason made blanks), the groups apart by an empty line.
struct TReportGroup {
  QString head;
  std::vector<std::pair<QString, QString>> items;  // name, why
};

class TReportLines {
 public:
  TReportLines() = default;
  explicit TReportLines(std::vector<TReportGroup> groups);

  int count() const { return count_; }
  // The line at `row` (0 <= row < count()), made now.
  QString line(int row) const;
  // Every line, joined by line ends.
  QString text() const;
  // The width of the widest line in `metrics`, from the advances of its characters (each
  // character measured once), without making the lines.
  int widestLine(const QFontMetrics& metrics) const;

 private:
  friend struct detail::TReportLinesProbe;
  // The group and item of `row`: item -1 for the head, -2 for the empty line after a group.
  std::pair<size_t, int> Place(int row) const;
  std::vector<TReportGroup> groups_;
  std::vector<int> first_;  // the row of each group's head
  int count_ = 0;
  // Where each line made (line() and text()) is counted: nullptr, as in the window, nowhere; a
  // count lent by a test through detail::TReportLinesProbe, which goes along when the lines move.
  int64_t* made_ = nullptr;
};

// The lines as a list model: each row made when the view asks for it; every row is as high as a
// line and as wide as the widest line (so that the view lays out no row it does not show).
class TReportModel : public QAbstractListModel {
 public:
  explicit TReportModel(TReportLines lines, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const TReportLines& lines() const { return lines_; }
  // The size of every row (the view asks only for the first, all rows having one size).
  void setRowSize(const QSize& size);

 private:
  TReportLines lines_;
  QSize rowSize_;
};

// The list of the report: Ctrl+C (and copySelection) copies the selected lines in their order.
class TReportView : public QListView {
 public:
  using QListView::QListView;
  void copySelection() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class TReportDialog : public QDialog {
 public:
  TReportDialog(const QString& title, const QString& summary, TReportLines lines, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  // Select all (Ctrl+A) and Copy (Ctrl+C) act on the list wherever the focus is in the dialog.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Sized to its list (up to a screenful) within the screen's available area, centred on its
  // parent and kept inside the area.
  void FitToScreen();

  QLabel* summary_ = nullptr;
  TReportModel* model_ = nullptr;
  TReportView* list_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
  bool fitted_ = false;
};

}  // namespace kws::app
