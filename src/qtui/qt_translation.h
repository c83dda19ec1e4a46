// Qt's own texts in Simplified Chinese: the buttons of message boxes and
// button boxes, the file dialogs (打开, 保存), page setup and the standard
// parts of the print dialog speak the language of the rest of the windows.
#pragma once

#include <QString>

#include <memory>

class QTranslator;

namespace talven {

// Installs Qt's Simplified Chinese translation on the running application
// for as long as it lives (an application must exist). The catalogue comes
// from translations/ beside the program or module that holds this code,
// else from Qt's own translations folder; without either Qt's texts stay
// English and nothing fails.
class QtTranslationScope {
 public:
  QtTranslationScope();
  ~QtTranslationScope();
  QtTranslationScope(const QtTranslationScope&) = delete;
  QtTranslationScope& operator=(const QtTranslationScope&) = delete;

  // The catalogue installed, or empty.
  const QString& File() const { return file_; }

 private:
  std::unique_ptr<QTranslator> translator_;
  QString file_;
};

// The base name of the catalogue ("qtbase_zh_CN").
inline constexpr const char kQtTranslationName[] = "qtbase_zh_CN";

}  // namespace talven
