/*
 * Builds the main window's commands from one table, where each entry gives the command's object
 * name, group, caption, shortcut and icon file. The constructor turns every entry into an action
 * owned by the window and stores it under its command id. Icon paints the icon picture in its
 * group's colour and adds a grey, see-through copy for the disabled state. UpdateEnabled switches
 * commands on and off from what the contest has, and returns whether online judging is possible.
 */
#include "ui/main_commands.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

// Q_INIT_RESOURCE has to be used outside any namespace, hence this helper at file scope.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace zelkor {
namespace {

struct TCommandSpec {
  TCommandId id;
  const char* name;
  const char* category;
  const char* caption;
  // An empty string means no shortcut; the constructor tests its first character.
  const char* shortcut;  // empty: none
  const char* picture;   // file in the icon resources, without ".png"
};

// Icon and the constructor index this table by TCommandId, so entries must stay in the enum's
// order; the static_assert below checks only the count.
constexpr TCommandSpec kCommands[] = {
    {actNewContest, "actNewContest", "ContestGroup", "Tạo kỳ thi mới", "Ctrl+N", "document-new"},
    {actOpenContest, "actOpenContest", "ContestGroup", "Mở kỳ thi cũ", "Ctrl+O", "document-open"},
    {actSaveContest, "actSaveContest", "ContestGroup", "Ghi kỳ thi", "Ctrl+S", "document-save"},
    {actSaveAsContest, "actSaveAsContest", "ContestGroup", "Ghi kỳ thi dưới một tên khác", "Ctrl+Shift+S",
     "document-save-as"},
    {actSettings, "actSettings", "ContestGroup", "Các thiết lập môi trường", "F11", "preferences-system"},
    {actExit, "actExit", "ContestGroup", "Thoát", "Alt+F4", "application-exit"},
    {actReloadExams, "actReloadExams", "ExamGroup", "Nạp danh sách bài thi", "F2", "folder-documents"},
    {actRefreshExams, "actRefreshExams", "ExamGroup", "Cập nhật lại danh sách bài thi", "F4", "view-refresh"},
    {actSelectAllExams, "actSelectAllExams", "ExamGroup", "Chọn tất cả bài thi", "Ctrl+Shift+A", "edit-select-all"},
    {actDeselectAllExams, "actDeselectAllExams", "ExamGroup", "Bỏ chọn tất cả bài thi", "Ctrl+Shift+D",
     "edit-clear-all"},
    {actSelectInverseExams, "actSelectInverseExams", "ExamGroup", "Chọn ↔ Bỏ chọn bài thi", "Ctrl+Shift+I",
     "object-flip-horizontal"},
    {actExamConfig, "actExamConfig", "ExamGroup", "Cấu hình bài thi", "", "document-properties"},
    {actReloadContestants, "actReloadContestants", "ContestantGroup", "Nạp danh sách thí sinh", "F3", "system-users"},
    {actRefreshContestants, "actRefreshContestants", "ContestantGroup", "Cập nhật lại danh sách thí sinh", "F5",
     "emblem-synchronizing"},
    {actSelectAll, "actSelectAll", "ContestantGroup", "Chọn tất cả thí sinh", "Ctrl+A", "checkbox-checked"},
    {actDeselectAll, "actDeselectAll", "ContestantGroup", "Bỏ chọn tất cả thí sinh", "Ctrl+D", "checkbox"},
    {actSelectinverse, "actSelectinverse", "ContestantGroup", "Chọn ↔ Bỏ chọn thí sinh", "Ctrl+I", "checkbox-mixed"},
    {actJudge, "actJudge", "JudgerGroup", "Chấm bài", "F9", "media-playback-start"},
    {actRejudge, "actRejudge", "JudgerGroup", "Chấm lại", "", "media-playlist-repeat"},
    {actOnlineJudge, "actOnlineJudge", "JudgerGroup", "Quét thư mục nộp bài trực tuyến", "Ctrl+F9", "folder-remote"},
    {actDetails, "actDetails", "JudgerGroup", "Chi tiết chấm", "", "dialog-information"},
    {actExportToExcel, "actExportToExcel", "JudgerGroup", "Xuất kết quả ra Excel", "F12", "x-office-spreadsheet"},
    {actCompilerConfig, "actCompilerConfig", "JudgerGroup", "Cấu hình bộ dịch", "F6", "utilities-terminal"},
    {actSecurity, "actSecurity", "JudgerGroup", "Bảo mật", "F7", "security-high"},
    {actDeleteMark, "actDeleteMark", "JudgerGroup", "Xóa điểm", "", "edit-delete"},
    {actHelp, "actHelp", "HelpGroup", "Hướng dẫn sử dụng", "F1", "help-browser"},
    {actAbout, "actAbout", "HelpGroup", "Thông tin về sản phẩm", "", "help-about"},
    {actSnapshot, "actSnapshot", "HelpGroup", "Chụp hình giao diện", "Ctrl+Shift+Q", "camera-photo"},
    {actSnapshotForm, "actSnapshotForm", "HelpGroup", "Chụp hình cửa sổ", "Ctrl+Alt+Q", "applets-screenshooter"},
};
static_assert(std::size(kCommands) == kCommandCount);

// Each group's colour: saturated enough to read on light and dark styles.
QColor GroupColour(const char* category) {
  const QString c = QString::fromLatin1(category);
  if (c == QLatin1String("ContestGroup")) return QColor("#2f74d0");
  if (c == QLatin1String("ExamGroup")) return QColor("#2c9a48");
  if (c == QLatin1String("ContestantGroup")) return QColor("#e0801a");
  if (c == QLatin1String("JudgerGroup")) return QColor("#d0403a");
  // Every category not named above, such as HelpGroup, gets this colour.
  return QColor("#8a5cc8");
}

QPixmap Tinted(const QString& file, const QColor& colour) {
  QImage image(file);
  // Converted so the painter can blend with the image's alpha channel.
  image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  // SourceIn keeps the picture's alpha and replaces its colour, so the shape stays while every
  // pixel takes the group colour.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(image.rect(), colour);
  painter.end();
  return QPixmap::fromImage(image);
}

}  // namespace

QIcon TMainCommands::Icon(TCommandId id) {
  InitIconResources();
  const TCommandSpec& spec = kCommands[id];
  const QString file = QStringLiteral(":/icons/%1.png").arg(QLatin1String(spec.picture));
  const QPixmap normal = Tinted(file, GroupColour(spec.category));
  QIcon icon(normal);
  // The disabled state is mid grey at alpha 110 of 255, faint on both light and dark styles.
  icon.addPixmap(Tinted(file, QColor(128, 128, 128, 110)), QIcon::Disabled);
  return icon;
}

TMainCommands::TMainCommands(QWidget* owner) : QObject(owner) {
  for (const TCommandSpec& spec : kCommands) {
    // Parented to the window and added to it below, so the window owns the action and its shortcut
    // works there.
    auto* action = new QAction(QString::fromUtf8(spec.caption), owner);  // owned by the window
    action->setObjectName(QString::fromLatin1(spec.name));
    action->setProperty("category", QString::fromLatin1(spec.category));
    action->setIcon(Icon(spec.id));
    action->setIconVisibleInMenu(true);
    if (spec.shortcut[0] != '\0') {
      action->setShortcut(QKeySequence(QString::fromLatin1(spec.shortcut)));
      // The screen-shot keys work in every window of the program, the
      // others in the main window.
      const bool snapshot = spec.id == actSnapshot || spec.id == actSnapshotForm;
      // ApplicationShortcut lets the screen-shot keys act in dialogs too; every other shortcut
      // works only while the main window is active.
      action->setShortcutContext(snapshot ? Qt::ApplicationShortcut : Qt::WindowShortcut);
    }
    owner->addAction(action);
    actions_[spec.id] = action;
  }
}

bool TMainCommands::UpdateEnabled(const TCommandFacts& facts) {
  // Judging commands need both the exam folder and the contestant folder; having only one of them
  // leaves them all disabled.
  const bool judge = facts.HasExamDir && facts.HasContestantDir;
  actions_[actRefreshExams]->setEnabled(facts.HasExamDir);
  actions_[actRefreshContestants]->setEnabled(facts.HasContestantDir);
  for (TCommandId id : {actJudge, actRejudge, actDeleteMark, actDetails, actExportToExcel})
    actions_[id]->setEnabled(judge);
  // Online judging also needs the submit folder. Example: exam and contestant folders without a
  // submit folder enable Judge but return false.
  const bool online = judge && facts.HasSubmitDir;
  actions_[actOnlineJudge]->setEnabled(online);
  return online;
}

}  // namespace zelkor
