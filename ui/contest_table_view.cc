/*
 * Shows the contest table and turns mouse, key, header, drag and tooltip events into model
 * changes, or into signals for the main window. Presses and double clicks go through TableHitTest
 * and Pick, which store the contestant and task under the pointer by name in FActiveC and FActiveE
 * before any signal is sent. A press on a row's mark flips that contestant's selection through the
 * model. A timer drives TAutoScroll, and AlignColumns spreads the viewport width over the columns
 * after each model reset and each resize.
 */
#include "ui/contest_table_view.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QUrl>
#include <algorithm>

#include "common/exam_info.h"
#include "common/result_set.h"
#include "ui/contest_table_model.h"

namespace zelkor {
namespace {

constexpr int kScrollInterval = 1000;  // ms
constexpr int kRowShade = 8;           // channel step of the alternating rows

// Each channel is moved by step and clamped to 0 .. 255, with alpha kept: white with step 8 stays
// white, and with step -8 it becomes (247, 247, 247).
QColor Shaded(const QColor& color, int step) {
  const auto channel = [step](int v) { return std::clamp(v + step, 0, 255); };
  return QColor(channel(color.red()), channel(color.green()), channel(color.blue()), color.alpha());
}

// Paints even rows a little lighter and odd rows a little darker than the
// view's base colour, text shaded the same way, and tells where a row's
// selection mark lies.
class TContestRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Works on a copy of the option filled in by initStyleOption, so the mark is found where
  // painting puts it. A cell without a decoration gives an empty rectangle, which contains no
  // point.
  QRect MarkRect(const QStyleOptionViewItem& base, const QModelIndex& index, const QWidget* widget) const {
    QStyleOptionViewItem option = base;
    initStyleOption(&option, index);
    if (!(option.features & QStyleOptionViewItem::HasDecoration)) return {};
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    return style->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, widget);
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Row parity picks the direction: row 0 is lighter, row 1 darker, and so on.
    const int step = index.row() % 2 == 0 ? kRowShade : -kRowShade;
    option->backgroundBrush = Shaded(option->palette.color(QPalette::Base), step);
    const QColor text = Shaded(option->palette.color(QPalette::Text), step);
    option->palette.setColor(QPalette::Text, text);
  }
};

// The comparison is case-insensitive, so "X.ZIP" counts as a contest file too.
bool IsContestFile(const QFileInfo& info) {
  const QString suffix = info.suffix();
  return suffix.compare(QLatin1String("contest"), Qt::CaseInsensitive) == 0 ||
         suffix.compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0;
}

// The first dropped item as a local path, or empty.
QString FirstLocalPath(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return {};
  const QList<QUrl> urls = mime->urls();
  // Only the first URL counts: a non-local first URL gives empty even when later ones are local.
  return urls.isEmpty() || !urls.front().isLocalFile() ? QString() : urls.front().toLocalFile();
}

}  // namespace

TContestTableView::TContestTableView(QWidget* parent) : QTableView(parent) {
  setItemDelegate(new TContestRowDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setWordWrap(false);
  setIconSize(QSize(TContestTableModel::kMarkSize, TContestTableModel::kMarkSize));
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Both the view and its viewport accept drops, because drop events arrive at the viewport.
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The row height is the larger of the mark plus 4 and the font height plus 8; with a 16-pixel
  // font, rows are 28 pixels high.
  verticalHeader()->setDefaultSectionSize(std::max(TContestTableModel::kMarkSize + 4, fontMetrics().height() + 8));
  QHeaderView* header = horizontalHeader();
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  header->setSectionsMovable(false);
  // Right clicks on the header go to HeaderMenuRequested instead of the view's press handling.
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(header, &QHeaderView::sectionClicked, this, &TContestTableView::HeaderClicked);
  connect(header, &QHeaderView::customContextMenuRequested, this, &TContestTableView::HeaderMenuRequested);
  FScrollTimer.setInterval(kScrollInterval);
  connect(&FScrollTimer, &QTimer::timeout, this, &TContestTableView::ScrollTick);
}

void TContestTableView::setModel(QAbstractItemModel* model) {
  // Everything the old model connected to this view is disconnected first, so resets of the old
  // model no longer call AlignColumns.
  if (FModel != nullptr) disconnect(FModel, nullptr, this, nullptr);
  QTableView::setModel(model);
  FModel = qobject_cast<TContestTableModel*>(model);
  // A model of another type is shown, but with FModel null the view's own press, header and scroll
  // handling does nothing.
  if (FModel == nullptr) return;
  connect(FModel, &QAbstractItemModel::modelReset, this, &TContestTableView::AlignColumns);
  AlignColumns();
}

void TContestTableView::AlignColumns() {
  if (FModel == nullptr) return;
  const int columns = FModel->columnCount();
  if (columns == 0) return;
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  // Each column gets an equal share of the viewport width minus one scroll bar, but at least its
  // caption width plus 24 pixels. A 760-wide viewport, a 16-pixel scroll bar and 4 columns give
  // (760 - 16) / 4 = 186 each.
  const int share = std::max(0, (viewport()->width() - scrollBar) / columns);
  const QFontMetrics metrics(horizontalHeader()->font());
  for (int column = 0; column < columns; ++column) {
    const QString caption = FModel->headerData(column, Qt::Horizontal).toString();
    setColumnWidth(column, std::max(share, metrics.horizontalAdvance(caption) + TContestTableModel::kMarkSize));
  }
}

TContestTableView::THit TContestTableView::TableHitTest(const QPoint& pos) const {
  THit hit;
  const QModelIndex index = indexAt(pos);
  // The column is taken from the x position even where no cell lies, so a press below the last row
  // still names a column, while row and onMark keep their defaults.
  hit.column = columnAt(pos.x());
  if (!index.isValid()) return hit;
  hit.row = index.row();
  if (index.column() == 0) {
    QStyleOptionViewItem option;
    // Builds the option the view paints with, set to this cell's rectangle, so the mark test
    // matches the drawn mark.
    initViewItemOption(&option);
    option.rect = visualRect(index);
    if (const auto* delegate = dynamic_cast<const TContestRowDelegate*>(itemDelegate()))
      hit.onMark = delegate->MarkRect(option, index, this).contains(pos);
  }
  return hit;
}

void TContestTableView::mousePressEvent(QMouseEvent* event) {
  if (FModel == nullptr) return QTableView::mousePressEvent(event);
  const THit hit = TableHitTest(event->position().toPoint());
  // Picks before passing the press on and before emitting, so a handler of ContextMenuAt finds the
  // names under the pointer.
  Pick(hit);
  QTableView::mousePressEvent(event);
  // A left press on the mark both selects the row (through the base class) and flips the
  // contestant's selection; a right press anywhere asks for the context menu at the screen
  // position.
  if (event->button() == Qt::LeftButton && hit.onMark) {
    FModel->ToggleContestant(hit.row);
    emit SelectionToggled();
  } else if (event->button() == Qt::RightButton) {
    emit ContextMenuAt(event->globalPosition().toPoint());
  }
}

void TContestTableView::Pick(const THit& hit) {
  const TResultC* c = FModel->ContestantAt(hit.row);
  // A task is named only together with a contestant. A press on the name or total column clears
  // FActiveE, and a press outside the rows clears both names.
  const TExamInfo* task = c != nullptr ? FModel->TaskAt(hit.column) : nullptr;
  FActiveC = c != nullptr ? c->Name() : std::string();
  FActiveE = task != nullptr ? task->Name() : std::string();
}

void TContestTableView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Without a contest model, double clicks are swallowed rather than passed to the base class.
  if (FModel == nullptr) return;
  // The second press of a double click picks like any press.
  const THit hit = TableHitTest(event->position().toPoint());
  Pick(hit);
  if (hit.onMark) {
    // A quick second click on the mark toggles again, as two clicks would.
    if (event->button() == Qt::LeftButton) {
      FModel->ToggleContestant(hit.row);
      emit SelectionToggled();
    }
    return;
  }
  // Row and column go out as hit, so a double click on the name or total column also asks for
  // details, with column 0 or FTasks + 1.
  if (event->button() == Qt::LeftButton) emit DetailsRequested(hit.row, hit.column);
}

void TContestTableView::ToggleSelectedRow() {
  if (FModel == nullptr) return;
  // Rows are selected one at a time, so the first selected row is the only one.
  const QModelIndexList rows = selectionModel() != nullptr ? selectionModel()->selectedRows() : QModelIndexList();
  if (rows.isEmpty()) return;
  FModel->ToggleContestant(rows.front().row());
  emit SelectionToggled();
}

void TContestTableView::keyPressEvent(QKeyEvent* event) {
  // Space with no modifier is consumed here and never reaches the base class.
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    ToggleSelectedRow();
    return;
  }
  const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
  // Only exactly Ctrl+Alt+S counts, with the keypad flag ignored; any further modifier leaves it
  // an ordinary key.
  if (event->key() == Qt::Key_S && (event->modifiers() & ~Qt::KeypadModifier) == ctrlAlt) {
    ToggleAutoScroll();
    return;
  }
  QTableView::keyPressEvent(event);
}

void TContestTableView::HeaderClicked(int section) {
  // Clicks on the name and total headers are ignored; a task header flips that task's selection.
  if (FModel == nullptr || !FModel->IsTaskColumn(section)) return;
  FModel->ToggleTask(section);
  emit SelectionToggled();
}

void TContestTableView::HeaderMenuRequested(const QPoint& pos) {
  // A menu over the header always clears the contestant and names the task under the pointer, or
  // none over the name or total column.
  const TExamInfo* task = FModel != nullptr ? FModel->TaskAt(horizontalHeader()->logicalIndexAt(pos)) : nullptr;
  FActiveE = task != nullptr ? task->Name() : std::string();
  FActiveC.clear();
  emit ContextMenuAt(horizontalHeader()->viewport()->mapToGlobal(pos));
}

void TContestTableView::SetAutoScroll(bool on) {
  if (!on) {
    FScrollTimer.stop();
    return;
  }
  // Switching on restarts the idle count, so the first move comes on the second tick; the walk's
  // position and direction are kept from the last run.
  FScroll.ResetIdle();
  FScrollTimer.start();
}

void TContestTableView::ToggleAutoScroll() {
  if (AutoScroll()) {
    SetAutoScroll(false);
    return;
  }
  // Switching off needs no confirmation; switching on asks first, with Yes as the default answer.
  const auto answer = QMessageBox::question(this, QApplication::applicationName(),
                                            QString::fromUtf8(kAutoScrollQuestion),
                                            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  if (answer == QMessageBox::Yes) SetAutoScroll(true);
}

void TContestTableView::ScrollTick() {
  // Ticks while the window is inactive return before Tick, so they are not counted. With the 1000
  // ms interval, a row moves every 2 seconds of active time.
  if (FModel == nullptr || FModel->rowCount() == 0 || !window()->isActiveWindow()) return;
  const int row = FScroll.Tick(FModel->rowCount());
  // EnsureVisible scrolls only as far as needed to bring the row into view.
  if (row >= 0) scrollTo(FModel->index(row, 0), QAbstractItemView::EnsureVisible);
}

void TContestTableView::ShowContestant(const std::string& cname) {
  const int row = FModel != nullptr ? FModel->RowOf(cname) : -1;
  // A name the view does not show changes neither the scroll position nor the selection.
  if (row < 0) return;
  scrollTo(FModel->index(row, 0), QAbstractItemView::EnsureVisible);
  selectRow(row);
}

void TContestTableView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  // Widths are recomputed on every resize, replacing any widths the user dragged.
  AlignColumns();
}

bool TContestTableView::OnNameColumn(const QPoint& pos) const { return columnAt(pos.x()) == 0; }

void TContestTableView::dragEnterEvent(QDragEnterEvent* event) {
  // Any drag whose first URL is a local path is accepted, even a file that the drop will hand to
  // another application.
  if (FirstLocalPath(event->mimeData()).isEmpty()) return event->ignore();
  event->acceptProposedAction();
}

void TContestTableView::dragMoveEvent(QDragMoveEvent* event) {
  if (FirstLocalPath(event->mimeData()).isEmpty()) return event->ignore();
  event->acceptProposedAction();
}

void TContestTableView::dropEvent(QDropEvent* event) {
  const QString path = FirstLocalPath(event->mimeData());
  event->acceptProposedAction();
  if (path.isEmpty()) return;
  const QFileInfo info(path);
  // An existing file that is not .contest or .zip is opened by the desktop's default application.
  if (info.isFile() && !IsContestFile(info)) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return;
  }
  // A contest file or any other existing path is passed on, together with whether it was dropped
  // on the name column; a path that no longer exists is ignored.
  if (info.exists()) emit PathDropped(path, OnNameColumn(event->position().toPoint()));
}

bool TContestTableView::viewportEvent(QEvent* event) {
  // Every tooltip over the viewport is answered here, with the hint chosen by column; returning
  // true keeps the base class from showing item tooltips.
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const char* hint = OnNameColumn(help->pos()) ? kNameColumnHint : kTaskColumnHint;
    QToolTip::showText(help->globalPos(), QString::fromUtf8(hint), viewport());
    return true;
  }
  return QTableView::viewportEvent(event);
}

}  // namespace zelkor
