// Stands in for the desktop's default application of local files, so the
// window tests see what would have been opened instead of opening it.
#pragma once

#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace zelkor {

class TDesktopOpener : public QObject {
  Q_OBJECT

 public:
  TDesktopOpener() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
  ~TDesktopOpener() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  Q_INVOKABLE void Open(const QUrl& url) { Opened << url.toLocalFile(); }
  QStringList Opened;
};

}  // namespace zelkor
