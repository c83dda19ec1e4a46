/*
 * Installs Qt's Simplified Chinese catalogue for this object's lifetime, trying translations/
 * beside the program first and Qt's own folder second; file_ is set only on success, and only then
 * does the destructor remove the translator.
 */
#include "qtui/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "base/own_folder.h"

namespace talven {

QtTranslationScope::QtTranslationScope() : translator_(std::make_unique<QTranslator>()) {
  const QString name = QString::fromLatin1(kQtTranslationName);
  for (const QString& dir : {QString::fromStdString(OwnFolder().string()) + QStringLiteral("translations"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
    if (translator_->load(name, dir) && QCoreApplication::installTranslator(translator_.get())) {
      file_ = translator_->filePath();
      return;
    }
  }
}

QtTranslationScope::~QtTranslationScope() {
  if (!file_.isEmpty()) QCoreApplication::removeTranslator(translator_.get());
}

}  // namespace talven
