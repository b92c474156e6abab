// The settings dialog driven as a user drives it: folder fields (picker,
// Ctrl+Space, drops, opening the folder), the number format preview, the
// style list and the configuration file written on confirmation only.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <memory>

#include "common/env_config.h"
#include "common/number_format.h"
#include "judge/compiler_config.h"
#include "startup/configuration_file.h"
#include "tests/test_support.h"
#include "tests/ui/desktop_opener.h"
#include "ui/settings_dialog.h"

namespace zelkor {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The dialog is expected to list these names in this order. "Default" comes first, which is what
// an unknown stored style falls back to. The upper-case spellings let the tests set lower-case
// names in FEnv and check that matching ignores case.
const std::vector<std::string> kStyles{"Default",        "CHARCOALDARKSLATE", "GLOSSY", "GLOW",
                                       "GOLDENGRAPHITE", "LAVENDERCLASSICO",  "LUNA",   "SKY",
                                       "TABLETDARK",     "TABLETLIGHT"};

// Qt Test runs init before and cleanup after every test slot, so each test starts with a fresh
// temporary folder, a default environment and empty hook recordings.
class SettingsDialogTest : public QObject {
  Q_OBJECT

 private:
  // Builds hooks that record their calls instead of acting on them. ApplyStyle appends the name to
  // FApplied. PickFolder appends "title|start" to FPickerCalls and returns FPickerAnswer; an empty
  // answer leaves the field unchanged.
  TSettingsHooks Hooks() {
    TSettingsHooks hooks;
    hooks.StyleNames = kStyles;
    hooks.ApplyStyle = [this](const std::string& name) { FApplied << QString::fromStdString(name); };
    hooks.PickFolder = [this](QWidget*, const QString& title, const QString& start) {
      FPickerCalls << title + "|" + start;
      return FPickerAnswer;
    };
    return hooks;
  }
  // Shows a dialog loaded from FEnv directly, without the modal EditSettings loop; FDialog keeps
  // it alive until cleanup. The dialog must be active before key clicks are sent, or they would
  // not reach its fields.
  void OpenDialog() {
    FDialog = std::make_unique<TSettingsDialog>(Hooks());
    FDialog->DataLoad(FEnv);
    FDialog->show();
    QVERIFY(QTest::qWaitForWindowActive(FDialog.get()));
  }
  // Runs EditSettings, letting `edit` act on the dialog before pressing a button.
  bool RunAndPress(bool confirm, std::function<void(TSettingsDialog&)> edit) {
    // The zero-delay timer only fires once EditSettings has entered its modal loop, so the dialog
    // can be found as the active modal widget.
    QTimer::singleShot(0, this, [confirm, edit] {
      auto* dialog = qobject_cast<TSettingsDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      edit(*dialog);
      (confirm ? dialog->OkButton() : dialog->CancelButton())->click();
    });
    // EditSettings returns true after OK and false after Cancel. The tests then read FEnv and
    // FConfigFile to see what was written back.
    return EditSettings(FEnv, FCompilers, Hooks(), nullptr, FConfigFile);
  }

  std::unique_ptr<TempDir> FDir;
  std::string FConfigFile;
  TEnvConfig FEnv;
  TCompilerConfig FCompilers;
  // Names passed to ApplyStyle, in call order; empty when no style was applied.
  QStringList FApplied;
  // One "title|start" entry per PickFolder call, in call order.
  QStringList FPickerCalls;
  // The folder the next PickFolder call returns; empty stands for a picker given up.
  QString FPickerAnswer;
  std::unique_ptr<TSettingsDialog> FDialog;

 private slots:
  // Each test gets its own configuration file path and a submit folder inside the temporary
  // folder, so paths seen by the picker and the folder opener are known in advance.
  void init() {
    FDir = std::make_unique<TempDir>();
    FConfigFile = *FDir / "Zelkor.cfg";
    FEnv.BuildDefault();
    FEnv.SubmitDir = *FDir / "submit";
    FEnv.StyleName = "Default";
    FApplied.clear();
    FPickerCalls.clear();
    FPickerAnswer.clear();
  }
  // The dialog is destroyed before the temporary folder that holds its configuration file.
  void cleanup() {
    FDialog.reset();
    FDir.reset();
  }

  void fieldsShowTheSettings() {
    // Lower-case "luna" must still select the "LUNA" entry, and an unchecked tool bar must show as
    // an unchecked box.
    FEnv.StyleName = "luna";
    FEnv.ToolBarVisible = false;
    OpenDialog();
    QCOMPARE(FDialog->windowTitle(), QStringLiteral("Thiết lập môi trường"));
    QCOMPARE(FDialog->SubmitFolder()->Text().toStdString(), FEnv.SubmitDir);
    QCOMPARE(FDialog->ContestHouse()->Text().toStdString(), FEnv.ContestHouse);
    QCOMPARE(FDialog->Themes()->count(), int(kStyles.size()));
    // With maxVisibleItems equal to the count, the whole style list opens without scrolling.
    QCOMPARE(FDialog->Themes()->maxVisibleItems(), int(kStyles.size()));
    QCOMPARE(FDialog->Themes()->currentText(), QStringLiteral("LUNA"));
    QVERIFY(!FDialog->Themes()->isEditable());
    QVERIFY(!FDialog->ToolBar()->isChecked());
    QCOMPARE(FDialog->ToolBar()->text(), QStringLiteral("Hiện thanh công cụ"));
    // The preview formats π with the default number format set up by BuildDefault.
    QCOMPARE(FDialog->FormatPreview()->text(), QStringLiteral("Ví dụ: π = 3.14"));
    QVERIFY(FDialog->OkButton()->isDefault());
  }

  void previewFollowsEveryKeystroke() {
    OpenDialog();
    QLineEdit* format = FDialog->NumberFormat();
    format->setFocus();
    format->selectAll();
    // Emptying the field gives an empty pattern, and the preview already reports it as invalid.
    QTest::keyClick(format, Qt::Key_Backspace);
    QVERIFY(FDialog->FormatPreview()->text().contains(QStringLiteral("không hợp lệ")));
    // Each entry is the preview after the matching piece is typed. "%" and "%.4" are incomplete
    // patterns and stay invalid, "%.4f" gives four decimals, and " pt" after the directive is
    // copied as literal text.
    const QStringList expected{"Ví dụ: π = (khuôn dạng không hợp lệ)", "Ví dụ: π = (khuôn dạng không hợp lệ)",
                               "Ví dụ: π = 3.1416", "Ví dụ: π = 3.1416 pt"};
    const QStringList typed{"%", ".4", "f", " pt"};
    for (int i = 0; i < typed.size(); ++i) {
      QTest::keyClicks(format, typed[i]);
      QCOMPARE(FDialog->FormatPreview()->text(), expected[i]);
    }
    // Another directive makes the pattern invalid again; the tooltip says why.
    QTest::keyClicks(format, QStringLiteral(" %d"));
    QVERIFY(FDialog->FormatPreview()->text().contains(QStringLiteral("không hợp lệ")));
    QVERIFY(!FDialog->FormatPreview()->toolTip().isEmpty());
  }

  void invalidPatternIsStoredAndFallsBack() {
    // A pattern that does not format is still stored exactly as typed. FormatNumber then falls
    // back to a format that turns 2.5 into "2.50".
    QVERIFY(RunAndPress(true, [](TSettingsDialog& d) { d.NumberFormat()->setText(QStringLiteral("%s%n")); }));
    QCOMPARE(QString::fromStdString(FEnv.NumberFormat), QStringLiteral("%s%n"));
    QCOMPARE(QString::fromStdString(FormatNumber(FEnv.NumberFormat, 2.5)), QStringLiteral("2.50"));
  }

  void folderPickerFromButtonAndCtrlSpace() {
    OpenDialog();
    FPickerAnswer = QString::fromStdString(*FDir / "picked");
    // The button opens the picker with the field's own title, and the picker's answer becomes the
    // field's text.
    FDialog->DecompressFolder()->Button()->click();
    QCOMPARE(FDialog->DecompressFolder()->Text(), FPickerAnswer);
    QCOMPARE(FPickerCalls.value(0).section('|', 0, 0), QStringLiteral("Chọn thư mục giải nén"));
    // Ctrl+Space in the field starts the picker at the field's value.
    const QString before = FDialog->SubmitFolder()->Text();
    FPickerAnswer.clear();
    QTest::keyClick(FDialog->SubmitFolder()->Edit(), Qt::Key_Space, Qt::ControlModifier);
    // The text after "|" is the start folder, which must be the field's text before the key press.
    QCOMPARE(FPickerCalls.value(1), QStringLiteral("Chọn thư mục nộp bài trực tuyến|") + before);
    QCOMPARE(FDialog->SubmitFolder()->Text(), before);  // the picker gave up
  }

  void droppedFolderBecomesTheValue() {
    // The drop carries a file and a folder. The field must accept the drag and take the folder,
    // passing over the file.
    WriteFile(FDir->path() / "a.txt", "x");
    std::filesystem::create_directories(FDir->path() / "house");
    OpenDialog();
    TFolderEdit* edit = FDialog->ContestHouse()->Edit();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(*FDir / "a.txt")),
                  QUrl::fromLocalFile(QString::fromStdString(*FDir / "house"))});
    QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    // Without an accepted drag-enter, Qt never delivers the drop to the widget.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPoint(4, 4), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &drop);
    QCOMPARE(edit->text(), QString::fromStdString(*FDir / "house"));
  }

  void rightClickOpensTheFolder() {
    // opener.Opened collects every folder the dialog asks the desktop to open.
    TDesktopOpener opener;
    OpenDialog();
    // A right click on the button opens the field's folder and must not start the picker.
    QTest::mouseClick(FDialog->SubmitFolder()->Button(), Qt::RightButton);
    QCOMPARE(opener.Opened, QStringList{QString::fromStdString(FEnv.SubmitDir)});
    QVERIFY(FPickerCalls.isEmpty());
  }

  void confirmingWritesBackAndSaves() {
    const std::string house = *FDir / "house";
    // Four changes are made together, and each must come back both in FEnv and in the saved
    // configuration file.
    QVERIFY(RunAndPress(true, [&](TSettingsDialog& d) {
      d.SubmitFolder()->SetText({});
      d.ContestHouse()->SetText(QString::fromStdString(house));
      d.Themes()->setCurrentIndex(d.Themes()->findText(QStringLiteral("SKY")));
      d.ToolBar()->setChecked(false);
    }));
    QCOMPARE(FEnv.SubmitDir, std::string());
    // The contest house is written back with a trailing "/" added to the path that was typed.
    QCOMPARE(FEnv.ContestHouse, house + "/");
    QCOMPARE(FEnv.StyleName, std::string("SKY"));
    // The style changes from "Default" to "SKY", so ApplyStyle runs exactly once, with the new
    // name.
    QCOMPARE(FApplied, QStringList{"SKY"});
    TEnvConfig stored;
    TCompilerConfig compilers;
    // Fresh objects read from disk show that the values were saved, not only copied into FEnv.
    ReadConfigurationFile(compilers, stored, FConfigFile);
    QCOMPARE(stored.StyleName, std::string("SKY"));
    QCOMPARE(stored.ContestHouse, house + "/");
    QVERIFY(!stored.ToolBarVisible);
    QVERIFY(stored.SubmitDir.empty());
  }

  void unknownStyleStoresTheFirstOne() {
    // The combo box cannot select a name missing from the list. Confirming therefore stores and
    // applies the first entry, "Default".
    FEnv.StyleName = "Vanished";
    QVERIFY(RunAndPress(true, [](TSettingsDialog&) {}));
    QCOMPARE(FEnv.StyleName, std::string("Default"));
    QCOMPARE(FApplied, QStringList{"Default"});
  }

  void sameStyleInOtherCaseIsNotReapplied() {
    // "glossy" is "GLOSSY" in another case: the stored spelling is kept and no style is applied.
    FEnv.StyleName = "glossy";
    QVERIFY(RunAndPress(true, [](TSettingsDialog&) {}));
    QCOMPARE(FEnv.StyleName, std::string("glossy"));
    QVERIFY(FApplied.isEmpty());
  }

  void cancellingLeavesTheFileByteForByte() {
    // The file is written first, so any write made during Cancel would show up as a byte
    // difference.
    SaveConfiguration(FCompilers, FEnv, FConfigFile);
    const std::string before = ReadFile(FConfigFile);
    const std::string submit = FEnv.SubmitDir;
    QVERIFY(!RunAndPress(false, [](TSettingsDialog& d) {
      d.SubmitFolder()->SetText(QStringLiteral("/elsewhere"));
      d.NumberFormat()->setText(QStringLiteral("%.5f"));
      // Index 3 is "GLOW", a different style from the current "Default".
      d.Themes()->setCurrentIndex(3);
    }));
    QVERIFY(ReadFile(FConfigFile) == before);
    QCOMPARE(FEnv.SubmitDir, submit);
    // The cancelled "%.5f" must not replace the default number format set by BuildDefault.
    QCOMPARE(FEnv.NumberFormat, std::string(kDefaultNumberFormat));
    QVERIFY(FApplied.isEmpty());
  }
};

}  // namespace zelkor

// QTEST_MAIN creates the QApplication the widgets need and runs each private slot as a test.
QTEST_MAIN(zelkor::SettingsDialogTest)
#include "settings_dialog_test.moc"
