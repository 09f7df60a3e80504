// The keyword field of the search window: a line edit that takes a text of any length and hands
// the line edit only a window of it, around the cursor.
//
// A line edit lays out, shapes and draws its whole text whenever the text changes and whenever it
// paints, however little of it shows: with 900,000 characters of keywords each paint of the field
// cost 0.35 s (Latin letters) to 1.2 s (Chinese), a run painted it two or three times, the blinking
// cursor twice a second, and every key laid the whole text out again. This field keeps the whole
// text itself and gives the line edit at most 2 * kWindowChars characters of it: the whole text
// when it is no longer, else kWindowChars around the cursor, moved when the cursor comes within
// kWindowMargin of an end of the window that is not an end of the text (the line then shifts
// once). What acts on the whole text in a line edit acts on the whole text here: select all (keys,
// menu, a triple click), Home and End (with Shift, a selection to the text's start or end), copy,
// cut, delete, typing or pasting over a selection, and undo and redo, which the field keeps itself
// for every edit (undo puts the cursor after the text it brings back, redo after the text it puts
// in again). A selection wider than the window shows the part of it that lies in the window.
//
// Every accessor of this class speaks of the whole text; QLineEdit's own (QLineEdit::text(),
// cursorPosition(), selectedText()) speak of the window. A text set through QLineEdit::setText is
// taken as the whole text (and laid out once by the line edit before the window is cut from it).
#pragma once

#include <QLineEdit>
#include <QString>
#include <algorithm>
#include <utility>
#include <vector>

class QMenu;

namespace kws::app {

class TKeywordEdit : public QLineEdit {
  Q_OBJECT
 public:
  // Room for the widest field on the widest screen many times over: 3,840 pixels hold about
  // 1,300 of the narrowest characters.
  static constexpr qsizetype kWindowChars = 4096;
  static constexpr qsizetype kWindowMargin = 512;

  explicit TKeywordEdit(QWidget* parent = nullptr);

  // The whole text.
  const QString& text() const { return text_; }
  // Sets the whole text, the cursor at its end and no undo history, as QLineEdit::setText does.
  void setText(const QString& text);
  // The cursor and the selected text in the whole text.
  qsizetype cursorPosition() const { return Cursor(); }
  QString selectedText() const;
  // Where the part of the text that the line edit holds starts in the whole text.
  qsizetype windowStart() const { return start_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // One edit of the whole text: at `at`, `removed` gave way to `inserted`.
  struct TStep {
    qsizetype at = 0;
    QString removed, inserted;
  };

  // The line edit holds less than the whole text.
  bool Windowed() const { return QLineEdit::text().size() != text_.size(); }
  // The cursor and the other end of the selection (the cursor itself when nothing is selected).
  qsizetype Cursor() const;
  qsizetype Anchor() const;
  // The selected part of the whole text: [first, second).
  std::pair<qsizetype, qsizetype> Selected() const { return std::minmax({Anchor(), Cursor()}); }
  // Hands the line edit the window around `cursor` (the whole text when it is short) and selects
  // from `anchor` to `cursor` there; a selection that reaches past the window is kept here and
  // shows its part in the window.
  void Show(qsizetype anchor, qsizetype cursor);
  // Moves the window when the cursor has come near an end of it or the line edit holds too much.
  void Follow();
  // The line edit's text changed: its change is made in the whole text and kept for undo, unless
  // it was QLineEdit::setText, whose text is then the whole text.
  void WindowChanged();
  // Replaces [from, to) of the whole text by `inserted`, the cursor after it, and keeps the step.
  void Replace(qsizetype from, qsizetype to, const QString& inserted);
  void Keep(qsizetype at, const QString& removed, const QString& inserted);
  void Undo();
  void Redo();
  void CopySelection() const;
  void Paste();
  void RemoveSelection();
  // A key that acts on the whole text (or on a selection wider than the window), done here; false
  // for a key the line edit takes.
  bool WholeTextKey(QKeyEvent* event);
  QMenu* EditMenu();

  QString text_;          // the whole text
  QString window_;        // what the line edit holds, as this field last knew it
  qsizetype start_ = 0;   // where window_ starts in text_
  bool wide_ = false;     // a selection reaching past the window: anchor_ to cursor_
  qsizetype anchor_ = 0;  // (in text_)
  qsizetype cursor_ = 0;
  bool showing_ = false;  // the line edit's text is being set by Show
  // Undo history: steps_[0, done_) are done, the rest can be redone. Characters typed one after
  // another, and Backspace or Delete pressed one after another, make one step, as in a line edit.
  std::vector<TStep> steps_;
  size_t done_ = 0;
  bool typing_ = false;      // the key in hand types or deletes one character
  bool lastTyping_ = false;  // so did the key before it, and nothing else came between
};

}  // namespace kws::app
