#pragma once
// The contest table's view over TContestTableModel: whole-row selection of
// one row at most, grid lines, no editing, rows alternating slightly
// lighter and darker than the palette's base colour.
//
// Mouse and keys:
//   any press on the table   ActiveC := the contestant of the row hit (none
//                            off the rows); ActiveE := the task of the column
//                            hit when a row was hit, none otherwise
//   left press on a mark     toggles that contestant's selection
//   right press              ContextMenuAt
//   double click             DetailsRequested, unless on a mark
//   Space                    toggles the selection of the selected row
//   Ctrl+Alt+S               stops automatic scrolling, or asks
//                            "Bật chế độ cuộn tự động?" and starts it
//   left click on a header   toggles that task (none for name and total)
//   right click on a header  ActiveE := that task (none for name and
//                            total), ActiveC := none; ContextMenuAt
// Toggles emit SelectionToggled and never mark the contest as changed.
//
// Dropping files or folders: only the first item counts. A folder, or a
// file ending in ".contest" or ".zip" (any case), is handed on by
// PathDropped with whether it fell on the name column (folders: name
// column -> contestants, elsewhere -> tasks; files: open the contest).
// Any other file is opened with the desktop's default application.
#include <QPoint>
#include <QTableView>
#include <QTimer>
#include <string>

#include "ui/auto_scroll.h"

namespace zelkor {

class TContestTableModel;

// Hints of the table, over the name column and elsewhere.
inline constexpr const char* kNameColumnHint =
    "Nạp nhanh danh sách thí sinh:\nKéo thư mục chứa các bài làm của thí sinh thả vào cột này";
inline constexpr const char* kTaskColumnHint =
    "Nạp nhanh danh sách bài thi\nKéo thư mục chứa các bài thi thả vào cột này";
inline constexpr const char* kAutoScrollQuestion = "Bật chế độ cuộn tự động?";

class TContestTableView : public QTableView {
  Q_OBJECT

 public:
  explicit TContestTableView(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model) override;
  [[nodiscard]] TContestTableModel* ContestModel() const { return FModel; }

  // The contestant and the task the last press on the table or a header
  // picked, by name; empty for none.
  [[nodiscard]] const std::string& ActiveC() const { return FActiveC; }
  [[nodiscard]] const std::string& ActiveE() const { return FActiveE; }
  void SetActiveE(const std::string& ename) { FActiveE = ename; }

  // Automatic scrolling: one row every two seconds, down to the last row and
  // back up, while the window is the active one. Turning it on keeps the
  // row it reached and restarts the count of idle ticks.
  void SetAutoScroll(bool on);
  [[nodiscard]] bool AutoScroll() const { return FScrollTimer.isActive(); }

  // Scrolls the contestant's row into view and selects it.
  void ShowContestant(const std::string& cname);
  // Column widths: an equal share of the width, at least the caption.
  void AlignColumns();

  // Where a point of the viewport lies: row (-1 off the rows), column, and
  // whether it is on the row's selection mark.
  struct THit {
    int row = -1;
    int column = -1;
    bool onMark = false;
  };
  [[nodiscard]] THit TableHitTest(const QPoint& pos) const;

 signals:
  void DetailsRequested(int row, int column);
  void ContextMenuAt(QPoint globalPos);
  void PathDropped(QString path, bool onNameColumn);
  void SelectionToggled();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  // ActiveC and ActiveE from a press on the table.
  void Pick(const THit& hit);
  void HeaderClicked(int section);
  void HeaderMenuRequested(const QPoint& pos);
  void ToggleAutoScroll();
  void ScrollTick();
  void ToggleSelectedRow();
  [[nodiscard]] bool OnNameColumn(const QPoint& pos) const;

  TContestTableModel* FModel = nullptr;
  std::string FActiveC;
  std::string FActiveE;
  QTimer FScrollTimer;
  TAutoScroll FScroll;
};

}  // namespace zelkor
