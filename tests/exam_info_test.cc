/*
 * Tests how a task set is built from a folder tree and kept in step with its settings. SetDir
 * scans a tasks folder: each subfolder becomes a task (TExamInfo), each of its subfolders a test
 * (TTestInfo), and plain files are skipped. A task then reads an optional compressed settings
 * file, which applies only when its root Name matches the folder name without regard to ASCII
 * case. Tests with negative values inherit the task's mark and limits. The ExamFolder fixture
 * builds folders in a scoped temporary directory, and FakeEvaluators swaps the global evaluator
 * catalog for the length of one scope.
 */
#include "common/exam_info.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/compressed_xml.h"
#include "common/evaluator_catalog.h"
#include "common/exam_set.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A fixed list of installed evaluators, registered for one test.
class FakeEvaluators : public IEvaluatorCatalog {
 public:
  // Registers this object as the installed catalog and keeps the one it replaced, so the
  // destructor can put it back; instances must therefore end in reverse order of creation, which
  // scoped locals guarantee.
  explicit FakeEvaluators(std::vector<std::string> names) : names_(std::move(names)) {
    previous_ = SetInstalledEvaluators(this);
  }
  ~FakeEvaluators() override { SetInstalledEvaluators(previous_); }
  // An empty list gives an empty name, so the evaluator tests can check the case where nothing is
  // installed.
  std::string FirstEvaluatorName() const override { return names_.empty() ? "" : names_.front(); }
  // A name counts as installed when CompareNames returns 0; the evaluator cases rely on this
  // accepting "beta" for an installed "Beta".
  bool HasEvaluator(std::string_view name) const override {
    for (const std::string& n : names_)
      if (CompareNames(n, name) == 0) return true;
    return false;
  }

 private:
  std::vector<std::string> names_;
  // The catalog that was active before construction; it may be the one left by an outer
  // FakeEvaluators.
  const IEvaluatorCatalog* previous_;
};

// A task folder in a scoped temporary folder.
class ExamFolder : public ::testing::Test {
 protected:
  // Has no trailing slash; the set's Dir() appends one, while a task's Dir() does not.
  std::string Tasks() const { return tmp_ / "tasks"; }
  // create_directories also makes the task folder, so AddTest alone yields both a task and a test.
  void AddTest(const std::string& exam, const std::string& test) {
    fs::create_directories(fs::path(Tasks()) / exam / test);
  }
  void AddExam(const std::string& exam) { fs::create_directories(fs::path(Tasks()) / exam); }
  // Writes a compressed settings file from XML text.
  void WriteSettings(const std::string& exam, const std::string& xml,
                     const std::string& file_name = "Settings.cfg") {
    // Parses the XML text and saves it through TCompressedXML, so the file is in the same
    // compressed form the code under test reads; a non-default file_name exercises the letter-case
    // lookup of the settings file.
    TCompressedXML doc;
    doc.LoadXML(xml);
    std::ostringstream bytes;
    doc.SaveToStream(bytes);
    WriteFile(fs::path(Tasks()) / exam / file_name, bytes.str());
  }
  // The decompressed document of a settings file.
  std::string SettingsText(const std::string& file) {
    TCompressedXML doc;
    doc.LoadFromFile(file);
    std::ostringstream text;
    doc.SaveXML(text);
    return text.str();
  }

  // Removed when the fixture ends, so each test starts from an empty folder and a fresh set_.
  TempDir tmp_;
  TExamSet set_;
};

// Names are joined in document order, each followed by a space (a root with Name and Mark gives
// "Name Mark "), so the expectations check attribute order as well as presence.
std::string AttributeNames(pugi::xml_node node) {
  std::string names;
  for (pugi::xml_attribute a : node.attributes()) names += std::string(a.name()) + " ";
  return names;
}

// Collects names in the set's iteration order, which the tests compare with an expected sorted
// list.
std::vector<std::string> Names(const TExamSet& set) {
  std::vector<std::string> names;
  for (const TExamInfo& exam : set) names.push_back(exam.Name());
  return names;
}

std::vector<std::string> Names(const TExamInfo& exam) {
  std::vector<std::string> names;
  for (const TTestInfo& test : exam) names.push_back(test.Name());
  return names;
}

// Only directories become tasks and tests; the stray files at both levels, and the input file
// inside a test, must not show up.
TEST_F(ExamFolder, DiscoversTasksAndTestsFromSubFolders) {
  AddTest("C", "T2");
  AddTest("C", "T1");
  AddExam("A");
  AddExam("b");
  WriteFile(fs::path(Tasks()) / "x.txt", "ignored");
  WriteFile(fs::path(Tasks()) / "C" / "notes.txt", "ignored");
  WriteFile(fs::path(Tasks()) / "C" / "T1" / "C.INP", "1");

  set_.SetDir(Tasks());
  EXPECT_EQ(set_.Dir(), Tasks() + "/");
  // The order A, b, C shows sorting ignores case; a plain byte order would put b last.
  EXPECT_EQ(Names(set_), (std::vector<std::string>{"A", "b", "C"}));
  const TExamInfo* c = set_.Obj("c");  // found without regard to ASCII case
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Names(*c), (std::vector<std::string>{"T1", "T2"}));
  EXPECT_EQ(c->Dir(), Tasks() + "/C");
  EXPECT_EQ(c->Obj("T2")->Dir(), Tasks() + "/C/T2");
  // A task folder with no subfolders is still a task, with zero tests.
  EXPECT_EQ(set_.Obj("A")->Count(), 0);
}

// Without a settings file, the input and output names come from the folder name, and every test
// stores -1 so that its actual values come from the task.
TEST_F(ExamFolder, TaskWithoutSettingsHasTheDefaults) {
  AddTest("BAI1", "Test01");
  AddTest("bai2", "Test01");
  set_.SetDir(Tasks());
  const TExamInfo& bai1 = *set_.Obj("BAI1");
  EXPECT_EQ(bai1.InputFile, "BAI1.INP");
  EXPECT_EQ(bai1.OutputFile, "BAI1.OUT");
  EXPECT_EQ(set_.Obj("bai2")->InputFile, "bai2.INP");  // suffix in capitals whatever the name
  EXPECT_EQ(set_.Obj("bai2")->OutputFile, "bai2.OUT");
  EXPECT_EQ(bai1.Mark, 1);
  EXPECT_EQ(bai1.TimeLimit, 1);
  EXPECT_EQ(bai1.MemoryLimit, 1024);
  EXPECT_FALSE(bai1.UseStdIn);
  EXPECT_FALSE(bai1.UseStdOut);
  EXPECT_TRUE(bai1.Enabled);
  EXPECT_EQ(bai1.EvaluatorName, "");
  const TTestInfo& test = *bai1.Obj("Test01");
  EXPECT_EQ(test.Mark, -1);
  EXPECT_EQ(test.TimeLimit, -1);
  EXPECT_EQ(test.MemoryLimit, -1);
  EXPECT_EQ(test.GetActualMark(), 1);
  EXPECT_EQ(test.GetActualTimeLimit(), 1);
  EXPECT_EQ(test.GetActualMemoryLimit(), 1024);
}

// A negative own value means inherit from the task; zero and positive values, however small, are
// used as they are.
TEST_F(ExamFolder, NegativeValuesInheritZeroDoesNot) {
  AddTest("BAI1", "T");
  set_.SetDir(Tasks());
  TExamInfo& exam = *set_.Obj("BAI1");
  exam.Mark = 3;
  exam.TimeLimit = 2;
  exam.MemoryLimit = 256;
  TTestInfo& test = *exam.Obj("T");
  struct Case {
    double own;
    double mark, time, memory;
  } cases[] = {
      {0, 0, 0, 0}, {-1, 3, 2, 256}, {-0.5, 3, 2, 256}, {2.5, 2.5, 2.5, 2.5}, {0.001, 0.001, 0.001, 0.001},
  };
  for (const Case& c : cases) {
    // Traced: own -0.5 gives mark 3, time 2 and memory 256 from the task; own 0 gives 0 for all
    // three.
    test.Mark = test.TimeLimit = test.MemoryLimit = c.own;
    EXPECT_EQ(test.GetActualMark(), c.mark) << c.own;
    EXPECT_EQ(test.GetActualTimeLimit(), c.time) << c.own;
    EXPECT_EQ(test.GetActualMemoryLimit(), c.memory) << c.own;
  }
  test.Mark = 0;
  exam.ObjF("U").Mark = -1;
  // The total of 3 is T's own 0 plus the 3 that U inherits through its -1.
  EXPECT_EQ(exam.TotalMark(), 3);
  // A test outside any task (the placeholder of ObjX) falls back to the
  // defaults of a new task.
  const TTestInfo& ghost = exam.ObjX("missing");
  EXPECT_EQ(ghost.GetActualMark(), 1);
  EXPECT_EQ(ghost.GetActualMemoryLimit(), 1024);
  EXPECT_EQ(ghost.Dir(), "");
}

// The Name attribute is filled in per case, so one document checks which stored names match the
// folder BAI1.
TEST_F(ExamFolder, SettingsApplyWhenTheNameMatchesWithoutRegardToCase) {
  const char* settings =
      "<ExamInformation Name='%s' InputFile='in.txt|extra.txt' UseStdIn='TRUE' OutputFile='out.txt'"
      " UseStdOut='1' EvaluatorName='Exact' Mark='0.5' TimeLimit='2' MemoryLimit='64'>"
      "<TestCase Name='test01' Mark='0' TimeLimit='-1' MemoryLimit='1E-5'/>"
      "<TestCase Name='Gone' Mark='9'/>"
      "</ExamInformation>";
  struct Case {
    const char* stored_name;
    bool applied;
  } cases[] = {{"BAI1", true}, {"bai1", true}, {"bai2", false}, {"BÀI1", false}, {"", false}};
  for (const Case& c : cases) {
    // Each case starts from a clean tree, so settings written in the previous case cannot leak
    // into this one.
    fs::remove_all(Tasks());
    AddTest("BAI1", "Test01");
    AddTest("BAI1", "Test02");
    char xml[1024];
    // The 1024-byte buffer holds the template and the longest name in the case list.
    std::snprintf(xml, sizeof xml, settings, c.stored_name);
    WriteSettings("BAI1", xml);
    set_.SetDir(Tasks());
    const TExamInfo& exam = *set_.Obj("BAI1");
    if (!c.applied) {
      EXPECT_EQ(exam.InputFile, "BAI1.INP") << c.stored_name;
      EXPECT_EQ(exam.Mark, 1) << c.stored_name;
      EXPECT_EQ(exam.Obj("Test01")->Mark, -1) << c.stored_name;
      continue;
    }
    EXPECT_EQ(exam.InputFile, "in.txt|extra.txt");
    EXPECT_TRUE(exam.UseStdIn);
    EXPECT_EQ(exam.OutputFile, "out.txt");
    EXPECT_TRUE(exam.UseStdOut);
    EXPECT_EQ(exam.EvaluatorName, "Exact");  // no evaluators installed: kept as read
    EXPECT_EQ(exam.Mark, 0.5);
    EXPECT_EQ(exam.TimeLimit, 2);
    EXPECT_EQ(exam.MemoryLimit, 64);
    const TTestInfo& t1 = *exam.Obj("Test01");
    // The test's own Mark of 0 is kept; its -1 TimeLimit inherits the task's 2, and '1E-5' is read
    // as a number.
    EXPECT_EQ(t1.GetActualMark(), 0);
    EXPECT_EQ(t1.GetActualTimeLimit(), 2);
    EXPECT_EQ(t1.GetActualMemoryLimit(), 1e-5);
    // A test folder without an element inherits; an element without a
    // folder adds nothing.
    EXPECT_EQ(exam.Obj("Test02")->GetActualMark(), 0.5);
    // The element for Gone has no folder behind it, so the task keeps exactly its two test
    // folders.
    EXPECT_EQ(exam.Count(), 2);
  }
}

// The lower-case settings.CFG is found as the settings file, and FileSave writes back to that same
// name.
TEST_F(ExamFolder, SettingsFileIsFoundInAnyLetterCase) {
  AddTest("BAI1", "T");
  WriteSettings("BAI1", "<ExamInformation Name='BAI1' Mark='7'/>", "settings.CFG");
  set_.SetDir(Tasks());
  TExamInfo& exam = *set_.Obj("BAI1");
  EXPECT_EQ(exam.Mark, 7);
  // Saving writes the same file back, not a second one.
  exam.Mark = 8;
  exam.FileSave();
  EXPECT_FALSE(fs::exists(fs::path(Tasks()) / "BAI1" / "Settings.cfg"));
  set_.SetDir(Tasks());
  EXPECT_EQ(set_.Obj("BAI1")->Mark, 8);
}

// The stored Name still says BAI1, so after the rename it no longer matches BAI9 and the task
// falls back to its defaults.
TEST_F(ExamFolder, RenamedTaskFolderFallsBackToItsDefaults) {
  AddTest("BAI1", "T");
  set_.SetDir(Tasks());
  set_.Obj("BAI1")->Mark = 5;
  set_.Obj("BAI1")->InputFile = "x.in";
  set_.Obj("BAI1")->FileSave();
  fs::rename(fs::path(Tasks()) / "BAI1", fs::path(Tasks()) / "BAI9");
  set_.SetDir(Tasks());
  const TExamInfo& exam = *set_.Obj("BAI9");
  EXPECT_EQ(exam.Mark, 1);
  EXPECT_EQ(exam.InputFile, "BAI9.INP");
}

// Values that do not convert ('abc', the comma in '0,5', the empty string) leave the number as it
// was, as does an absent attribute; the test's absent TimeLimit stays -1.
TEST_F(ExamFolder, AbsentAttributesKeepAndUnconvertibleNumbersKeepTheirValues) {
  AddTest("BAI1", "T");
  WriteSettings("BAI1",
                "<ExamInformation Name='BAI1' Mark='abc' TimeLimit='0,5' MemoryLimit=''>"
                "<TestCase Name='T' Mark='2'/></ExamInformation>");
  set_.SetDir(Tasks());
  const TExamInfo& exam = *set_.Obj("BAI1");
  EXPECT_EQ(exam.InputFile, "BAI1.INP");
  EXPECT_EQ(exam.Mark, 1);
  EXPECT_EQ(exam.TimeLimit, 1);
  EXPECT_EQ(exam.MemoryLimit, 1024);
  EXPECT_EQ(exam.Obj("T")->Mark, 2);
  EXPECT_EQ(exam.Obj("T")->TimeLimit, -1);
}

// Unlike numbers, an empty text attribute replaces the value; OutputFile, which is absent, keeps
// its default.
TEST_F(ExamFolder, EmptyTextAttributeIsReadAsEmpty) {
  AddTest("BAI1", "T");
  WriteSettings("BAI1", "<ExamInformation Name='BAI1' InputFile='' EvaluatorName=''/>");
  set_.SetDir(Tasks());
  EXPECT_EQ(set_.Obj("BAI1")->InputFile, "");
  EXPECT_EQ(set_.Obj("BAI1")->OutputFile, "BAI1.OUT");
}

// OnBeforeLoad and OnLoaded fire as a pair even when the load throws, and after the throw the set
// holds no BAI1.
TEST_F(ExamFolder, BadSettingsFileRaisesAndTheLoadStaysBracketed) {
  AddTest("A", "T");
  AddTest("BAI1", "T");
  std::vector<std::string> events;
  set_.OnBeforeLoad = [&](TExamSet&) { events.push_back("before"); };
  set_.OnLoaded = [&](TExamSet&) { events.push_back("loaded"); };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"not compressed", "<ExamInformation Name='BAI1'/>"},
      {"empty", ""},
  };
  // Plain XML text and an empty file both fail decompression, for SetDir and Refresh alike.
  for (const Case& c : cases) {
    WriteFile(fs::path(Tasks()) / "BAI1" / "Settings.cfg", c.bytes);
    events.clear();
    EXPECT_THROW(set_.SetDir(Tasks()), TDecompressionError) << c.what;
    EXPECT_EQ(events, (std::vector<std::string>{"before", "loaded"})) << c.what;
    EXPECT_EQ(set_.Obj("BAI1"), nullptr);
    events.clear();
    EXPECT_THROW(set_.Refresh(), TDecompressionError) << c.what;
    EXPECT_EQ(events, (std::vector<std::string>{"before", "loaded"})) << c.what;
  }
  // Well compressed, but the text is cut short.
  const std::string cut = "<ExamInformation Name='BAI1'><TestCase Name='T'";
  // compressBound gives the largest possible output size; compress lowers size to the actual
  // length, and resize trims the buffer to it.
  uLongf size = compressBound(cut.size());
  std::string packed(size, '\0');
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size,
                     reinterpret_cast<const Bytef*>(cut.data()), cut.size()),
            Z_OK);
  packed.resize(size);
  WriteFile(fs::path(Tasks()) / "BAI1" / "Settings.cfg", packed);
  // Decompression succeeds here, so the failure comes from parsing the cut-off text instead.
  EXPECT_THROW(set_.SetDir(Tasks()), TXMLParseError);
}

// One boolean that does not convert makes XMLLoad throw, and the InputFile and Mark read alongside
// it are not applied either.
TEST_F(ExamFolder, UnconvertibleBooleanRaisesAndChangesNothing) {
  AddTest("BAI1", "T");
  set_.SetDir(Tasks());
  TExamInfo& exam = *set_.Obj("BAI1");
  TCompressedXML doc;
  doc.LoadXML("<ExamInformation Name='BAI1' InputFile='new.inp' UseStdIn='maybe' Mark='4'/>");
  EXPECT_THROW(exam.XMLLoad(doc.FindRoot("ExamInformation")), Error);
  EXPECT_EQ(exam.InputFile, "BAI1.INP");
  EXPECT_EQ(exam.Mark, 1);
}

// A settings file whose root is not ExamInformation is skipped without an error, and a set
// document whose root is not the set's own root is skipped the same way.
TEST_F(ExamFolder, DocumentWithoutTheRootElementChangesNothing) {
  AddTest("BAI1", "T");
  WriteSettings("BAI1", "<Tasks><Exam Name='BAI1' Mark='5'/></Tasks>");
  set_.SetDir(Tasks());
  EXPECT_EQ(set_.Obj("BAI1")->Mark, 1);
  TCompressedXML doc;
  doc.LoadXML("<ExamInformation><Exam Name='BAI1' Mark='5'/></ExamInformation>");
  doc.SaveToFile(tmp_ / "tasks.config");
  set_.FileLoad(tmp_ / "tasks.config");
  EXPECT_EQ(set_.Obj("BAI1")->Mark, 1);
}

// A missing folder, an empty path and a path to a regular file all give an empty set with an empty
// Dir.
TEST_F(ExamFolder, MissingOrEmptyFolderGivesAnEmptySet) {
  int before = 0, loaded = 0;
  set_.OnBeforeLoad = [&](TExamSet&) { ++before; };
  set_.OnLoaded = [&](TExamSet& s) {
    ++loaded;
    EXPECT_EQ(before, loaded);
    EXPECT_EQ(&s, &set_);
  };
  AddTest("BAI1", "T");
  set_.SetDir(Tasks());
  ASSERT_EQ(set_.Count(), 1);
  WriteFile(tmp_ / "file", "x");
  for (const std::string& dir : {tmp_ / "none", std::string(), tmp_ / "file"}) {
    set_.SetDir(dir);
    EXPECT_EQ(set_.Count(), 0) << dir;
    EXPECT_EQ(set_.Dir(), "") << dir;
    set_.Refresh();
    EXPECT_EQ(set_.Count(), 0) << dir;
  }
  // Seven loads: the first SetDir, then a SetDir and a Refresh for each of the three paths;
  // OnLoaded also checks that each load fires before and loaded in pairs.
  EXPECT_EQ(before, 7);
  EXPECT_EQ(loaded, 7);
}

// A stored evaluator that is not installed, or an empty one, is replaced by the first installed
// name; with none installed the stored name is kept as read.
TEST_F(ExamFolder, EvaluatorNameFallsBackToTheFirstInstalledOne) {
  AddTest("BAI1", "T");
  struct Case {
    std::vector<std::string> installed;
    const char* stored;
    const char* loaded;
  } cases[] = {
      {{"Alpha", "Beta"}, "Gamma", "Alpha"},
      {{"Alpha", "Beta"}, "Beta", "Beta"},
      {{"Alpha", "Beta"}, "beta", "beta"},  // installed, by the name comparison
      {{"Alpha", "Beta"}, "", "Alpha"},
      {{}, "Gamma", "Gamma"},
  };
  for (const Case& c : cases) {
    FakeEvaluators evaluators(c.installed);
    WriteSettings("BAI1", std::string("<ExamInformation Name='BAI1' EvaluatorName='") + c.stored + "'/>");
    set_.SetDir(Tasks());
    EXPECT_EQ(set_.Obj("BAI1")->EvaluatorName, c.loaded) << c.stored;
  }
  {
    FakeEvaluators evaluators({"Alpha", "Beta"});
    // A task created while evaluators are installed takes the first installed name; once the
    // catalog is restored it starts with an empty name.
    EXPECT_EQ(TExamInfo().EvaluatorName, "Alpha");
  }
  EXPECT_EQ(TExamInfo().EvaluatorName, "");
}

// Refresh keeps Enabled, Mark, TimeLimit and MemoryLimit of tasks that still exist, drops tasks
// whose folders are gone, and adds new ones.
TEST_F(ExamFolder, RefreshKeepsInMemoryValuesAndRereadsTheRest) {
  AddTest("BAI1", "T1");
  AddTest("BAI2", "T1");
  AddTest("BAI3", "T1");
  WriteSettings("BAI1", "<ExamInformation Name='BAI1' InputFile='a.in' Mark='2'/>");
  set_.SetDir(Tasks());
  TExamInfo& bai1 = *set_.Obj("BAI1");
  bai1.Enabled = false;
  bai1.Mark = 10;
  bai1.TimeLimit = 3;
  bai1.MemoryLimit = 128;
  bai1.InputFile = "changed.in";
  bai1.UseStdOut = true;
  bai1.Tag = 5;
  bai1.Obj("T1")->Mark = 4;

  fs::remove_all(fs::path(Tasks()) / "BAI2");
  AddTest("BAI0", "T1");
  AddTest("BAI1", "T2");
  WriteSettings("BAI1", "<ExamInformation Name='BAI1' InputFile='b.in' Mark='6' EvaluatorName='E'/>");
  // The other fields come from defaults plus the file, so InputFile and EvaluatorName are reread,
  // UseStdOut (absent from the file) is false again, Tag is 0, and T1's mark goes back to -1.
  set_.Refresh();

  EXPECT_EQ(Names(set_), (std::vector<std::string>{"BAI0", "BAI1", "BAI3"}));
  const TExamInfo& after = *set_.Obj("BAI1");
  EXPECT_FALSE(after.Enabled);
  EXPECT_EQ(after.Mark, 10);
  EXPECT_EQ(after.TimeLimit, 3);
  EXPECT_EQ(after.MemoryLimit, 128);
  EXPECT_EQ(after.InputFile, "b.in");
  EXPECT_EQ(after.EvaluatorName, "E");
  EXPECT_FALSE(after.UseStdOut);
  EXPECT_EQ(after.Tag, 0);
  EXPECT_EQ(Names(after), (std::vector<std::string>{"T1", "T2"}));
  EXPECT_EQ(after.Obj("T1")->Mark, -1);
  // The reread test must point to the task object now held by the set.
  EXPECT_EQ(after.Obj("T1")->Owner(), &after);
  EXPECT_TRUE(set_.Obj("BAI0")->Enabled);

  // A full reload enables every task again.
  set_.Obj("BAI3")->Enabled = false;
  // A full SetDir, unlike Refresh, rebuilds every task and so clears each Enabled flag set to
  // false.
  set_.SetDir(Tasks());
  for (const TExamInfo& exam : set_) EXPECT_TRUE(exam.Enabled) << exam.Name();
}

// Saving writes the attributes in a fixed order, booleans as "true" or "false", and one TestCase
// per test folder even when all its values are -1.
TEST_F(ExamFolder, SettingsFileRoundTripKeepsEveryStoredField) {
  AddTest("BAI1", "T1");
  AddTest("BAI1", "T2");
  AddTest("BAI1", "T3");
  set_.SetDir(Tasks());
  TExamInfo& exam = *set_.Obj("BAI1");
  exam.InputFile = "a.inp|b.inp";
  exam.OutputFile = "c.out";
  exam.UseStdIn = true;
  exam.UseStdOut = false;
  exam.EvaluatorName = "Trình chấm";
  exam.Mark = 0.25;
  exam.TimeLimit = 1.5;
  exam.MemoryLimit = 0.5;
  exam.Enabled = false;
  exam.Tag = 9;
  exam.Obj("T1")->Mark = 0;
  exam.Obj("T2")->TimeLimit = 1e-5;
  exam.Obj("T2")->MemoryLimit = 1.0 / 3;
  exam.FileSave();

  const std::string file = Tasks() + "/BAI1/Settings.cfg";
  TCompressedXML doc;
  doc.LoadFromFile(file);
  pugi::xml_node root = doc.FindRoot("ExamInformation");
  ASSERT_TRUE(root);
  EXPECT_EQ(AttributeNames(root),
            "Name InputFile UseStdIn OutputFile UseStdOut EvaluatorName Mark TimeLimit MemoryLimit ");
  EXPECT_STREQ(root.attribute("UseStdIn").value(), "true");
  EXPECT_STREQ(root.attribute("UseStdOut").value(), "false");
  EXPECT_STREQ(root.attribute("MemoryLimit").value(), "0.5");
  EXPECT_STREQ(root.attribute("Mark").value(), "0.25");
  int tests = 0;
  for (pugi::xml_node t : root.children()) {
    EXPECT_STREQ(t.name(), "TestCase");
    EXPECT_EQ(AttributeNames(t), "Name Mark TimeLimit MemoryLimit ");
    ++tests;
  }
  EXPECT_EQ(tests, 3);
  pugi::xml_node t2 = root.find_child_by_attribute("TestCase", "Name", "T2");
  EXPECT_STREQ(t2.attribute("Mark").value(), "-1");
  EXPECT_STREQ(t2.attribute("TimeLimit").value(), "1E-5");
  // Numbers are written with 15 significant digits in upper-case exponent form, so 1e-5 becomes
  // "1E-5" and 1/3 is cut to fifteen threes.
  EXPECT_STREQ(t2.attribute("MemoryLimit").value(), "0.333333333333333");

  TExamSet reloaded;
  reloaded.SetDir(Tasks());
  const TExamInfo& back = *reloaded.Obj("BAI1");
  EXPECT_EQ(back.InputFile, exam.InputFile);
  EXPECT_EQ(back.OutputFile, exam.OutputFile);
  EXPECT_EQ(back.UseStdIn, exam.UseStdIn);
  EXPECT_EQ(back.UseStdOut, exam.UseStdOut);
  EXPECT_EQ(back.EvaluatorName, exam.EvaluatorName);
  EXPECT_EQ(back.Mark, exam.Mark);
  EXPECT_EQ(back.TimeLimit, exam.TimeLimit);
  EXPECT_EQ(back.MemoryLimit, exam.MemoryLimit);
  // Enabled and Tag are not written, so a fresh set reads them back as true and 0.
  EXPECT_TRUE(back.Enabled);  // not stored
  EXPECT_EQ(back.Tag, 0);     // not stored
  EXPECT_EQ(back.Obj("T1")->Mark, 0);
  EXPECT_EQ(back.Obj("T1")->TimeLimit, -1);
  EXPECT_EQ(back.Obj("T2")->Mark, -1);
  EXPECT_EQ(back.Obj("T2")->TimeLimit, 1e-5);
  EXPECT_EQ(back.Obj("T2")->MemoryLimit, 0.333333333333333);  // 15 significant digits
  EXPECT_EQ(back.Obj("T3")->MemoryLimit, -1);
}

// The file name picks the format: the .XML file is plain text starting with an XML declaration,
// while the .config file is compressed and its first byte is checked against a fixed value.
TEST_F(ExamFolder, TaskSetDocumentRoundTripsThroughFilesAndStreams) {
  AddTest("A", "T1");
  AddTest("B", "T1");
  AddTest("B", "T2");
  set_.SetDir(Tasks());
  set_.Obj("A")->Mark = 2;
  set_.Obj("A")->UseStdIn = true;
  set_.Obj("B")->TimeLimit = 0.5;
  set_.Obj("B")->Obj("T2")->Mark = 7;
  set_.Obj("B")->OutputFile = "b.ans";

  std::stringstream stream;
  set_.StreamSave(stream);
  set_.FileSave(tmp_ / "tasks.config");
  set_.FileSave(tmp_ / "tasks.XML");
  EXPECT_EQ(ReadFile(tmp_ / "tasks.XML").rfind("<?xml", 0), 0u);
  EXPECT_EQ(static_cast<unsigned char>(ReadFile(tmp_ / "tasks.config")[0]), 0x78);

  // Another contest with the task folder, where B is gone and C is new:
  // only existing tasks take stored settings, none is created.
  fs::remove_all(fs::path(Tasks()) / "B");
  AddTest("C", "T1");
  auto check = [](const TExamSet& s, const char* how) {
    EXPECT_EQ(Names(s), (std::vector<std::string>{"A", "C"})) << how;
    EXPECT_EQ(s.Obj("A")->Mark, 2) << how;
    EXPECT_TRUE(s.Obj("A")->UseStdIn) << how;
    EXPECT_EQ(s.Obj("C")->Mark, 1) << how;
  };
  {
    TExamSet other;
    other.SetDir(Tasks());
    other.StreamLoad(stream);
    check(other, "stream");
  }
  for (const char* name : {"tasks.config", "tasks.XML"}) {
    TExamSet other;
    other.SetDir(Tasks());
    other.FileLoad(tmp_ / name);
    check(other, name);
  }
  // With B back, its settings come back too.
  AddTest("B", "T2");
  TExamSet other;
  other.SetDir(Tasks());
  // Once B's folder exists again, the same stored entry applies to it and to its test T2.
  other.FileLoad(tmp_ / "tasks.config");
  EXPECT_EQ(other.Obj("B")->TimeLimit, 0.5);
  EXPECT_EQ(other.Obj("B")->OutputFile, "b.ans");
  EXPECT_EQ(other.Obj("B")->Obj("T2")->Mark, 7);
}

TEST_F(ExamFolder, TaskSetElementHoldsOneExamPerTaskInNameOrder) {
  AddExam("b");
  AddExam("A");
  AddTest("C", "T1");
  set_.SetDir(Tasks());
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("Tasks");
  root.append_child("Stale");
  // XMLSave clears the element's existing children, so Stale is gone, and writes one Exam per task
  // in the set's name order.
  set_.XMLSave(root);
  std::vector<std::string> names;
  for (pugi::xml_node exam : root.children()) {
    EXPECT_STREQ(exam.name(), "Exam");
    names.push_back(exam.attribute("Name").value());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "C"}));
  EXPECT_EQ(AttributeNames(root.last_child()),
            "Name InputFile UseStdIn OutputFile UseStdOut EvaluatorName Mark TimeLimit MemoryLimit ");
  // Each Exam carries the same attributes as a settings root, plus TestCase children for the
  // task's tests.
  EXPECT_TRUE(root.last_child().child("TestCase"));
}

TEST_F(ExamFolder, ColumnHeaderShowsWhetherTheTaskIsJudged) {
  TExamInfo exam;
  exam.SetName("BAI1");
  // The header is a mark followed by a space and the task name; the mark differs by Enabled.
  EXPECT_EQ(exam.ColumnHeader(), "\xE2\x9C\x93 BAI1");
  exam.Enabled = false;
  EXPECT_EQ(exam.ColumnHeader(), "\xE2\x97\xAF BAI1");
}

// A task that belongs to no set has an empty Dir, so Load does not scan a folder named after the
// task; it finds no tests and takes the defaults its name gives.
TEST_F(ExamFolder, TaskOutsideASetHasNoFolder) {
  TExamInfo exam;
  exam.SetName("usr");
  EXPECT_EQ(exam.Dir(), "");
  exam.Load();  // must not read /usr
  EXPECT_EQ(exam.Count(), 0);
  EXPECT_EQ(exam.InputFile, "usr.INP");
}

}  // namespace
}  // namespace zelkor
