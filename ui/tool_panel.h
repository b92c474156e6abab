#pragma once
// The tool panel at the top of the main window: a row of square buttons in
// fixed specs, some specs being gaps. When the panel is too narrow for all
// of them, the buttons with the highest priority numbers are dropped first;
// the last slot's button (help) always sits at the right edge.
#include <vector>

#include <QFrame>

class QAction;
class QToolButton;

namespace zelkor {

// One slot as the layout sees it.
struct TToolSlotSpec {
  bool gap = false;
  int priority = 0;  // lower: dropped later
};

// The walk for threshold t: every button whose priority is at most t is
// shown, each gap run before a shown button adds `gap_width` once.
// `offsets` gets each slot's left offset (-1: hidden or a gap); the result
// is the total width.
int ToolSlotOffsets(const std::vector<TToolSlotSpec>& specs, int t, int side, int gap_width,
                    std::vector<int>* offsets);
// The largest threshold whose walk fits `width` (found by bisection over
// 0..slot count), never below 0 so that the help button stays.
int ToolLayoutThreshold(const std::vector<TToolSlotSpec>& specs, int side, int gap_width, int width);

class TToolPanel : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kHeight = 88;
  static constexpr int kMargin = 4;

  explicit TToolPanel(QWidget* parent = nullptr);

  // Appends a slot: a button running `action` (icon, hint = caption).
  QToolButton* AddButton(QAction* action, int priority);
  // Appends a gap slot.
  void AddGap();

  [[nodiscard]] int SlotCount() const { return static_cast<int>(slots_.size()); }
  // The button of a slot; nullptr for a gap.
  [[nodiscard]] QToolButton* Button(int slot) const { return buttons_[static_cast<size_t>(slot)]; }

  // Lays the buttons out for the current width; nothing while hidden.
  void AlignToolBtns();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<TToolSlotSpec> slots_;
  std::vector<QToolButton*> buttons_;
};

}  // namespace zelkor
