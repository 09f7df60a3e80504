// The message after a run that names what the run could not search. However long the list, it
// fits the available area of its screen with its button on screen: the summary (each group with
// its count) stands on top, and below it every folder and file with its reason, one a line, in a
// list that scrolls and that the user can select and copy. A line is made only when it is shown or
// copied, so that a report of a hundred thousand files shows its first lines at once.
#pragma once

#include <QAbstractListModel>
#include <QDialog>
#include <QListView>
#include <utility>
#include <vector>

class QLabel;
class QDialogButtonBox;
class QFontMetrics;

namespace kws::app {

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
  // Lines made so far (line() and text()), for those who count the work.
  int64_t linesMade() const { return made_; }

 private:
  // The group and item of `row`: item -1 for the head, -2 for the empty line after a group.
  std::pair<size_t, int> Place(int row) const;
  std::vector<TReportGroup> groups_;
  std::vector<int> first_;  // the row of each group's head
  int count_ = 0;
  mutable int64_t made_ = 0;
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

  // The size the dialog takes in a screen's available `area` when the window manager's frame
  // around it is `frame`: `wanted`, smaller where the framed dialog would not fit, never below
  // `minimum`.
  static QSize FittedSize(const QSize& wanted, const QRect& area, const QMargins& frame,
                          const QSize& minimum);

 protected:
  void showEvent(QShowEvent* event) override;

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
