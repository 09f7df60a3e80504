#include "app/reportdialog.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace kws::app {
namespace {

// The list's width follows its longest line up to this, then it scrolls sideways; its height
// follows its lines up to a screenful.
constexpr int kMaxListWidth = 1000;
constexpr int kMinListWidth = 420;
constexpr int kMinListLines = 3;

}  // namespace

TReportDialog::TReportDialog(const QString& title, const QString& summary, const QString& list,
                             QWidget* parent)
    : QDialog(parent) {
  setObjectName("reportDialog");
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);

  auto* head = new QHBoxLayout;
  auto* icon = new QLabel(this);
  const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(iconSize));
  icon->setAlignment(Qt::AlignTop);
  head->addWidget(icon);
  summary_ = new QLabel(summary, this);
  summary_->setObjectName("reportSummary");
  summary_->setWordWrap(true);
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  head->addWidget(summary_, 1);
  layout->addLayout(head);

  // One line per folder or file (a long one scrolls sideways rather than breaking).
  list_ = new QPlainTextEdit(this);
  list_->setObjectName("reportList");
  list_->setReadOnly(true);
  list_->setLineWrapMode(QPlainTextEdit::NoWrap);
  list_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  list_->setPlainText(list);
  list_->setMinimumHeight(kMinListLines * list_->fontMetrics().lineSpacing() + 2 * list_->frameWidth() +
                          list_->horizontalScrollBar()->sizeHint().height());
  layout->addWidget(list_, 1);

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons_->setObjectName("reportButtons");
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons_);
  buttons_->button(QDialogButtonBox::Ok)->setDefault(true);
  buttons_->button(QDialogButtonBox::Ok)->setFocus();
}

QSize TReportDialog::FittedSize(const QSize& wanted, const QRect& area, const QMargins& frame,
                                const QSize& minimum) {
  return wanted.boundedTo(area.size().shrunkBy(frame)).expandedTo(minimum);
}

void TReportDialog::FitToScreen() {
  QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
  const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The dialog is framed as its owner is; before it is shown its own frame is not known yet.
  const QMargins frame = owner && owner->windowHandle() ? owner->windowHandle()->frameMargins() : QMargins();

  // As wide as the longest line (within bounds), as high as all lines: then bounded by the area.
  const QFontMetrics metrics = list_->fontMetrics();
  int longest = 0, lines = 0;
  for (const QString& line : list_->toPlainText().split(QLatin1Char('\n'))) {
    longest = std::max(longest, metrics.horizontalAdvance(line));
    ++lines;
  }
  const int listChrome = 2 * list_->frameWidth() + 2 * int(list_->document()->documentMargin()) +
                         list_->verticalScrollBar()->sizeHint().width();
  const int listWidth = std::clamp(longest + listChrome, kMinListWidth, kMaxListWidth);
  const int listHeight = lines * metrics.lineSpacing() + 2 * list_->frameWidth() +
                         2 * int(list_->document()->documentMargin()) +
                         list_->horizontalScrollBar()->sizeHint().height();
  layout()->activate();
  const QSize chrome = sizeHint() - list_->sizeHint();  // all but the list
  const QSize wanted(std::max(chrome.width(), 0) + listWidth, std::max(chrome.height(), 0) + listHeight);
  const QSize size = FittedSize(wanted, area, frame, minimumSizeHint());
  // Centred on the owner, the frame kept inside the area.
  const QPoint centre = owner ? owner->frameGeometry().center() : area.center();
  const QSize outer = size.grownBy(frame);
  const int x = std::clamp(centre.x() - outer.width() / 2, area.left(),
                           std::max(area.left(), area.right() + 1 - outer.width()));
  const int y = std::clamp(centre.y() - outer.height() / 2, area.top(),
                           std::max(area.top(), area.bottom() + 1 - outer.height()));
  setGeometry(QRect(QPoint(x + frame.left(), y + frame.top()), size));
}

void TReportDialog::showEvent(QShowEvent* event) {
  if (!fitted_ && !event->spontaneous()) {
    fitted_ = true;
    FitToScreen();
  }
  QDialog::showEvent(event);
}

}  // namespace kws::app
