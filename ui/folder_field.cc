/*
 * Implements the folder field as a line edit and a tool button placed side by side on the parent
 * widget, joined by a QObject that holds the picker and the picker title. Ctrl+Space in the edit
 * and a left click on the button both reach Browse, which calls the picker with the edit's text as
 * the start folder. A right press on the button reaches OpenFolder instead. Drag and drop is
 * handled inside the edit, which accepts a drag only when DroppedFolder finds a local folder among
 * its URLs.
 */
#include "ui/folder_field.h"

#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <optional>

namespace zelkor {

namespace {

// The button is a square as tall as the field. For a field at x = 10 it sits at 10 + 432 + 2 =
// 444.
constexpr int kFieldWidth = 432;
constexpr int kFieldHeight = 24;
constexpr int kButtonGap = 2;

// The first local folder among the dropped entries.
std::optional<QString> DroppedFolder(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return std::nullopt;
  // URLs are tried in order and remote URLs or plain files are skipped, so dropping a file and
  // then a folder gives the folder.
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir()) return url.toLocalFile();
  }
  return std::nullopt;
}

}  // namespace

QString PickFolderWithDialog(QWidget* parent, const QString& title, const QString& start) {
  return QFileDialog::getExistingDirectory(parent, title, start);
}

TFolderEdit::TFolderEdit(QWidget* parent) : QLineEdit(parent) {
  setAcceptDrops(true);
  setToolTip(QStringLiteral("Ctrl+Space: Chọn thư mục\n(Hoặc kéo thư mục thả vào đây)"));
}

void TFolderEdit::keyPressEvent(QKeyEvent* event) {
  // The keypad flag is masked out so that it cannot spoil the match. Any other extra modifier,
  // such as Shift, fails the equality and the key goes to the line edit.
  if (event->key() == Qt::Key_Space && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
    event->accept();
    emit BrowseRequested();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TFolderEdit::dragEnterEvent(QDragEnterEvent* event) {
  if (DroppedFolder(event->mimeData())) {
    event->acceptProposedAction();
    return;
  }
  // Drags without a folder fall through to QLineEdit, so ordinary text can still be dragged in.
  QLineEdit::dragEnterEvent(event);
}

void TFolderEdit::dropEvent(QDropEvent* event) {
  if (const std::optional<QString> folder = DroppedFolder(event->mimeData())) {
    setText(*folder);
    event->acceptProposedAction();
    return;
  }
  QLineEdit::dropEvent(event);
}

void TBrowseButton::mousePressEvent(QMouseEvent* event) {
  // The right press is consumed here and never reaches QToolButton, so it does not press the
  // button or emit clicked.
  if (event->button() == Qt::RightButton) {
    event->accept();
    emit RightPressed();
    return;
  }
  QToolButton::mousePressEvent(event);
}

TFolderField::TFolderField(QWidget* parent, int x, int y, QString pickerTitle, TFolderPicker picker)
    : QObject(parent),
      FEdit(new TFolderEdit(parent)),
      FButton(new TBrowseButton(parent)),
      FPickerTitle(std::move(pickerTitle)),
      FPicker(picker ? std::move(picker) : TFolderPicker(&PickFolderWithDialog)) {
  FEdit->setGeometry(x, y, kFieldWidth, kFieldHeight);
  FButton->setGeometry(x + kFieldWidth + kButtonGap, y, kFieldHeight, kFieldHeight);
  FButton->setText(QStringLiteral("…"));
  FButton->setToolTip(QStringLiteral("Click: Chọn thư mục\nRight Click: Mở thư mục"));
  connect(FButton, &QToolButton::clicked, this, &TFolderField::Browse);
  connect(FButton, &TBrowseButton::RightPressed, this, &TFolderField::OpenFolder);
  connect(FEdit, &TFolderEdit::BrowseRequested, this, &TFolderField::Browse);
}

void TFolderField::Browse() {
  const QString chosen = FPicker(FEdit->window(), FPickerTitle, FEdit->text());
  // An empty answer means the user gave up, and the field keeps its old text.
  if (!chosen.isEmpty()) FEdit->setText(chosen);
}

void TFolderField::OpenFolder() const {
  // With an empty field nothing is opened.
  if (FEdit->text().isEmpty()) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(FEdit->text()));
}

}  // namespace zelkor
