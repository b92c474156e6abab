#pragma once
// The compiler rules dialog "Cấu hình bộ dịch": the ordered rules shown as
// lines of a two-column grid (file type, compile command). Confirming
// rebuilds the rules from the lines in grid order and saves the
// configuration file; cancelling changes nothing.
//
// A line is handled as its text key + "=" + value: on confirmation the text
// before the first "=" is the file type and everything after it the command
// (a command may itself hold "="). A line added and never filled in has no
// text at all and is dropped.
//
// Keys of the grid: Down on the last line appends an empty line, Insert puts
// an empty line above the current one, Ctrl+Delete deletes the current line,
// Ctrl+U / Ctrl+D move the current line up / down (the selection moves with
// it), Enter or typing edits the current cell.
#include <QDialog>
#include <QString>
#include <QTableWidget>
#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace zelkor {

class TCompilerConfig;
class TEnvConfig;

inline constexpr const char* kCompilerConfigCaption = "Cấu hình bộ dịch";
inline constexpr const char* kCompilerConfigHelpAnchor = "CompilerConfig";

// Opens the help page at an anchor; supplied by the main window.
using TShowHelp = std::function<void(const QString& anchor)>;

// Normalised cell texts: a file type is trimmed and gets a leading "." when
// it has none (an empty one becomes "."); a command is trimmed.
[[nodiscard]] QString NormalizeFileType(const QString& text);
[[nodiscard]] QString NormalizeCommand(const QString& text);

// The grid of lines. Column 0 holds the file type, column 1 the command; the
// header row carries the titles.
class TKeyValueGrid : public QTableWidget {
  Q_OBJECT

 public:
  explicit TKeyValueGrid(QWidget* parent = nullptr);

  // Empties the grid.
  void ClearLines();
  // Appends a line holding both texts.
  void AddLine(const QString& key, const QString& value);
  // The text of a line: key + "=" + value, or empty for a line never filled in.
  [[nodiscard]] QString LineText(int line) const;
  // Exchanges two lines.
  void SwapLines(int a, int b);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Each returns true when it consumed the key.
  bool MoveCurrentLine(int step);
  void InsertEmptyLine(int line);
  bool FKeyWidthSet = false;
};

class TCompilerConfigDialog : public QDialog {
  Q_OBJECT

 public:
  TCompilerConfigDialog(TCompilerConfig& compilers, TShowHelp showHelp, QWidget* parent = nullptr);

  // Fills the grid with one line per rule, in order.
  void DataLoad();
  // Replaces the rules by the lines of the grid, in order.
  void DataSave();

  [[nodiscard]] TKeyValueGrid* Grid() const { return FGrid; }
  [[nodiscard]] QLabel* HelpLabel() const { return FHelpLabel; }
  [[nodiscard]] QPushButton* OkButton() const { return FOk; }
  [[nodiscard]] QPushButton* CancelButton() const { return FCancel; }
  [[nodiscard]] QPushButton* HelpButton() const { return FHelp; }

 private:
  TCompilerConfig& FCompilers;
  TKeyValueGrid* FGrid;
  QLabel* FHelpLabel;
  QPushButton* FHelp;
  QPushButton* FOk;
  QPushButton* FCancel;
};

// Runs the dialog modally; when confirmed, rebuilds the rules and writes the
// configuration file (ConfigFile; empty: the usual one). True when
// confirmed. A file that cannot be written throws Error after the rules
// were changed.
bool EditCompilerConfig(TCompilerConfig& compilers, const TEnvConfig& environment, QWidget* parent,
                        TShowHelp showHelp = {}, const std::string& ConfigFile = {});

}  // namespace zelkor
