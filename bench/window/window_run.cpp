// window_run: drives the search window as a user would, without a display (offscreen platform),
// and prints what the window shows in search_tree's form, so that the two can be compared line by
// line: "files N", one "hit K<TAB>path<TAB>size text<TAB>time text" line per grid row in order,
// "searched N" and "hits N". On stderr: "run S" (seconds from the start button's click until the
// window is idle again), "run-cpu S" (the window thread's processor time over the same span) and
// "whole S" (seconds from the start of main). With --report, the
// after-run message is the real one: it is closed as soon as it has been shown, and "report S"
// (seconds from the end of the run until it shows) goes to stderr too. With --idle S, the window
// first stays idle for S seconds with the keywords in the focused field (its cursor blinking) and
// "idle-cpu S" tells the window thread's processor time over them. With --keys TEXT, Home, End and
// then each character of TEXT are typed into the field after the paste (TEXT joins the keywords)
// and "keys-cpu S" tells the window thread's processor time over the keys and their paints.
//
//   window_run [--report] [--idle S] [--keys TEXT] FOLDER MASKS KEYWORDS
//
// MASKS comma-joined, as search_tree takes them.
//
// KEYWORDS "@FILE" takes the keywords from FILE's UTF-8 (one argument holds at most 128 KB). The
// keywords are pasted into the keyword field (Ctrl+V) with the focus in it.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <ctime>

#include "app/searchform.h"

int main(int argc, char** argv) {
  QElapsedTimer whole;
  whole.start();
  const bool report = argc > 1 && QByteArray(argv[1]) == "--report";
  if (report) --argc, ++argv;
  double idleSeconds = 0;
  if (argc > 2 && QByteArray(argv[1]) == "--idle") {
    idleSeconds = QByteArray(argv[2]).toDouble();
    argc -= 2, argv += 2;
  }
  QString keys;
  const bool typing = argc > 2 && QByteArray(argv[1]) == "--keys";
  if (typing) {
    keys = QString::fromUtf8(argv[2]);
    argc -= 2, argv += 2;
  }
  if (argc != 4 || idleSeconds < 0 || idleSeconds > 3600) {
    std::fprintf(stderr, "usage: window_run [--report] [--idle S] [--keys TEXT] FOLDER MASKS KEYWORDS\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kws::app::TsearchForm form;
  QStringList messages;
  form.messageBox = form.warningBox = [&messages](const QString& m) { messages << m; };
  if (!report)
    form.reportBox = [&messages](const QString&, const kws::app::TReportLines& lines) {
      messages << lines.text();
    };
  form.show();

  const QStringList masks = QString::fromUtf8(argv[2]).split(',', Qt::SkipEmptyParts);
  for (QCheckBox* box : form.findChild<QWidget*>("GL1")->findChildren<QCheckBox*>())
    box->setChecked(masks.contains(box->text()));
  form.findChild<QLineEdit*>("pathedit")->setText(QString::fromUtf8(argv[1]));
  QString keywords = QString::fromUtf8(argv[3]);
  if (keywords.startsWith('@')) {
    QFile file(keywords.mid(1));
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
      return 2;
    }
    keywords = QString::fromUtf8(file.readAll());
  }
  // Pasted into the keyword field with the focus in it, as a user pastes them.
  auto* keywordField = form.findChild<QLineEdit*>("findtxtedit");
  keywordField->setFocus();
  QGuiApplication::clipboard()->setText(keywords);
  QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
  QApplication::sendEvent(keywordField, &paste);
  QApplication::processEvents();

  const auto threadSeconds = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
  };
  if (typing) {
    const double keysStart = threadSeconds();
    const auto press = [keywordField](Qt::Key key, const QString& text) {
      QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
      QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
      QApplication::sendEvent(keywordField, &down);
      QApplication::sendEvent(keywordField, &up);
      QApplication::processEvents();  // the key's paint
    };
    press(Qt::Key_Home, QString());
    press(Qt::Key_End, QString());
    for (const QChar c : keys) press(Qt::Key_unknown, QString(c));
    std::fprintf(stderr, "keys-cpu %.3f\n", threadSeconds() - keysStart);
  }
  if (idleSeconds > 0) {
    const double idleStart = threadSeconds();
    QEventLoop idle;
    QTimer::singleShot(int(idleSeconds * 1000), &idle, &QEventLoop::quit);
    idle.exec();
    std::fprintf(stderr, "idle-cpu %.3f\n", threadSeconds() - idleStart);
  }
  const double runCpuStart = threadSeconds();
  QElapsedTimer run;
  run.start();
  form.findChild<QToolButton*>("Gobtn")->click();
  while (form.running()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double runSeconds = run.nsecsElapsed() / 1e9;
  const double runCpu = threadSeconds() - runCpuStart;
  if (report) {
    // The message comes from the event loop once the run has ended; it is closed once it has
    // been shown and its first paint has been handled.
    QElapsedTimer shown;
    shown.start();
    double reportSeconds = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible() || reportSeconds >= 0) return;
      QApplication::processEvents();
      reportSeconds = shown.nsecsElapsed() / 1e9;
      box->accept();
    });
    poll.start(1);
    while (reportSeconds < 0 && shown.elapsed() < 600000)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::fprintf(stderr, "report %.3f\n", reportSeconds);
  }
  for (const QString& m : messages) std::fprintf(stderr, "message: %s\n", qPrintable(m));

  const auto label = [&form](const char* name) { return form.findChild<QLabel*>(name)->text().toUtf8(); };
  const QAbstractItemModel* grid = form.findChild<QTableView*>("sg1")->model();
  const auto cell = [grid](int r, int c) { return grid->index(r, c).data().toString().toUtf8(); };
  std::printf("files %s\n", label("Label7").constData());
  for (int r = 0; r < grid->rowCount(); ++r) {
    std::printf("hit %s", cell(r, 0).constData());
    for (int c = 1; c < 4; ++c) std::printf("\t%s", cell(r, c).constData());
    std::printf("\n");
  }
  std::printf("searched %s\nhits %s\n", label("Label9").constData(), label("Label5").constData());
  std::fflush(stdout);
  std::fprintf(stderr, "run %.3f\nrun-cpu %.3f\nwhole %.3f\n", runSeconds, runCpu,
               whole.nsecsElapsed() / 1e9);
  return messages.isEmpty() ? 0 : 1;
}
