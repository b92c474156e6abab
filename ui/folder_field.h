#pragma once
// A folder field: a text field with a browse button at its right.
// Clicking the button or Ctrl+Space in the field asks for a folder, starting
// at the field's value; a folder dropped on the field becomes its value (the
// first folder when several are dropped); the right mouse button on the
// browse button opens the field's folder in the desktop's file manager.
#include <QLineEdit>
#include <QString>
#include <QToolButton>
#include <functional>

namespace zelkor {

// Asks the user for a folder: (parent, title, start) -> the chosen folder,
// or empty when the user gave up.
using TFolderPicker = std::function<QString(QWidget* parent, const QString& title, const QString& start)>;

// The desktop's folder picker.
[[nodiscard]] QString PickFolderWithDialog(QWidget* parent, const QString& title, const QString& start);

class TFolderEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TFolderEdit(QWidget* parent = nullptr);

 signals:
  void BrowseRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

// The browse button; reports the right button apart from a click.
class TBrowseButton : public QToolButton {
  Q_OBJECT

 public:
  using QToolButton::QToolButton;

 signals:
  void RightPressed();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

class TFolderField : public QObject {
  Q_OBJECT

 public:
  // Places the field at (x, y), 432 x 24, and its button right of it.
  TFolderField(QWidget* parent, int x, int y, QString pickerTitle, TFolderPicker picker);

  [[nodiscard]] QString Text() const { return FEdit->text(); }
  void SetText(const QString& text) { FEdit->setText(text); }
  [[nodiscard]] TFolderEdit* Edit() const { return FEdit; }
  [[nodiscard]] TBrowseButton* Button() const { return FButton; }

  // Asks for a folder; on a choice the field takes it.
  void Browse();
  // Hands the field's folder to the desktop's "open" action.
  void OpenFolder() const;

 private:
  TFolderEdit* FEdit;
  TBrowseButton* FButton;
  QString FPickerTitle;
  TFolderPicker FPicker;
};

}  // namespace zelkor
