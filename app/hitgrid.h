// The result grid's rows: each row kept as its path's bytes, its number and the file's size and
// last-write time as numbers (or, for a row loaded from a list, the size and time texts the list
// gave); the texts the grid shows are made only when the view asks for them, that is for the rows
// it paints. A run's rows are taken in batches and shown when the window flushes them (Flush):
// one row insertion for all that came since the last flush, so that a run of 20,000 hits costs
// the view a few inserts, not one repaint per batch.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "app/hitrow.h"

namespace kws::app {

// "1023 B", "1,00 KB": FileSizeText with the given decimal point.
QString SizeText(uint64_t n, const QString& decimalPoint);

class THitGrid final : public QAbstractTableModel {
  Q_OBJECT
 public:
  // The size texts take the system locale's decimal point.
  explicit THitGrid(QObject* parent = nullptr);

  // A hit's row, numbered `number`, with what the grid shows of its file; held back until Flush.
  void Append(std::string path, int number, const THitFile& file);
  // A row with the size and time texts as a list gave them; held back until Flush.
  void AppendTexts(std::string path, int number, const QString& size, const QString& time);
  // Shows every row appended since the last flush, in one insertion.
  void Flush();
  // No rows, shown or held back.
  void Clear();
  // Rows shown and held back.
  int total() const { return static_cast<int>(rows_.size()); }

  // The path's bytes of a shown row.
  const std::string& Path(int row) const { return rows_[static_cast<size_t>(row)].path; }
  // The text a shown row shows in a column: the number, the path on one line (ShownPath), the
  // size text, the time text (empty when the file's time is not known).
  QString Text(int row, int column) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  struct TRow {
    std::string path;
    int32_t number = 0;
    int32_t texts = -1;  // index of the list's texts in texts_, or -1: made from the numbers
    uint64_t size = 0;
    int64_t lastWriteMs = 0;
    bool hasTime = false;
  };
  std::vector<TRow> rows_;
  std::vector<std::pair<QString, QString>> texts_;  // size and time texts given by a list
  int shown_ = 0;                                   // rows the view has been told of
  QString decimalPoint_;
};

}  // namespace kws::app
