/*
 * Implements the result grid's table model. Append and AppendTexts store rows in rows_, and a
 * list's size and time texts in texts_, without telling the view. Flush then announces every row
 * past shown_ in one insertion, and Clear drops both vectors in a reset. The view sees only the
 * first shown_ rows, and data formats a cell's text only when the view asks for it, so Flush must
 * follow appends for them to appear.
 */
#include "app/hitgrid.h"

#include <QLocale>
#include <utility>

namespace kws::app {
namespace {

constexpr int kColumns = 4;
enum TColumn { kNumber = 0, kPath = 1, kSize = 2, kTime = 3 };

}  // namespace

// FileSizeText takes one char, so a one-character ASCII point goes straight in; any other point is
// written as '.' and then replaced by the whole string. A "," point gives "1,00 KB" for 1024, and
// the replace then finds no '.'.
QString SizeText(uint64_t n, const QString& decimalPoint) {
  const char point = decimalPoint.size() == 1 && decimalPoint[0].unicode() < 0x80
                         ? static_cast<char>(decimalPoint[0].unicode())
                         : '.';
  return QString::fromStdString(FileSizeText(n, point)).replace(QLatin1Char('.'), decimalPoint);
}

THitGrid::THitGrid(QObject* parent)
    : QAbstractTableModel(parent), decimalPoint_(QLocale::system().decimalPoint()) {}

void THitGrid::Append(std::string path, int number, const THitFile& file) {
  // A texts index of -1 makes Text build this row's size and time from the numbers.
  rows_.push_back({std::move(path), number, -1, file.size, file.lastWriteMs, file.hasTime});
}

void THitGrid::AppendTexts(std::string path, int number, const QString& size, const QString& time) {
  // The index is taken before emplace_back, so it names the pair added on the next line.
  rows_.push_back({std::move(path), number, static_cast<int32_t>(texts_.size()), 0, 0, false});
  texts_.emplace_back(size, time);
}

void THitGrid::Flush() {
  const int total = this->total();
  // Nothing new since the last flush: an empty range must not be announced to the view.
  if (shown_ == total) return;
  // With shown_ 3 and total 10, rows 3 to 9 are inserted; shown_ changes between begin and end so
  // rowCount grows with the announcement.
  beginInsertRows(QModelIndex(), shown_, total - 1);
  shown_ = total;
  endInsertRows();
}

void THitGrid::Clear() {
  // A reset rather than a removal, because held-back rows the view never saw go too.
  beginResetModel();
  rows_.clear();
  texts_.clear();
  shown_ = 0;
  endResetModel();
}

QString THitGrid::Text(int row, int column) const {
  // No bounds check: row must be below total().
  const TRow& r = rows_[static_cast<size_t>(row)];
  switch (column) {
    case kNumber:
      return QString::number(r.number);
    case kPath:
      return QString::fromStdString(ShownPath(r.path));
    case kSize:
      return r.texts >= 0 ? texts_[static_cast<size_t>(r.texts)].first : SizeText(r.size, decimalPoint_);
    case kTime:
      if (r.texts >= 0) return texts_[static_cast<size_t>(r.texts)].second;
      return r.hasTime ? QString::fromStdString(LastWriteTimeText(r.lastWriteMs)) : QString();
    default:
      return {};
  }
}

// A flat table: only the root has rows, and only the flushed ones.
int THitGrid::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

int THitGrid::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant THitGrid::data(const QModelIndex& index, int role) const {
  // Rows appended but not yet flushed are never exposed, even though they are stored.
  if (!index.isValid() || index.row() >= shown_ || index.column() >= kColumns) return {};
  switch (role) {
    case Qt::DisplayRole:
      return Text(index.row(), index.column());
    case Qt::TextAlignmentRole:
      if (index.column() == kNumber) return static_cast<int>(Qt::AlignCenter);
      if (index.column() == kTime) return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    default:
      return {};
  }
}

QVariant THitGrid::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QAbstractTableModel::headerData(section, orientation, role);
  switch (section) {
    case kNumber:
      return QStringLiteral("序号");
    case kPath:
      return QStringLiteral("包含文本的文件");
    case kSize:
      return QStringLiteral("文件大小");
    case kTime:
      return QStringLiteral("修改时间");
    default:
      return {};
  }
}

}  // namespace kws::app
