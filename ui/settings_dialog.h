#pragma once
// The settings dialog "Thiết lập môi trường": the three working folders, the
// number format with a live preview, the visual style and the tool bar.
// Confirming writes the values back and saves the configuration file;
// cancelling leaves the settings and the file as they were.
//
// Any text is accepted as the number format and stored as typed. A text
// that is not a valid pattern for one number is shown as such in the
// preview; everywhere it is used, the default pattern stands in for it (see
// common/number_format.h), so it can never make the table unusable.
#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "ui/folder_field.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zelkor {

class TCompilerConfig;
class TEnvConfig;

inline constexpr const char* kSettingsCaption = "Thiết lập môi trường";

// What the dialog needs from the window program around it.
struct TSettingsHooks {
  // The visual styles in the order to offer them; "Default" among them.
  std::vector<std::string> StyleNames;
  // Applies a style at once; called on confirmation when the style changed.
  std::function<void(const std::string& name)> ApplyStyle;
  // The folder picker; empty: the desktop's.
  TFolderPicker PickFolder;
};

// "Ví dụ: π = " and π in the pattern; an invalid pattern is marked as such.
[[nodiscard]] QString NumberFormatPreview(const QString& pattern);

class TSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  TSettingsDialog(const TSettingsHooks& hooks, QWidget* parent = nullptr);

  // Fills the fields from the settings.
  void DataLoad(const TEnvConfig& environment);
  // Writes the fields back; applies the style when it changed.
  void DataSave(TEnvConfig& environment) const;

  [[nodiscard]] TFolderField* SubmitFolder() const { return FSubmit; }
  [[nodiscard]] TFolderField* DecompressFolder() const { return FDecompress; }
  [[nodiscard]] TFolderField* ContestHouse() const { return FHouse; }
  [[nodiscard]] QLineEdit* NumberFormat() const { return FNumberFormat; }
  [[nodiscard]] QLabel* FormatPreview() const { return FPreview; }
  [[nodiscard]] QComboBox* Themes() const { return FThemes; }
  [[nodiscard]] QCheckBox* ToolBar() const { return FToolBar; }
  [[nodiscard]] QPushButton* OkButton() const { return FOk; }
  [[nodiscard]] QPushButton* CancelButton() const { return FCancel; }

 private:
  void UpdatePreview();

  std::function<void(const std::string&)> FApplyStyle;
  TFolderField* FSubmit;
  TFolderField* FDecompress;
  TFolderField* FHouse;
  QLineEdit* FNumberFormat;
  QLabel* FPreview;
  QComboBox* FThemes;
  QCheckBox* FToolBar;
  QPushButton* FOk;
  QPushButton* FCancel;
};

// Runs the dialog modally; when confirmed, writes the settings back and
// saves the configuration file (ConfigFile; empty: the usual one). True
// when confirmed: the caller then applies the online-judging rule, the tool
// bar and a redraw. A file that cannot be written throws Error after the
// settings were changed.
bool EditSettings(TEnvConfig& environment, const TCompilerConfig& compilers, const TSettingsHooks& hooks,
                  QWidget* parent, const std::string& ConfigFile = {});

}  // namespace zelkor
