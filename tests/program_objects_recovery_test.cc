// The program-wide objects undo, at start-up, what a grader that died left
// in the private temporary folder, and keep the message for a window to
// show. A test program of its own: the recovery runs once per process, in
// the temporary folder this program points at before anything starts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "judge/recovery_journal.h"
#include "platform/system_info.h"
#include "startup/program_objects.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;

TEST(ProgramObjectsRecoveryTest, StartUpRemovesADeadGradersWorkspaceAndKeepsTheMessage) {
  testing::TempDir tmp;
  ASSERT_EQ(setenv("TMPDIR", tmp.path().c_str(), 1), 0);
  InitSystemInfo(0, nullptr);
  const std::string workspace = tmp / "house/ZelkorWorkSpace";
  testing::WriteFile(workspace + "/WaitRoom7/BAI.cpp", "int main(){}\n");
  {
    // A grader of an earlier boot of the machine: it has ended.
    TRecoveryJournal journal(PrivateTempDir(), {"00000000-0000-4000-8000-000000000000", 77, 1});
    (void)journal.RecordFolder(workspace);
  }
  TStartupOptions options;
  options.UseConfigurationFile = false;
  std::string message;
  {
    TProgramObjects program(options);
    message = program.RecoveryMessage();
  }
  EXPECT_NE(message.find("xóa 1 thư mục làm việc"), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(workspace));
  TProgramObjects again(options);
  EXPECT_EQ(again.RecoveryMessage(), message) << "the process's one recovery";
}

}  // namespace
}  // namespace zelkor
