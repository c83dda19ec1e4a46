// The shell seam on the desktop: a link object's target opened with its
// default application. A prepared report can come from anywhere (mail, a USB
// stick), so a click on its link opens web and mail addresses at once, asks
// before anything else (naming the target), and never hands an executable
// file or a desktop entry to the opener, which would run it.
#pragma once

#include <QUrl>

#include "report/pages/shell.h"

namespace talven {

// What a click on a link of a page may do with its target.
enum class LinkUse { Open, Ask, Refuse };
// The target as the opener would get it: an existing path as a local file,
// anything else as an address (a web address may come without its scheme).
QUrl LinkUrl(const QString& target);
// http, https and mailto: Open; a local file that is executable or a
// desktop entry (.desktop): Refuse; anything else: Ask.
LinkUse LinkUseOf(const QUrl& url);

class QtShell : public TfrShell {
 public:
  void Open(std::string_view target) override;
};

}  // namespace talven
