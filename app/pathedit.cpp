#include "app/pathedit.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace kws::app {

TPathEdit::TPathEdit(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { setToolTip(text); });
}

QRect TPathEdit::TextRect() const {
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  // The rectangle QLineEdit draws its text in: the style's contents, the text margins and the
  // line edit's own two pixels on either side.
  return style()
      ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
      .marginsRemoved(textMargins())
      .adjusted(2, 0, -2, 0);
}

QString TPathEdit::shownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, TextRect().width());
}

void TPathEdit::paintEvent(QPaintEvent* event) {
  const QString shown = shownText();
  if (hasFocus() || shown == text()) {
    QLineEdit::paintEvent(event);
    return;
  }
  QPainter p(this);
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  p.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

}  // namespace kws::app
