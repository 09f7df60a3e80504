#include "app/reportdialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <array>
#include <optional>

namespace kws::app {
namespace {

// The list's width follows its longest line up to this, then it scrolls sideways; its height
// follows its lines up to a screenful.
constexpr int kMaxListWidth = 1000;
constexpr int kMinListWidth = 420;
constexpr int kMinListLines = 3;

const QString kOpen = QStringLiteral("（"), kClose = QStringLiteral("）");

// A title bar keeps room beside its text for the window's icon, its buttons (minimize, maximize,
// close) and the padding around each and around the text: six squares as high as the bar (openbox
// with its own theme takes about five).
constexpr int kTitleBarSquares = 6;

// Room a message box's line keeps beside what is measured of the box (rounding of the text's width).
constexpr int kMessageSlack = 4;

// Marks a dialog TDialogFitter has seen shown (and fitted) once.
constexpr char kFittedProperty[] = "kwsFittedToScreen";

// A row of the list: a line of its font, and the room the item's text keeps on either side.
int RowHeight(const QWidget& list) { return list.fontMetrics().lineSpacing() + 2; }
int RowPadding(const QWidget& list) {
  return 2 * (list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1) + 2;
}

}  // namespace

QRect FittedDialogGeometry(const QSize& wanted, const QSize& minimum, const QRect& area,
                           const QMargins& frame, const QPoint& centre) {
  const QSize size = wanted.boundedTo(area.size().shrunkBy(frame)).expandedTo(minimum);
  const QSize outer = size.grownBy(frame);
  const int x = std::clamp(centre.x() - outer.width() / 2, area.left(),
                           std::max(area.left(), area.right() + 1 - outer.width()));
  const int y = std::clamp(centre.y() - outer.height() / 2, area.top(),
                           std::max(area.top(), area.bottom() + 1 - outer.height()));
  return QRect(QPoint(x + frame.left(), y + frame.top()), size);
}

namespace {

// Where a dialog is placed: its owner's screen's available area, the frame its owner has (its own
// is not known before it is shown), and its owner's centre.
struct TPlace {
  QRect area;
  QMargins frame;
  QPoint centre;
};

std::optional<TPlace> PlaceOf(const QWidget& dialog) {
  const QWidget* owner = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
  const QScreen* screen = owner ? owner->screen() : dialog.screen();
  if (!screen) return std::nullopt;
  const QRect area = screen->availableGeometry();
  const QWindow* framed = owner ? owner->windowHandle() : dialog.windowHandle();
  return TPlace{area, framed ? framed->frameMargins() : QMargins(),
                owner ? owner->frameGeometry().center() : area.center()};
}

// The client width that shows the whole title in the bar above it; never wider than the area. The
// window manager draws the bar in a font of its own, which the application cannot learn (Qt's own
// title-bar font is that of its MDI windows, not the window manager's; openbox's is 8 points
// bold, KWin's and xfwm's 9 to 10 points bold): the title's text is measured in the application
// font made bold, or in Qt's title-bar font where that is wider, and beside it the room of the
// icon, the buttons and the padding, in squares as high as the bar (the frame's top, or a line of
// that font and its padding).
int TitleWidth(const QWidget& dialog, const TPlace& place) {
  QFont bold = QApplication::font();
  bold.setBold(true);
  const QFontMetrics app(bold), qtBar(QApplication::font("QMdiSubWindowTitleBar"));
  const QString title = dialog.windowTitle();
  const int text = std::max(app.horizontalAdvance(title), qtBar.horizontalAdvance(title));
  const int bar = std::max({place.frame.top(), app.height() + 8, qtBar.height() + 8});
  const int outer = text + kTitleBarSquares * bar;
  return std::min(outer, place.area.width()) - place.frame.left() - place.frame.right();
}

}  // namespace

void FitDialogToScreen(QWidget& dialog, QSize wanted) {
  const std::optional<TPlace> place = PlaceOf(dialog);
  if (!place) return;
  wanted.setWidth(std::max(wanted.width(), TitleWidth(dialog, *place)));
  const QSize minimum = dialog.minimumSizeHint().expandedTo(dialog.minimumSize());
  const QRect placed = FittedDialogGeometry(wanted, minimum, place->area, place->frame, place->centre);
  // A dialog of one fixed size (a message box fixes the size it takes for its text) gets the
  // fitted size as its fixed size.
  if (dialog.minimumSize() == dialog.maximumSize()) dialog.setFixedSize(placed.size());
  dialog.setGeometry(placed);
}

bool TDialogFitter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType()) return false;
  auto* dialog = qobject_cast<QDialog*>(watched);
  if (!dialog || !dialog->isWindow() || dynamic_cast<TReportDialog*>(dialog) ||
      dialog->property(kFittedProperty).toBool())
    return false;
  dialog->setProperty(kFittedProperty, true);
  // A message box takes its width from its layout's each time it lays itself out: a row as wide
  // as the title keeps it so.
  auto* box = qobject_cast<QMessageBox*>(dialog);
  auto* grid = box ? qobject_cast<QGridLayout*>(box->layout()) : nullptr;
  if (const std::optional<TPlace> place = PlaceOf(*dialog); grid && place)
    grid->addItem(new QSpacerItem(TitleWidth(*dialog, *place) - grid->contentsMargins().left() -
                                      grid->contentsMargins().right(),
                                  0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  // The dialog's own handling first (a message box takes its size there), then the fit, before
  // the platform window is shown with that geometry.
  QCoreApplication::sendEvent(dialog, event);
  FitDialogToScreen(*dialog, dialog->size());
  return true;
}

TMessageBox::TMessageBox(Icon icon, const QString& title, const QString& text, QWidget* parent,
                         StandardButtons buttons)
    : QMessageBox(icon, title, text, buttons, parent), whole_(text) {
  setTextFormat(Qt::PlainText);
}

void TMessageBox::showEvent(QShowEvent* event) {
  // Each line as wide as the screen's available area holds beside the box's frame (its owner's),
  // its margins and its icon, in the font the text has now that the box is polished. The box
  // itself may then break a line in two or three where it takes less than the screen's width.
  auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  const std::optional<TPlace> place = PlaceOf(*this);
  if (!event->spontaneous() && label && place && layout()) {
    const QMargins margins = layout()->contentsMargins();
    const auto* icon = findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
    const auto* grid = qobject_cast<QGridLayout*>(layout());
    const int chrome = place->frame.left() + place->frame.right() + margins.left() + margins.right() +
                       (icon ? icon->sizeHint().width() : 0) + (grid ? grid->horizontalSpacing() : 0) +
                       2 * label->margin() + 2 * label->frameWidth() + kMessageSlack;
    const int room = std::max(place->area.width() - chrome, label->fontMetrics().averageCharWidth() * 8);
    QStringList lines = whole_.split(QLatin1Char('\n'));
    for (QString& line : lines) line = label->fontMetrics().elidedText(line, Qt::ElideMiddle, room);
    const QString shown = lines.join(QLatin1Char('\n'));
    if (shown != text()) setText(shown);
  }
  QMessageBox::showEvent(event);
}

void TMessageBox::keyPressEvent(QKeyEvent* event) {
  if (event == QKeySequence::Copy) {
    QGuiApplication::clipboard()->setText(whole_);
    event->accept();
    return;
  }
  QMessageBox::keyPressEvent(event);
}

void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
  TMessageBox box(icon, title, text, parent);
  box.exec();
}

TReportLines::TReportLines(std::vector<TReportGroup> groups) : groups_(std::move(groups)) {
  int row = 0;
  for (size_t g = 0; g < groups_.size(); ++g) {
    if (g > 0) ++row;  // the empty line between two groups
    first_.push_back(row);
    row += 1 + int(groups_[g].items.size());
  }
  count_ = row;
}

std::pair<size_t, int> TReportLines::Place(int row) const {
  const size_t g = size_t(std::upper_bound(first_.begin(), first_.end(), row) - first_.begin()) - 1;
  const int offset = row - first_[g];
  if (offset == 0) return {g, -1};
  if (size_t(offset - 1) < groups_[g].items.size()) return {g, offset - 1};
  return {g, -2};
}

QString TReportLines::line(int row) const {
  if (made_) ++*made_;
  const auto [g, item] = Place(row);
  if (item == -1) return groups_[g].head;
  if (item == -2) return QString();
  const auto& [name, why] = groups_[g].items[size_t(item)];
  return name + kOpen + why + kClose;  // the worker hands every reason over on one line
}

QString TReportLines::text() const {
  QStringList all;
  all.reserve(count_);
  for (int row = 0; row < count_; ++row) all << line(row);
  return all.join(QLatin1Char('\n'));
}

int TReportLines::widestLine(const QFontMetrics& metrics) const {
  // Each character's advance once: the ASCII ones in a table, the others as they come (a
  // surrogate pair as one). Reasons arrive on one line (the worker flattens them).
  std::array<int, 128> ascii;
  ascii.fill(-1);
  QHash<char32_t, int> others;
  const auto advance = [&](QStringView s) {
    int width = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
      const char16_t c = s[i].unicode();
      if (c < 128) {
        if (ascii[c] < 0) ascii[c] = metrics.horizontalAdvance(QChar(c));
        width += ascii[c];
        continue;
      }
      const bool pair = QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate();
      const char32_t code = pair ? QChar::surrogateToUcs4(c, s[i + 1].unicode()) : c;
      auto at = others.find(code);
      if (at == others.end())
        at = others.insert(code, metrics.horizontalAdvance(s.mid(i, pair ? 2 : 1).toString()));
      width += *at;
      if (pair) ++i;
    }
    return width;
  };
  const int brackets = metrics.horizontalAdvance(kOpen) + metrics.horizontalAdvance(kClose);
  int widest = 0;
  for (const TReportGroup& group : groups_) {
    widest = std::max(widest, metrics.horizontalAdvance(group.head));
    for (const auto& [name, why] : group.items)
      widest = std::max(widest, advance(name) + brackets + advance(why));
  }
  return widest;
}

TReportModel::TReportModel(TReportLines lines, QObject* parent)
    : QAbstractListModel(parent), lines_(std::move(lines)) {}

int TReportModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : lines_.count(); }

QVariant TReportModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= lines_.count()) return {};
  if (role == Qt::DisplayRole) return lines_.line(index.row());
  if (role == Qt::SizeHintRole && rowSize_.isValid()) return rowSize_;
  return {};
}

void TReportModel::setRowSize(const QSize& size) {
  if (size == rowSize_) return;
  beginResetModel();  // the view takes the rows' size again
  rowSize_ = size;
  endResetModel();
}

void TReportView::copySelection() const {
  const auto* lines = model() ? &static_cast<const TReportModel*>(model())->lines() : nullptr;
  if (!lines || !selectionModel()) return;
  std::vector<int> rows;
  for (const QItemSelectionRange& range : selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  QStringList text;
  text.reserve(qsizetype(rows.size()));
  for (int row : rows) text << lines->line(row);
  QGuiApplication::clipboard()->setText(text.join(QLatin1Char('\n')));
}

void TReportView::keyPressEvent(QKeyEvent* event) {
  if (event == QKeySequence::Copy) {
    copySelection();
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

TReportDialog::TReportDialog(const QString& title, const QString& summary, TReportLines lines,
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

  // One line per folder or file (a long one scrolls sideways rather than breaking), each made
  // when it is shown: every row has the one size, so the view lays out none it does not show.
  list_ = new TReportView(this);
  list_->setObjectName("reportList");
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setUniformItemSizes(true);
  list_->setWordWrap(false);
  list_->setTextElideMode(Qt::ElideNone);
  list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  model_ = new TReportModel(std::move(lines), list_);
  list_->setModel(model_);
  list_->setMinimumHeight(kMinListLines * RowHeight(*list_) + 2 * list_->frameWidth() +
                          list_->horizontalScrollBar()->sizeHint().height());
  layout->addWidget(list_, 1);

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons_->setObjectName("reportButtons");
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons_);
  buttons_->button(QDialogButtonBox::Ok)->setDefault(true);
  buttons_->button(QDialogButtonBox::Ok)->setFocus();
}

void TReportDialog::FitToScreen() {
  // As wide as the longest line (within bounds), as high as all lines: then bounded by the area.
  // Every row is as wide as the longest line, in the font the list has now that it is shown.
  const int longest = model_->lines().widestLine(list_->fontMetrics()) + RowPadding(*list_);
  const int rowHeight = RowHeight(*list_);
  model_->setRowSize(QSize(longest, rowHeight));
  const int listChrome = 2 * list_->frameWidth() + list_->verticalScrollBar()->sizeHint().width();
  const int listWidth = std::clamp(longest + listChrome, kMinListWidth, kMaxListWidth);
  const int listHeight = model_->lines().count() * rowHeight + 2 * list_->frameWidth() +
                         list_->horizontalScrollBar()->sizeHint().height();
  layout()->activate();
  const QSize chrome = sizeHint() - list_->sizeHint();  // all but the list
  FitDialogToScreen(
      *this, QSize(std::max(chrome.width(), 0) + listWidth, std::max(chrome.height(), 0) + listHeight));
}

void TReportDialog::showEvent(QShowEvent* event) {
  if (!fitted_ && !event->spontaneous()) {
    fitted_ = true;
    FitToScreen();
  }
  QDialog::showEvent(event);
}

void TReportDialog::keyPressEvent(QKeyEvent* event) {
  // The list takes these itself when it has the focus; anywhere else in the dialog (its button
  // has the focus when it opens) they reach the dialog.
  if (event == QKeySequence::SelectAll) {
    list_->selectAll();
    event->accept();
    return;
  }
  if (event == QKeySequence::Copy) {
    list_->copySelection();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace kws::app
