// Saves what an X display shows as a PNG: the whole screen, or one window
// given by its id (as xdotool prints it). Used by scripts/screenshots.sh.
//   zelkor-screen-grab OUT.png [WINDOW_ID]
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.png [WINDOW_ID]\n", argv[0]);
    return 2;
  }
  const WId window = argc > 2 ? static_cast<WId>(QByteArray(argv[2]).toULongLong(nullptr, 0)) : 0;
  const QPixmap image = QGuiApplication::primaryScreen()->grabWindow(window);
  if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "%s: cannot grab or save %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
