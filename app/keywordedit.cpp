#include "app/keywordedit.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <limits>

namespace kws::app {
namespace {

bool MatchesAny(const QKeyEvent* event, std::initializer_list<QKeySequence::StandardKey> keys) {
  return std::any_of(keys.begin(), keys.end(),
                     [event](QKeySequence::StandardKey key) { return event->matches(key); });
}

// A key that types its text, as a line edit takes it: a printable character without Ctrl or Meta.
bool TypesText(const QKeyEvent* event) {
  const QString text = event->text();
  return !text.isEmpty() && text.at(0).isPrint() &&
         !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

}  // namespace

TKeywordEdit::TKeywordEdit(QWidget* parent) : QLineEdit(parent) {
  // Nothing the line edit is given is cut: it keeps 32,767 characters by default and cuts a longer
  // text without a word (a text dropped or pasted with the middle button goes to it whole).
  setMaxLength(std::numeric_limits<int>::max());
  connect(this, &QLineEdit::textChanged, this, [this] { WindowChanged(); });
}

void TKeywordEdit::setText(const QString& text) {
  text_ = text;
  steps_.clear();
  done_ = 0;
  lastTyping_ = false;
  Show(text_.size(), text_.size());
}

QString TKeywordEdit::selectedText() const {
  const auto [from, to] = Selected();
  return text_.mid(from, to - from);
}

qsizetype TKeywordEdit::Cursor() const { return wide_ ? cursor_ : start_ + QLineEdit::cursorPosition(); }

qsizetype TKeywordEdit::Anchor() const {
  if (wide_) return anchor_;
  if (!hasSelectedText()) return Cursor();
  const int at = QLineEdit::cursorPosition();
  return start_ + (at == selectionStart() ? selectionEnd() : selectionStart());
}

void TKeywordEdit::Show(qsizetype anchor, qsizetype cursor) {
  const qsizetype size = text_.size();
  qsizetype start = 0, end = size;
  if (size > 2 * kWindowChars) {
    start = std::clamp(cursor - kWindowChars / 2, qsizetype(0), size - kWindowChars);
    end = start + kWindowChars;
    // The window neither starts nor ends inside a surrogate pair.
    if (start > 0 && text_[start].isLowSurrogate()) --start;
    if (end < size && text_[end].isLowSurrogate()) ++end;
  }
  start_ = start;
  window_ = start == 0 && end == size ? text_ : text_.mid(start, end - start);
  showing_ = true;
  QLineEdit::setText(window_);
  showing_ = false;
  wide_ = anchor < start || anchor > end;
  anchor_ = anchor;
  cursor_ = cursor;
  const qsizetype shownAnchor = std::clamp(anchor, start, end) - start;
  if (anchor == cursor)
    QLineEdit::setCursorPosition(static_cast<int>(cursor - start));
  else
    QLineEdit::setSelection(static_cast<int>(shownAnchor), static_cast<int>(cursor - start - shownAnchor));
  // Where the system has a selection (X11), it holds what is selected, as a line edit's does.
  if (wide_ && QGuiApplication::clipboard()->supportsSelection())
    QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
}

void TKeywordEdit::Follow() {
  // A selection being dragged with the mouse keeps its window until the button is released.
  if (QGuiApplication::mouseButtons() != Qt::NoButton) return;
  const qsizetype size = text_.size(), length = window_.size(), at = Cursor() - start_;
  const bool move = size <= 2 * kWindowChars
                        ? length != size
                        : length > 2 * kWindowChars || (start_ > 0 && at < kWindowMargin) ||
                              (start_ + length < size && length - at < kWindowMargin);
  if (move) Show(Anchor(), Cursor());
}

void TKeywordEdit::WindowChanged() {
  if (showing_) return;
  const QString now = QLineEdit::text();
  if (!isUndoAvailable() && !isRedoAvailable()) {
    // QLineEdit::setText (which clears the line edit's history): its text is the whole text.
    text_ = window_ = now;
    start_ = 0;
    wide_ = false;
    steps_.clear();
    done_ = 0;
    lastTyping_ = false;
  } else {
    // An edit in the window: what lies between the part both texts start with and the part both
    // end with gave way.
    const qsizetype most = std::min(window_.size(), now.size());
    qsizetype head = 0, tail = 0;
    while (head < most && window_[head] == now[head]) ++head;
    while (tail < most - head && window_[window_.size() - 1 - tail] == now[now.size() - 1 - tail]) ++tail;
    const QString removed = window_.mid(head, window_.size() - head - tail);
    const QString inserted = now.mid(head, now.size() - head - tail);
    text_.replace(start_ + head, removed.size(), inserted);
    window_ = now;
    wide_ = false;
    Keep(start_ + head, removed, inserted);
  }
  // A text given to the line edit outside a key (set, dropped, pasted with the middle button) may
  // be more than a window: it is cut once the line edit is done with the change.
  QMetaObject::invokeMethod(this, &TKeywordEdit::Follow, Qt::QueuedConnection);
}

void TKeywordEdit::Keep(qsizetype at, const QString& removed, const QString& inserted) {
  steps_.resize(done_);
  if (typing_ && lastTyping_ && !steps_.empty()) {
    TStep& last = steps_.back();
    if (last.removed.isEmpty() && removed.isEmpty() && at == last.at + last.inserted.size()) {
      last.inserted += inserted;
      return;
    }
    if (last.inserted.isEmpty() && inserted.isEmpty() && at + removed.size() == last.at) {  // Backspace
      last.at = at;
      last.removed.prepend(removed);
      return;
    }
    if (last.inserted.isEmpty() && inserted.isEmpty() && at == last.at) {  // Delete
      last.removed += removed;
      return;
    }
  }
  steps_.push_back({at, removed, inserted});
  done_ = steps_.size();
}

void TKeywordEdit::Replace(qsizetype from, qsizetype to, const QString& inserted) {
  const QString removed = text_.mid(from, to - from);
  if (removed.isEmpty() && inserted.isEmpty()) return;
  text_.replace(from, to - from, inserted);
  Keep(from, removed, inserted);
  Show(from + inserted.size(), from + inserted.size());
}

void TKeywordEdit::Undo() {
  if (done_ == 0) return;
  const TStep& step = steps_[--done_];
  text_.replace(step.at, step.inserted.size(), step.removed);
  Show(step.at + step.removed.size(), step.at + step.removed.size());
}

void TKeywordEdit::Redo() {
  if (done_ == steps_.size()) return;
  const TStep& step = steps_[done_++];
  text_.replace(step.at, step.removed.size(), step.inserted);
  Show(step.at + step.inserted.size(), step.at + step.inserted.size());
}

void TKeywordEdit::CopySelection() const {
  const QString selected = selectedText();
  if (!selected.isEmpty()) QGuiApplication::clipboard()->setText(selected);
}

void TKeywordEdit::Paste() {
  const QString pasted = QGuiApplication::clipboard()->text();
  const auto [from, to] = Selected();
  Replace(from, to, pasted);
}

void TKeywordEdit::RemoveSelection() {
  const auto [from, to] = Selected();
  Replace(from, to, QString());
}

bool TKeywordEdit::WholeTextKey(QKeyEvent* event) {
  // The field's own history for every edit, and a paste put into the whole text (the line edit
  // would lay out all it holds with the pasted text before the window could be cut from it).
  if (event->matches(QKeySequence::Undo)) {
    Undo();
    return true;
  }
  if (event->matches(QKeySequence::Redo)) {
    Redo();
    return true;
  }
  if (event->matches(QKeySequence::Paste)) {
    Paste();
    return true;
  }
  if (!Windowed()) return false;
  const qsizetype size = text_.size();
  if (event->matches(QKeySequence::SelectAll)) {
    Show(0, size);
  } else if (MatchesAny(event, {QKeySequence::MoveToStartOfLine, QKeySequence::MoveToStartOfBlock})) {
    Show(0, 0);
  } else if (MatchesAny(event, {QKeySequence::MoveToEndOfLine, QKeySequence::MoveToEndOfBlock})) {
    Show(size, size);
  } else if (MatchesAny(event, {QKeySequence::SelectStartOfLine, QKeySequence::SelectStartOfBlock})) {
    Show(Anchor(), 0);
  } else if (MatchesAny(event, {QKeySequence::SelectEndOfLine, QKeySequence::SelectEndOfBlock})) {
    Show(Anchor(), size);
  } else if (event->matches(QKeySequence::DeleteEndOfLine)) {
    // As a line edit does: the rest of the line goes to the clipboard.
    Show(Cursor(), size);
    CopySelection();
    RemoveSelection();
  } else if (event->matches(QKeySequence::DeleteCompleteLine)) {
    Show(0, size);
    CopySelection();
    RemoveSelection();
  } else if (!wide_) {
    return false;
  } else if (event->matches(QKeySequence::Copy)) {
    CopySelection();
  } else if (event->matches(QKeySequence::Cut)) {
    CopySelection();
    RemoveSelection();
  } else if (event->key() == Qt::Key_Backspace ||
             MatchesAny(event, {QKeySequence::Delete, QKeySequence::DeleteStartOfWord,
                                QKeySequence::DeleteEndOfWord})) {
    RemoveSelection();
  } else if (TypesText(event)) {
    const auto [from, to] = Selected();
    Replace(from, to, event->text());
  } else if (MatchesAny(event, {QKeySequence::SelectNextChar, QKeySequence::SelectPreviousChar,
                                QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord})) {
    // The line edit moves the cursor's end of the part it shows; the other end stays.
    QLineEdit::keyPressEvent(event);
    cursor_ = start_ + QLineEdit::cursorPosition();
    return true;
  } else {
    // Any other key, a move among them, starts from the cursor with the selection dropped, as in a
    // line edit.
    if (MatchesAny(event, {QKeySequence::MoveToNextChar, QKeySequence::MoveToPreviousChar,
                           QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord}))
      Show(cursor_, cursor_);
    return false;
  }
  event->accept();
  return true;
}

void TKeywordEdit::keyPressEvent(QKeyEvent* event) {
  typing_ =
      !wide_ && (TypesText(event) || ((event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) &&
                                      event->modifiers() == Qt::NoModifier));
  if (!WholeTextKey(event)) {
    QLineEdit::keyPressEvent(event);
    // A key that moved the line edit's cursor ended a selection wider than the window.
    if (wide_ && QLineEdit::cursorPosition() != cursor_ - start_) wide_ = false;
  }
  Follow();
  lastTyping_ = typing_;
  typing_ = false;
}

void TKeywordEdit::inputMethodEvent(QInputMethodEvent* event) {
  lastTyping_ = false;
  // What an input method types replaces a selection wider than the window, as a key does.
  if (wide_ && (!event->commitString().isEmpty() || !event->preeditString().isEmpty())) RemoveSelection();
  QLineEdit::inputMethodEvent(event);
  Follow();
}

void TKeywordEdit::mousePressEvent(QMouseEvent* event) {
  lastTyping_ = false;
  // A click places the cursor in the window (the right button keeps the selection for the menu).
  if (event->button() != Qt::RightButton) wide_ = false;
  QLineEdit::mousePressEvent(event);
  // A triple click selects all that the line edit holds: here, the whole text.
  if (Windowed() && event->button() == Qt::LeftButton && selectionLength() == window_.size())
    Show(0, text_.size());
}

void TKeywordEdit::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  // The line edit has put the part it shows of a wide selection into the system's selection.
  if (wide_ && QGuiApplication::clipboard()->supportsSelection())
    QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
  Follow();
}

void TKeywordEdit::focusOutEvent(QFocusEvent* event) {
  // The line edit drops its selection when the focus goes to another control (not to a menu or to
  // another window); so does the field.
  if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
    wide_ = false;
  QLineEdit::focusOutEvent(event);
}

void TKeywordEdit::contextMenuEvent(QContextMenuEvent* event) {
  lastTyping_ = false;
  QMenu* menu = EditMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

QMenu* TKeywordEdit::EditMenu() {
  // The line edit's own menu in its own words (and Qt's translations of them), for the whole text.
  auto* menu = new QMenu(this);
  const bool editable = !isReadOnly(), selected = Anchor() != Cursor();
  const auto add = [this, menu](const char* caption, QKeySequence::StandardKey key, bool enabled,
                                std::function<void()> act) {
    QString text = QLineEdit::tr(caption);
    if (key != QKeySequence::UnknownKey &&
        !QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus))
      text += QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
    QAction* action = menu->addAction(text);
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, std::move(act));
  };
  add("&Undo", QKeySequence::Undo, editable && done_ > 0, [this] { Undo(); });
  add("&Redo", QKeySequence::Redo, editable && done_ < steps_.size(), [this] { Redo(); });
  menu->addSeparator();
  add("Cu&t", QKeySequence::Cut, editable && selected, [this] {
    CopySelection();
    RemoveSelection();
  });
  add("&Copy", QKeySequence::Copy, selected, [this] { CopySelection(); });
  add("&Paste", QKeySequence::Paste, editable && !QGuiApplication::clipboard()->text().isEmpty(),
      [this] { Paste(); });
  add("Delete", QKeySequence::UnknownKey, editable && selected, [this] { RemoveSelection(); });
  menu->addSeparator();
  add("Select All", QKeySequence::SelectAll, selectedText().size() != text_.size(),
      [this] { Show(0, text_.size()); });
  return menu;
}

}  // namespace kws::app
