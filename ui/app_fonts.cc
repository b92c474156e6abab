/*
 * Makes two font families available to Qt, preferring an installed family and otherwise loading
 * the matching TTF from the given folder, whose path must end with a separator. The GUI family
 * then becomes the application and tooltip font. The destructor unregisters only the fonts loaded
 * from files.
 */
#include "ui/app_fonts.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QToolTip>

#include "platform/file_utils.h"

namespace zelkor {

TAppFonts::TAppFonts(const std::string& folder) {
  kinds_[0] = Register(kGuiFontFace, folder + "GUIFont.ttf");
  kinds_[1] = Register(kDocFontFace, folder + "DOCFont.ttf");
  QFont font(QString::fromUtf8(kGuiFontFace));
  font.setPixelSize(kGuiFontPixels);
  QApplication::setFont(font);
  QToolTip::setFont(font);
}

TAppFonts::~TAppFonts() {
  for (const int id : ids_) QFontDatabase::removeApplicationFont(id);
}

TFontRegistration TAppFonts::Register(const std::string& face, const std::string& file) {
  if (QFontDatabase::hasFamily(QString::fromUtf8(face))) return frInstalled;
  if (!PathExists(file)) return frNotFound;
  const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file));
  // A negative id means Qt could not load the file, which is reported the same as a missing file.
  if (id < 0) return frNotFound;
  ids_.push_back(id);
  return frFromFile;
}

}  // namespace zelkor
