#include "ui/visual_styles.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>

#include "common/name_compare.h"

namespace zelkor {
namespace {

// The colours a style is made of; the palette's other roles derive from
// them.
struct TStyleLook {
  const char* name;
  const char* window;     // window and button faces
  const char* base;       // text fields, tables
  const char* text;       // text on both
  const char* highlight;  // selection
  const char* accent;     // tool panel and header gradients, tab underline
  bool dark;
};

// "Default" is the plain light look; the dark ones have light text.
constexpr TStyleLook kLooks[] = {
    {"Default", "#efefef", "#ffffff", "#1a1a1a", "#3070c0", "", false},
    {"Charcoal Dark Slate", "#2f3438", "#25292c", "#e2e6ea", "#4f7bb0", "#3b4247", true},
    {"Glossy", "#1f1f1f", "#141414", "#f4f4f4", "#e0442c", "#5a5a5a", true},
    {"Glow", "#1e2330", "#161a24", "#d8e4ff", "#00a2ff", "#27314a", true},
    {"Golden Graphite", "#34312c", "#2a2824", "#f0e6d2", "#c89b3c", "#4a4438", true},
    {"Lavender Classico", "#e6e1f0", "#f8f6fc", "#2a2438", "#8466b8", "#d2c8e8", false},
    {"Luna", "#ece9d8", "#ffffff", "#000000", "#316ac5", "#c3d3fd", false},
    {"Sky", "#dcecf8", "#f6fbff", "#12304a", "#2f8fd8", "#b6d8f2", false},
    {"Tablet Dark", "#202124", "#18191b", "#e8eaed", "#3c8ce7", "#2e3034", true},
    {"Tablet Light", "#f5f6f7", "#ffffff", "#202124", "#1a73e8", "#e3e7ec", false},
};

QPalette PaletteOf(const TStyleLook& look) {
  const QColor window(look.window), base(look.base), text(look.text), highlight(look.highlight);
  QPalette p(window);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, look.dark ? base.lighter(112) : base.darker(104));
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(role, text);
  p.setColor(QPalette::BrightText, look.dark ? QColor("#ffffff") : QColor("#c00000"));
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, QColor("#ffffff"));
  p.setColor(QPalette::ToolTipBase, look.dark ? window.lighter(130) : QColor("#ffffe1"));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, look.dark ? text.darker(160) : text.lighter(300));
  p.setColor(QPalette::Link, look.dark ? highlight.lighter(140) : highlight);
  p.setColor(QPalette::Light, window.lighter(150));
  p.setColor(QPalette::Midlight, window.lighter(115));
  p.setColor(QPalette::Mid, look.dark ? window.lighter(140) : window.darker(130));
  p.setColor(QPalette::Dark, look.dark ? window.darker(150) : window.darker(160));
  p.setColor(QPalette::Shadow, QColor("#000000"));
  const QColor disabled = look.dark ? text.darker(190) : QColor("#8a8a8a");
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  return p;
}

// Gradients for the tool panel and the table header.
QString StyleSheetOf(const TStyleLook& look) {
  if (look.accent[0] == '\0') return {};
  const QColor accent(look.accent), window(look.window);
  const QString top = accent.lighter(look.dark ? 125 : 106).name();
  const QString bottom = accent.name();
  return QStringLiteral(
             "#ControlPanel { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:0.5 %2,"
             " stop:1 %1); border: 1px solid %3; }"
             "QHeaderView::section { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);"
             " border: none; border-right: 1px solid %3; border-bottom: 1px solid %3; padding: 2px 4px; }"
             "QStatusBar { background: %2; }")
      .arg(top, bottom, window.darker(look.dark ? 140 : 120).name());
}

// Fusion with the program's hint timing: a hint shows 100 ms after the
// pointer comes to rest, and at once when it moves on to the next control
// within 50 ms of the last hint.
class THintTimingStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_ToolTip_WakeUpDelay) return 100;
    if (hint == SH_ToolTip_FallAsleepDelay) return 50;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

const TStyleLook* LookOf(const std::string& name) {
  for (const TStyleLook& look : kLooks)
    if (CompareNames(look.name, name) == 0) return &look;
  return nullptr;
}

std::string& Current() {
  static std::string current = "Default";
  return current;
}

}  // namespace

const std::vector<std::string>& StyleNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const TStyleLook& look : kLooks) v.emplace_back(look.name);
    return v;
  }();
  return names;
}

std::string FindStyleName(const std::string& name) {
  const TStyleLook* look = LookOf(name);
  return look != nullptr ? look->name : std::string();
}

std::string ApplyVisualStyle(const std::string& name) {
  const TStyleLook* look = LookOf(name);
  if (look == nullptr) look = &kLooks[0];
  // The application owns the style, and the proxy the style it wraps.
  QApplication::setStyle(new THintTimingStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
  QApplication::setPalette(PaletteOf(*look));
  qApp->setStyleSheet(StyleSheetOf(*look));
  Current() = look->name;
  return look->name;
}

const std::string& CurrentStyleName() { return Current(); }

}  // namespace zelkor
