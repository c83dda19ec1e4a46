// Edit2KeyPress for both range boxes: they hold a record number, digits
// only. A typed character passes only when it is a digit 0 to 9 or
// backspace; keys that type nothing (arrows, Home, End) and the editing
// shortcuts (select all, copy, cut, paste, undo, redo, delete) are not
// typed characters and pass, so the box does its standard editing with
// them. Whatever reaches the text another way (a paste, a drop, undo) is
// checked by DigitsOnly: surrounding blanks and line ends of pasted text are
// dropped, and text with anything else than digits is refused as a whole,
// as picking its digits out of "3-5" or "1a2" would make another number
// than the one the user copied.
#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QValidator>
#include <algorithm>

namespace talven {

class DigitsOnly : public QValidator {
 public:
  using QValidator::QValidator;

  State validate(QString& input, int& pos) const override {
    const QString trimmed = input.trimmed();
    for (QChar c : trimmed)
      if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9'))) return Invalid;
    if (trimmed.size() != input.size()) {
      int lead = 0;
      while (lead < input.size() && input[lead].isSpace()) ++lead;
      pos = std::clamp(pos - lead, 0, static_cast<int>(trimmed.size()));
      input = trimmed;
    }
    return Acceptable;
  }
};

class DigitOnlyFilter : public QObject {
 public:
  using QObject::QObject;

  // Whether a key press reaches the box.
  static bool Passes(int key, Qt::KeyboardModifiers modifiers, const QString& typed) {
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Delete) return true;
    // Shortcuts type nothing, whatever text the platform gives their event
    // (Ctrl+A carries "\x01").
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return true;
    if (typed.isEmpty()) return true;
    for (QChar c : typed) {
      if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) continue;
      if (c == QLatin1Char('\b')) continue;
      // Keys whose text is a control character edit or move (Return,
      // Escape); they type nothing into the box.
      if (c.category() == QChar::Other_Control) continue;
      return false;
    }
    return true;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (!Passes(key->key(), key->modifiers(), key->text())) return true;  // the character is discarded
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace talven
