/*
 * Builds the compiler rules dialog and its grid. DataLoad copies each rule of the TCompilerConfig
 * into one grid line. The user then edits lines with the keys handled in keyPressEvent, and
 * through an in-place editor whose texts TNormalizingDelegate normalises. DataSave rebuilds the
 * rules from each line's key=value text. EditCompilerConfig runs these steps in order: load, run
 * the dialog modally, and only on confirmation save the grid into the rules and write the
 * configuration file. The dialog holds the rules by reference, so DataSave changes the caller's
 * object directly.
 */
#include "ui/compiler_config_dialog.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <memory>

#include "judge/compiler_config.h"
#include "startup/configuration_file.h"

namespace zelkor {

namespace {

// Height in pixels of every grid line; the vertical header is set to Fixed, so lines keep this
// height.
constexpr int kRowHeight = 18;
constexpr const char* kGridHelp =
    "■ Thêm: Bấm ↓ tại mục cuối\n"
    "■ Chèn: Insert; Xóa: CTRL + Delete\n"
    "■ Chuyển lên: CTRL + U; Chuyển xuống: CTRL + D";

// Column 0 is the file type and any other column a command: " cpp " becomes ".cpp", while " g++
// x.cpp " becomes "g++ x.cpp".
QString NormalizeCell(int column, const QString& text) {
  return column == 0 ? NormalizeFileType(text) : NormalizeCommand(text);
}

// Normalises the text the in-place editor starts with and the text it
// hands back.
class TNormalizingDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The editor opens with the normalised text, so a cell holding "pas" opens as ".pas".
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
      edit->setText(NormalizeCell(index.column(), index.data(Qt::EditRole).toString()));
      return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
  }
  // Editors that are not line edits keep the base behaviour.
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (edit == nullptr) return QStyledItemDelegate::setModelData(editor, model, index);
    const QString text = NormalizeCell(index.column(), edit->text());
    // Writes back only when the normalised text differs from the cell, or when the cell held no
    // value at all. The second test lets an empty command typed into a new line still be stored,
    // although its text equals the empty text read from the missing cell.
    if (text != index.data(Qt::EditRole).toString() || index.data(Qt::EditRole).isNull()) {
      model->setData(index, text, Qt::EditRole);
    }
  }
};

}  // namespace

// The "." is added only when missing: ".c" stays ".c", "c" becomes ".c", and an all-blank text
// becomes ".".
QString NormalizeFileType(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.startsWith(QLatin1Char('.')) ? trimmed : QLatin1Char('.') + trimmed;
}

QString NormalizeCommand(const QString& text) { return text.trimmed(); }

// Starts with no lines and two columns. AnyKeyPressed lets typing open the editor, and every edit
// passes through the delegate, which the grid owns as its child.
TKeyValueGrid::TKeyValueGrid(QWidget* parent) : QTableWidget(0, 2, parent) {
  setHorizontalHeaderLabels({QStringLiteral("Loại file"), QStringLiteral("Lệnh dịch")});
  horizontalHeader()->setStretchLastSection(true);
  verticalHeader()->setVisible(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  setItemDelegate(new TNormalizingDelegate(this));
}

void TKeyValueGrid::ClearLines() { setRowCount(0); }

// Appends at the end, so lines keep the order of the calls.
void TKeyValueGrid::AddLine(const QString& key, const QString& value) {
  const int line = rowCount();
  insertRow(line);
  setItem(line, 0, new QTableWidgetItem(key));
  setItem(line, 1, new QTableWidgetItem(value));
}

// A line with no item in either cell (inserted and never edited) yields an empty text, which
// DataSave skips because it has no "=". A line with only one cell filled still yields "key=" or
// "=value".
QString TKeyValueGrid::LineText(int line) const {
  const QTableWidgetItem* key = item(line, 0);
  const QTableWidgetItem* value = item(line, 1);
  if (key == nullptr && value == nullptr) return {};
  return (key != nullptr ? key->text() : QString()) + QLatin1Char('=') + (value != nullptr ? value->text() : QString());
}

// Both items are taken out before either is put back, because setItem on an occupied cell deletes
// the item already there. Each unique_ptr holds its item while it is out of the table.
void TKeyValueGrid::SwapLines(int a, int b) {
  for (int column = 0; column < columnCount(); ++column) {
    std::unique_ptr<QTableWidgetItem> first(takeItem(a, column));
    std::unique_ptr<QTableWidgetItem> second(takeItem(b, column));
    setItem(a, column, second.release());
    setItem(b, column, first.release());
  }
}

bool TKeyValueGrid::MoveCurrentLine(int step) {
  const int line = currentRow();
  const int target = line + step;
  if (line < 0 || target < 0 || target >= rowCount()) return true;
  const int column = currentColumn();
  SwapLines(line, target);
  setCurrentCell(target, column < 0 ? 0 : column);
  return true;
}

// The new row has no items, so it counts as never filled in until edited. The current cell moves
// onto it, keeping its column, or to column 0 when no column is current.
void TKeyValueGrid::InsertEmptyLine(int line) {
  insertRow(line);
  setCurrentCell(line, currentColumn() < 0 ? 0 : currentColumn());
}

void TKeyValueGrid::keyPressEvent(QKeyEvent* event) {
  // While an editor is open, every key gets the ordinary handling, so Delete, Insert and Down act
  // on the cell text instead of on lines.
  if (state() == QAbstractItemView::EditingState) return QTableWidget::keyPressEvent(event);
  // The keypad flag is masked out so that the number pad's Delete, Insert, arrow and Enter keys
  // match the same combinations.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  if (mods == Qt::ControlModifier && (key == Qt::Key_U || key == Qt::Key_D)) {
    MoveCurrentLine(key == Qt::Key_U ? -1 : 1);
    return event->accept();
  }
  if (mods == Qt::ControlModifier && key == Qt::Key_Delete) {
    if (currentRow() >= 0) removeRow(currentRow());
    return event->accept();
  }
  if (mods == Qt::NoModifier && key == Qt::Key_Insert) {
    InsertEmptyLine(currentRow() < 0 ? 0 : currentRow());
    return event->accept();
  }
  // Down appends only on the last line; elsewhere it falls through and moves down as usual. On an
  // empty grid currentRow() is -1 and rowCount() - 1 is -1, so Down there appends the first line.
  if (mods == Qt::NoModifier && key == Qt::Key_Down && currentRow() == rowCount() - 1) {
    InsertEmptyLine(rowCount());
    return event->accept();
  }
  // Enter opens the editor on the current cell and is consumed, instead of reaching the base
  // class's key handling.
  if (mods == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter) && currentIndex().isValid()) {
    edit(currentIndex());
    return event->accept();
  }
  QTableWidget::keyPressEvent(event);
}

void TKeyValueGrid::resizeEvent(QResizeEvent* event) {
  QTableWidget::resizeEvent(event);
  // The file type column starts at an eighth of the grid; the user may
  // change it afterwards.
  if (!FKeyWidthSet && viewport()->width() > 0) {
    // Only the first nonzero width counts; for example, a viewport 560 pixels wide gives a
    // 70-pixel type column. The flag then stays set, so later resizes keep the user's width.
    setColumnWidth(0, viewport()->width() / 8);
    FKeyWidthSet = true;
  }
}

// Lays out a fixed 600 x 400 dialog by absolute geometry. Ok is the default button, while Help and
// Cancel never become default.
TCompilerConfigDialog::TCompilerConfigDialog(TCompilerConfig& compilers, TShowHelp showHelp, QWidget* parent)
    : QDialog(parent),
      FCompilers(compilers),
      FGrid(new TKeyValueGrid(this)),
      FHelpLabel(new QLabel(QString::fromUtf8(kGridHelp), this)),
      FHelp(new QPushButton(QStringLiteral("Hướng dẫn"), this)),
      FOk(new QPushButton(QStringLiteral("Ghi nhận"), this)),
      FCancel(new QPushButton(QStringLiteral("Hủy bỏ"), this)) {
  setWindowTitle(QString::fromUtf8(kCompilerConfigCaption));
  setFixedSize(600, 400);
  FGrid->setGeometry(4, 4, 576, 256);
  // An eighth of the 576-pixel grid width (72 pixels), used until resizeEvent first sees the
  // viewport's real width.
  FGrid->setColumnWidth(0, 576 / 8);
  FHelpLabel->setGeometry(4, 268, 576, 72);
  FHelpLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FHelp->setGeometry(12, 360, 104, 32);
  FOk->setGeometry(368, 360, 104, 32);
  FCancel->setGeometry(484, 360, 104, 32);
  FOk->setDefault(true);
  FOk->setAutoDefault(true);
  FHelp->setAutoDefault(false);
  FCancel->setAutoDefault(false);
  connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The callback is moved into the lambda, which keeps it for as long as the connection lasts; an
  // empty callback makes Help do nothing.
  connect(FHelp, &QPushButton::clicked, this, [showHelp = std::move(showHelp)] {
    if (showHelp) showHelp(QString::fromUtf8(kCompilerConfigHelpAnchor));
  });
  FOk->setFocus();
}

// Clears first, so a second call does not duplicate lines. The first cell is made current when
// there is any line, so the grid's keys act on it.
void TCompilerConfigDialog::DataLoad() {
  FGrid->ClearLines();
  for (int i = 0; i < FCompilers.Count(); ++i) {
    const TCompilerNode& rule = FCompilers.Items(i);
    FGrid->AddLine(QString::fromStdString(rule.ext), QString::fromStdString(rule.cmd));
  }
  if (FGrid->rowCount() > 0) FGrid->setCurrentCell(0, 0);
}

void TCompilerConfigDialog::DataSave() {
  // The rules are cleared before the grid is read, so a grid with no lines, or only lines never
  // filled in, leaves no rules at all.
  FCompilers.Clear();
  for (int line = 0; line < FGrid->rowCount(); ++line) {
    const QString text = FGrid->LineText(line);
    // The split is at the first "=": the text ".cpp=g++ -DX=1" gives the type ".cpp" and the
    // command "g++ -DX=1".
    const qsizetype separator = text.indexOf(QLatin1Char('='));
    if (separator < 0) continue;
    FCompilers.Add(std::make_unique<TCompilerNode>(text.left(separator).toStdString(),
                                                   text.mid(separator + 1).toStdString()));
  }
}

bool EditCompilerConfig(TCompilerConfig& compilers, const TEnvConfig& environment, QWidget* parent,
                        TShowHelp showHelp, const std::string& ConfigFile) {
  TCompilerConfigDialog dialog(compilers, std::move(showHelp), parent);
  dialog.DataLoad();
  // DataSave runs only after acceptance, so a cancelled dialog leaves the rules as they were.
  if (dialog.exec() != QDialog::Accepted) return false;
  dialog.DataSave();
  // An empty name selects the two-argument SaveConfiguration, which writes the usual file.
  if (ConfigFile.empty()) {
    SaveConfiguration(compilers, environment);
  } else {
    SaveConfiguration(compilers, environment, ConfigFile);
  }
  return true;
}

}  // namespace zelkor
