// The folder field of the search window: an editable line that, while it is not being edited,
// shows a path too long for it elided in the middle (the start of the path and the folder's own
// name stay in view), with the whole path as its tooltip.
#pragma once

#include <QLineEdit>

namespace kws::app {

class TPathEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TPathEdit(QWidget* parent = nullptr);

  // The text drawn while the field is not being edited: the path, elided in the middle when it
  // is wider than the field.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect TextRect() const;
};

}  // namespace kws::app
