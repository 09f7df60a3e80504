// The message after a run that names what the run could not search. However long the list, it
// fits the available area of its screen with its button on screen: the summary (each group with
// its count) stands on top, and below it every folder and file with its reason, one a line, in a
// list that scrolls and that the user can select and copy.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QDialogButtonBox;

namespace kws::app {

class TReportDialog : public QDialog {
 public:
  TReportDialog(const QString& title, const QString& summary, const QString& list, QWidget* parent = nullptr);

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
  QPlainTextEdit* list_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
  bool fitted_ = false;
};

}  // namespace kws::app
