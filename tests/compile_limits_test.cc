// The limits of a compilation: memory of the whole compiler process tree,
// the compiler's output, and no device file as a source. Each attack runs
// once with the limit switched off (it succeeds) and once with it on (the
// compilation fails with a line that names the limit).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "judge/compiler_config.h"
#include "judge/compiler_engine.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

using testing::TempDir;
using testing::WriteFile;

constexpr uint64_t kMiB = 1 << 20;

class CompileLimitsTest : public ::testing::Test {
 protected:
  TempDir dir_;
  TCompilerConfig config_;
  std::string Dir() const { return dir_.path().string() + "/"; }

  // A "compiler" for .x sources: a shell command run in the source folder.
  void ShellCompiler(const std::string& script) {
    WriteFile(dir_ / "BAI.x", "");
    config_.Clear();
    config_.Add(std::make_unique<TCompilerNode>(".x", "\"/bin/sh\" -c \"" + script + "\"|@WorkDir=%PATH%"));
  }
};

struct LimitCase {
  const char* name;
  const char* script;
  uint64_t memory_limit;  // bytes, when the limit is on
  uint64_t log_limit;     // bytes, when the limit is on
  const char* line;       // what the log says when the limit is hit
};

class CompileLimitTest : public CompileLimitsTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(CompileLimitTest, AttackSucceedsWithoutTheLimitAndFailsWithIt) {
  const LimitCase& c = GetParam();
  ShellCompiler(c.script);
  for (bool limited : {false, true}) {
    SCOPED_TRACE(limited ? "limited" : "unlimited");
    TCompilerEngine engine(config_);
    engine.SetMemoryLimit(limited ? c.memory_limit : 0);
    engine.SetLogLimit(limited ? c.log_limit : 0);
    const auto result = engine.Compile(Dir(), "BAI");
    const std::string log = engine.LogText();
    if (!limited) {
      EXPECT_EQ(result, TCompilerEngine::crOK) << log.substr(0, 2000);
      continue;
    }
    EXPECT_EQ(result, TCompilerEngine::crError);
    EXPECT_EQ(engine.Log().back(), "Dịch lỗi!");
    EXPECT_EQ(engine.Log()[engine.Log().size() - 2], c.line);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Attacks, CompileLimitTest,
    ::testing::Values(
        // Three processes of 60 MiB each: every one is below the limit, the
        // tree is above it.
        LimitCase{"MemoryOfTheWholeTree",
                  "for i in 1 2 3; do python3 -c 'b = bytearray(60 << 20); import time; time.sleep(3)' & done; "
                  "wait",
                  128 * kMiB, 0, "Trình dịch dùng quá 128 MB bộ nhớ và đã bị dừng."},
        LimitCase{"OutputOfTheCompiler", "yes an-error-line | head -c 40000000", 0, 16 * kMiB,
                  "Trình dịch ghi ra quá 16 MB thông báo và đã bị dừng."},
        LimitCase{"OutputIntoTheErrorStream", "yes an-error-line | head -c 40000000 >&2", 0, 16 * kMiB,
                  "Trình dịch ghi ra quá 16 MB thông báo và đã bị dừng."}),
    [](const auto& info) { return std::string(info.param.name); });

// A source that includes a device file would feed the compiler for ever;
// the device cannot be opened, and the compiler says so at once.
class DeviceSourceTest : public CompileLimitsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DeviceSourceTest, DeviceFileIsNoSource) {
  const std::string device = GetParam();
  WriteFile(dir_ / "BAI.cpp", "#include <" + device + ">\nint main() {}\n");
  TCompilerEngine engine(config_);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(engine.Compile(Dir(), "BAI"), TCompilerEngine::crError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  const std::string log = engine.LogText();
  EXPECT_NE(log.find(device + ": Permission denied"), std::string::npos) << log.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(Devices, DeviceSourceTest,
                         ::testing::Values("/dev/zero", "/dev/urandom", "/dev/random"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& ch : name)
                             if (ch == '/') ch = '_';
                           return name;
                         });

// The default rules of every language still compile under the limits.
TEST_F(CompileLimitsTest, OrdinarySourcesStillCompile) {
  const struct {
    const char* file;
    const char* text;
  } sources[] = {
      {"A.cpp", "#include <bits/stdc++.h>\nint main() { std::vector<int> v(10); std::cout << v.size(); }\n"},
      {"B.c", "#include <stdio.h>\nint main(void) { return puts(\"c\") < 0; }\n"},
      {"C.pas", "begin writeln('pascal'); end.\n"},
      {"D.java", "public class D { public static void main(String[] a) { System.out.println(1); } }\n"},
  };
  for (const auto& s : sources) {
    WriteFile(dir_ / s.file, s.text);
    const std::string name = std::string(s.file).substr(0, 1);
    TCompilerEngine engine(config_);
    EXPECT_EQ(engine.Compile(Dir(), name), TCompilerEngine::crOK) << s.file << "\n" << engine.LogText();
  }
}

}  // namespace
}  // namespace zelkor
