#pragma once
// The program's two fonts, "GUIFont" and "DOCFont", delivered as
// GUIFont.ttf and DOCFont.ttf beside the program. They are registered for
// this process at start and removed again when the object goes; "GUIFont",
// 13 pixels high, becomes the font of every window.
#include <string>
#include <vector>

namespace zelkor {

inline constexpr const char* kGuiFontFace = "GUIFont";
inline constexpr const char* kDocFontFace = "DOCFont";
inline constexpr int kGuiFontPixels = 13;

// What happened to one face.
enum TFontRegistration {
  frNotFound = -1,   // no file: windows get the system's substitute
  frInstalled = 0,   // the face was already available; nothing registered
  frFromFile = 2,    // registered from the file beside the program
};

class TAppFonts {
 public:
  // Registers both faces from `folder` (with trailing '/') and makes
  // "GUIFont" the application font. Needs the application object.
  explicit TAppFonts(const std::string& folder);
  // Removes what was registered.
  ~TAppFonts();
  TAppFonts(const TAppFonts&) = delete;
  TAppFonts& operator=(const TAppFonts&) = delete;

  [[nodiscard]] TFontRegistration GuiFont() const { return kinds_[0]; }
  [[nodiscard]] TFontRegistration DocFont() const { return kinds_[1]; }

 private:
  TFontRegistration Register(const std::string& face, const std::string& file);

  TFontRegistration kinds_[2] = {frNotFound, frNotFound};
  std::vector<int> ids_;
};

}  // namespace zelkor
