/*
 * Lays out a row of square tool buttons and gaps, dropping high-priority-number buttons when the
 * panel is too narrow. The vectors slots_ and buttons_ run in parallel, one entry per slot, with
 * nullptr for a gap. On each resize, AlignToolBtns asks ToolLayoutThreshold for the largest
 * threshold that fits, then ToolSlotOffsets for each slot's offset, and moves or hides the
 * buttons. An event filter shows hints below the buttons.
 */
#include "ui/tool_panel.h"

#include <QAction>
#include <QHelpEvent>
#include <QToolButton>
#include <QToolTip>

namespace zelkor {
namespace {
constexpr int kHintShowMs = 2000;
}  // namespace

// Example: specs {p0, gap, p2, p1}, side 40, gap_width 8, t 1. Slot 0 goes at 0; the gap becomes
// pending; slot 2 is skipped and the gap stays pending; slot 3 goes at 48; the result is 88.
// Consecutive gaps count once, and a trailing gap adds nothing.
int ToolSlotOffsets(const std::vector<TToolSlotSpec>& specs, int t, int side, int gap_width,
                    std::vector<int>* offsets) {
  if (offsets != nullptr) offsets->assign(specs.size(), -1);
  int s = 0;
  bool gap_pending = false;
  for (size_t i = 0; i < specs.size(); ++i) {
    if (specs[i].gap) {
      gap_pending = true;
      continue;
    }
    if (specs[i].priority > t) continue;
    if (gap_pending) {
      s += gap_width;
      gap_pending = false;
    }
    if (offsets != nullptr) (*offsets)[i] = s;
    s += side;
  }
  return s;
}

// Bisection works because the total width never shrinks as t grows. When even t 0 is too wide, hi
// ends at -1 and 0 is returned.
int ToolLayoutThreshold(const std::vector<TToolSlotSpec>& specs, int side, int gap_width, int width) {
  int lo = 0;
  int hi = static_cast<int>(specs.size());
  while (hi >= lo) {
    const int mid = (lo + hi) / 2;
    if (ToolSlotOffsets(specs, mid, side, gap_width, nullptr) > width)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return hi < 0 ? 0 : hi;
}

TToolPanel::TToolPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("ControlPanel"));
  setFrameShape(QFrame::StyledPanel);
  setFixedHeight(kHeight);
  setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  setAutoFillBackground(true);
}

QToolButton* TToolPanel::AddButton(QAction* action, int priority) {
  auto* button = new QToolButton(this);  // owned by the panel
  button->setDefaultAction(action);
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->installEventFilter(this);
  slots_.push_back({false, priority});
  buttons_.push_back(button);
  return button;
}

void TToolPanel::AddGap() {
  slots_.push_back({true, 0});
  buttons_.push_back(nullptr);
}

void TToolPanel::AlignToolBtns() {
  if (isHidden()) return;
  const QRect inner = contentsRect();
  // Buttons are as tall as the content area. The width of a gap equals the top inset of the
  // content rectangle.
  const int side = inner.height();
  const int gap = inner.top();
  std::vector<int> offsets;
  ToolSlotOffsets(slots_, ToolLayoutThreshold(slots_, side, gap, inner.width()), side, gap, &offsets);
  for (size_t i = 0; i < slots_.size(); ++i) {
    QToolButton* button = buttons_[i];
    if (button == nullptr) continue;
    button->setFixedSize(side, side);
    // The icon is 16 pixels smaller than the button, leaving 8 pixels on each side.
    button->setIconSize(QSize(side - 16, side - 16));
    button->setVisible(offsets[i] >= 0);
    if (offsets[i] >= 0) button->move(inner.left() + offsets[i], inner.top());
  }
  // The last slot's button is moved to the right edge after the walk, overriding its computed
  // offset; a gap in the last slot moves nothing.
  if (QToolButton* help = buttons_.empty() ? nullptr : buttons_.back())
    help->move(inner.right() + 1 - help->width(), inner.top());
}

void TToolPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  AlignToolBtns();
}

// A button's hint appears with its top-left corner 4 pixels below the
// button's bottom-left corner and goes after 2 seconds.
bool TToolPanel::eventFilter(QObject* watched, QEvent* event) {
  // Returning true consumes the tooltip event, so Qt's own hint at the cursor does not appear as
  // well.
  if (event->type() == QEvent::ToolTip) {
    if (auto* button = qobject_cast<QToolButton*>(watched)) {
      QToolTip::showText(button->mapToGlobal(QPoint(0, button->height() + 4)), button->toolTip(), button, QRect(),
                         kHintShowMs);
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace zelkor
