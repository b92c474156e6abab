// The window program. Start-up, in this order: the system facts, the
// single-instance guard (a later start hands its parameters to the running
// instance and ends without a window), the fonts, the program-wide objects
// with the configuration, the main window; then the event loop. Shut-down
// runs in the reverse order as the objects go out of scope.
#include <QApplication>

#include <cstdio>
#include <exception>

#include "startup/program_objects.h"
#include "platform/error.h"
#include "platform/system_info.h"
#include "ui/app_fonts.h"
#include "ui/instance_params.h"
#include "ui/main_window.h"
#include "ui/single_instance.h"
#include "ui/visual_styles.h"

namespace {

int RunWindowProgram(int argc, char** argv) {
  using namespace zelkor;
  InitSystemInfo(argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zelkor"));
  QApplication::setApplicationDisplayName(QString::fromUtf8(kAppTitle));

  TSingleInstance instance(PrivateTempDir());
  if (!UnderDebugger() && !instance.Start()) {
    instance.HandOver(HandOverParams(ParamList(), CurDir()));
    return 0;
  }

  TAppFonts fonts(AppPath());
  ApplyVisualStyle(kDefaultStyleName);
  TProgramObjects objects;
  TMainForm form(objects, ParamList());
  QObject::connect(&instance, &TSingleInstance::HandOverArrived, &form,
                   [&form, &instance] { form.ReceiveInstanceParams(instance.ParamsFile()); });
  form.showMaximized();
  form.AlignToolBtns();
  form.ProcessCommandLine();
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return RunWindowProgram(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelkor: %s\n", e.what());
    return 1;
  }
}
