/*
 * Builds a fixed-size settings dialog with every widget placed by absolute coordinates, no layout
 * manager. EditSettings drives it in order: DataLoad fills the widgets from a TEnvConfig, exec
 * runs it modally, and only on acceptance DataSave writes the widgets back and the configuration
 * file is saved. The number-format field feeds the preview label through its textChanged signal.
 * The style hook is called from DataSave only when the chosen style name differs, ignoring letter
 * case, from the stored one.
 */
#include "ui/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <numbers>

#include "common/env_config.h"
#include "common/number_format.h"
#include "startup/configuration_file.h"

namespace zelkor {

namespace {

// Without a layout, adjustSize is what sizes the label to its text; otherwise it would keep Qt's
// default size and could clip the text.
QLabel* AddLabel(QWidget* parent, const QString& text, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->move(x, y);
  label->adjustSize();
  return label;
}

// The settings keep these folders with a trailing '/'; a picked folder
// comes without one.
std::string WithTrailingSlash(const QString& folder) {
  std::string text = folder.toStdString();
  // An empty folder stays empty instead of becoming "/", and a folder already ending in '/' is
  // kept as is; "/tmp/x" becomes "/tmp/x/".
  if (!text.empty() && text.back() != '/') text += '/';
  return text;
}

bool SameNoCase(const std::string& a, const std::string& b) {
  // Going through QString makes "default" and "Default" count as equal, so DataSave does not
  // re-apply a style that differs only in letter case.
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

QString NumberFormatPreview(const QString& pattern) {
  // An invalid pattern yields the marker text in place of a formatted number; a valid one shows π
  // formatted by that pattern.
  const TNumberFormat format(pattern.toStdString());
  QString text = QStringLiteral("Ví dụ: π = ");
  if (!format.IsValid()) return text + QStringLiteral("(khuôn dạng không hợp lệ)");
  return text + QString::fromStdString(format.Format(std::numbers::pi));
}

// Every widget is created with this dialog as its Qt parent, so the dialog deletes them. The
// folder fields sit at y 40, 96 and 152, each 20 pixels below its label at 20, 76 and 132.
TSettingsDialog::TSettingsDialog(const TSettingsHooks& hooks, QWidget* parent)
    : QDialog(parent),
      FApplyStyle(hooks.ApplyStyle),
      FSubmit(new TFolderField(this, 32, 40, QStringLiteral("Chọn thư mục nộp bài trực tuyến"), hooks.PickFolder)),
      FDecompress(new TFolderField(this, 32, 96, QStringLiteral("Chọn thư mục giải nén"), hooks.PickFolder)),
      FHouse(new TFolderField(this, 32, 152, QStringLiteral("Chọn thư mục chứa phòng thi"), hooks.PickFolder)),
      FNumberFormat(new QLineEdit(this)),
      FPreview(new QLabel(this)),
      FThemes(new QComboBox(this)),
      FToolBar(new QCheckBox(QStringLiteral("Hiện thanh công cụ"), this)),
      FOk(new QPushButton(QStringLiteral("Ghi nhận"), this)),
      FCancel(new QPushButton(QStringLiteral("Hủy bỏ"), this)) {
  setWindowTitle(QString::fromUtf8(kSettingsCaption));
  setFixedSize(512, 384);
  AddLabel(this, QStringLiteral("Thư mục nộp bài trực tuyến:"), 32, 20);
  AddLabel(this, QStringLiteral("Thư mục chứa kỳ thi giải nén:"), 32, 76);
  AddLabel(this, QStringLiteral("Thư mục chứa \"phòng thi\":"), 32, 132);
  AddLabel(this, QStringLiteral("Khuôn dạng số thập phân: "), 32, 192);
  AddLabel(this, QStringLiteral("Giao diện:"), 32, 252);
  FNumberFormat->setGeometry(32, 212, 201, 24);
  FPreview->setGeometry(241, 212, 263, 24);
  FPreview->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FThemes->setGeometry(32, 272, 257, 24);
  FThemes->setEditable(false);
  for (const std::string& name : hooks.StyleNames) FThemes->addItem(QString::fromStdString(name));
  // At least 1 keeps the value valid when no style names were given; otherwise the list shows
  // every style without scrolling.
  FThemes->setMaxVisibleItems(std::max(1, FThemes->count()));
  FToolBar->setGeometry(332, 272, 168, 17);
  FOk->setGeometry(280, 340, 104, 32);
  FCancel->setGeometry(396, 340, 104, 32);
  // Enter in the dialog confirms. Turning off auto-default stops Cancel from taking over Enter
  // when it has focus.
  FOk->setDefault(true);
  FCancel->setAutoDefault(false);
  connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
  // textChanged fires only on an actual change, so a loaded format equal to the current text would
  // not refresh the preview; DataLoad therefore calls UpdatePreview itself.
  connect(FNumberFormat, &QLineEdit::textChanged, this, &TSettingsDialog::UpdatePreview);
  FOk->setFocus();
}

void TSettingsDialog::UpdatePreview() {
  const TNumberFormat format(FNumberFormat->text().toStdString());
  FPreview->setText(NumberFormatPreview(FNumberFormat->text()));
  // The tooltip carries the pattern's problem text. Clearing the style sheet for a valid pattern
  // removes the red left by an earlier invalid one.
  FPreview->setToolTip(QString::fromStdString(format.Problem()));
  FPreview->setStyleSheet(format.IsValid() ? QString() : QStringLiteral("color: #c00000;"));
}

void TSettingsDialog::DataLoad(const TEnvConfig& environment) {
  FSubmit->SetText(QString::fromStdString(environment.SubmitDir));
  FDecompress->SetText(QString::fromStdString(environment.DecompressDir));
  FHouse->SetText(QString::fromStdString(environment.ContestHouse));
  FNumberFormat->setText(QString::fromStdString(environment.NumberFormat));
  UpdatePreview();
  // MatchFixedString makes the lookup case-insensitive. An unknown name falls back to the first
  // style, or to -1 when the list is empty.
  const int styleIndex = FThemes->findText(QString::fromStdString(environment.StyleName), Qt::MatchFixedString);
  FThemes->setCurrentIndex(styleIndex >= 0 ? styleIndex : (FThemes->count() > 0 ? 0 : -1));
  FToolBar->setChecked(environment.ToolBarVisible);
}

void TSettingsDialog::DataSave(TEnvConfig& environment) const {
  // Unlike the other two folders, the submit folder is stored exactly as typed, with no trailing
  // '/' added.
  environment.SubmitDir = FSubmit->Text().toStdString();
  environment.DecompressDir = WithTrailingSlash(FDecompress->Text());
  environment.ContestHouse = WithTrailingSlash(FHouse->Text());
  environment.NumberFormat = FNumberFormat->text().toStdString();
  // Index -1 occurs only when the style list is empty; kDefaultStyleName is then used.
  const std::string style = FThemes->currentIndex() >= 0 ? FThemes->currentText().toStdString() : kDefaultStyleName;
  // StyleName is updated before the hook runs. An unchanged style does not call the hook, so
  // confirming the dialog does not restyle every window.
  if (!SameNoCase(style, environment.StyleName)) {
    environment.StyleName = style;
    if (FApplyStyle) FApplyStyle(style);
  }
  environment.ToolBarVisible = FToolBar->isChecked();
}

// A rejected dialog returns false and leaves the environment untouched. DataSave must run before
// saving so that the file gets the new values. An empty ConfigFile selects the overload without a
// path.
bool EditSettings(TEnvConfig& environment, const TCompilerConfig& compilers, const TSettingsHooks& hooks,
                  QWidget* parent, const std::string& ConfigFile) {
  TSettingsDialog dialog(hooks, parent);
  dialog.DataLoad(environment);
  if (dialog.exec() != QDialog::Accepted) return false;
  dialog.DataSave(environment);
  if (ConfigFile.empty()) {
    SaveConfiguration(compilers, environment);
  } else {
    SaveConfiguration(compilers, environment, ConfigFile);
  }
  return true;
}

}  // namespace zelkor
