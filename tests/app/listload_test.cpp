// The window's loading of a list whose lines give no row, driven offscreen: the lines counted, the
// first told by line and the rest by their count, and what the loading takes from the heap
// (heapcount.h, which makes this an executable of its own) following the rows, not the lines.
#include <QApplication>
#include <QTableView>
#include <QTest>
#include <string>

#include "app/listfile.h"
#include "app/reportdialog.h"
#include "app/searchform.h"
#include "tests/support/heapcount.h"
#include "tests/support/tempdir.h"

namespace {

using kws::app::TsearchForm;

struct Window {
  QStringList messages;
  QStringList summaries;
  TsearchForm form;
  Window() {
    form.messageBox = [this](const QString& m) { messages << m; };
    form.warningBox = [this](const QString& m) { messages << m; };
    form.reportBox = [this](const QString& summary, const kws::app::TReportLines& lines) {
      messages << lines.text();
      summaries << summary;
    };
  }
  int rows() { return form.findChild<QTableView*>("sg1")->model()->rowCount(); }
  QString cell(int r, int c) {
    return form.findChild<QTableView*>("sg1")->model()->index(r, c).data().toString();
  }
};

QString Q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

}  // namespace

class ListLoadTest : public QObject {
  Q_OBJECT

 private slots:
  // Every line that gives no row is counted, each line of a row that spans several (a row whose
  // quoted field spans three lines was one of the count); the first 50 rows or lines passed over
  // are told by line, the rest by their count. A row of empty fields (",,,") or an empty quoted
  // path names no file: told, not loaded (it loaded as a blank row, and its search told "No such
  // file or directory" naming nothing).
  void ListFile_LinesPassedOverCountedAndTheFirstTold() {
    std::string list =
        "1,/d/a.txt,1 B,t\r\n"  // 1
        "2,\"/d/b\r\n"          // 2 to 4: two fields
        "c\r\n"
        "d\"\r\n"
        ",,,\r\n"                                  // 5
        "3,\"\",3 B,t\r\n";                        // 6
    for (int k = 0; k < 60; ++k) list += "x\r\n";  // 7 to 66
    list += "4,/d/e.txt,4 B,t\r\n";                // 67
    kws::test::TempDir dir;
    const QString file = Q(dir.Write("list.txt", list));
    Window w;
    w.form.ReadListFile(file);
    QCOMPARE(w.rows(), 2);
    QCOMPARE(w.cell(1, 0), QString("67"));
    const QString head = QStringLiteral("列表文件“%1”中有 65 行未调入：").arg(file);
    QCOMPARE(w.summaries, QStringList{head});
    QStringList lines{
        head, QStringLiteral("第 2 至 4 行（只有 2 个字段，一行应有序号、路径、大小、时间 4 个字段）"),
        QStringLiteral("第 5 行（路径为空，不指向任何文件）"),
        QStringLiteral("第 6 行（路径为空，不指向任何文件）")};
    // 47 of the lines of one field told: 50 told in all, 52 lines
    for (int line = 7; line < 7 + 47; ++line)
      lines << QStringLiteral("第 %1 行（只有 1 个字段，一行应有序号、路径、大小、时间 4 个字段）").arg(line);
    lines << QStringLiteral("其余 13 行（不再逐行列出）");
    QCOMPARE(w.messages, QStringList{lines.join('\n')});
  }

  // A list of one row and tens of thousands of lines that give none: loading it four times as long
  // takes no more blocks from the heap (two strings a line were made for the message, and a record
  // kept for each), and at its most holds little beyond the file's bytes.
  void ListFile_LoadCostsByTheRows() {
    kws::test::TempDir dir;
    Window w;
    int64_t blocks[2] = {0, 0};
    for (int size = 0; size < 2; ++size) {
      std::string list = "1,/d/a.txt,1 B,t\r\n";
      for (int k = 0; k < (size == 0 ? 50'000 : 200'000); ++k) list += "x,y\r\n";
      const QString file = Q(dir.Write("list" + std::to_string(size) + ".txt", list));
      w.messages.clear();
      kws::test::ResetHeapPeak();
      const int64_t live = kws::test::HeapLive();
      const int64_t taken = kws::test::HeapBlocksTaken();
      w.form.ReadListFile(file);
      blocks[size] = kws::test::HeapBlocksTaken() - taken;
      const int64_t peak = kws::test::HeapPeak() - live;
      QVERIFY2(peak < 2 * static_cast<int64_t>(list.size()) + (256 << 10),
               qPrintable(QString("peak %1 bytes for a list of %2").arg(peak).arg(list.size())));
      QCOMPARE(w.rows(), 1);
      QVERIFY(w.messages.value(0).endsWith(
          QStringLiteral("其余 %1 行（不再逐行列出）").arg(size == 0 ? 49'950 : 199'950)));
    }
    QVERIFY2(blocks[1] < blocks[0] + 100,
             qPrintable(QString("%1 then %2 blocks").arg(blocks[0]).arg(blocks[1])));
  }
};

QTEST_MAIN(ListLoadTest)
#include "listload_test.moc"
