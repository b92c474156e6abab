/*
 * Checks the environment settings and the configuration file that stores them. TEnvConfig is
 * checked on its own: its defaults, BuildDefault, which attributes XMLSave writes and in what
 * order, and how XMLLoad treats absent, odd, unconvertible or foreign values. The ConfigFile
 * fixture then runs the start-up cycle: SaveConfiguration writes a compressed document and a
 * signature file beside it, and LoadConfiguration reads both into fresh objects. The signature and
 * the start parameters decide whether the saved values are taken up or the defaults are kept and
 * the file is deleted. XDG_DATA_HOME and XDG_CONFIG_HOME are pointed at temporary folders, so the
 * default paths can be predicted.
 */
#include "common/env_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

#include "common/compressed_xml.h"
#include "judge/compiler_config.h"
#include "platform/error.h"
#include "platform/system_info.h"
#include "startup/configuration_file.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

// Each name is followed by a space and appears in document order, so one string comparison checks
// both which attributes were written and their order, for example "Identifier SubmitDir ".
std::string AttributeNames(pugi::xml_node node) {
  std::string names;
  for (pugi::xml_attribute a : node.attributes()) names += std::string(a.name()) + " ";
  return names;
}

// The user's data folder points into a scoped temporary folder.
class EnvConfig : public ::testing::Test {
 protected:
  // The previous value is kept so TearDown can put it back. setenv changes the environment of the
  // whole test process, so a value left behind would move the default folders of later tests.
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    had_old_ = old != nullptr;
    if (had_old_) old_ = old;
    // The last argument 1 overwrites any existing value. Defaults computed after this point lie
    // under the temporary folder.
    setenv("XDG_DATA_HOME", tmp_.path().c_str(), 1);
  }
  // The variable is unset rather than set to empty when it did not exist before, so the
  // environment returns exactly to its earlier state.
  void TearDown() override {
    if (had_old_) setenv("XDG_DATA_HOME", old_.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
  }
  // The returned node belongs to doc_. It stays valid only until the next Element call reloads
  // doc_.
  pugi::xml_node Element(const std::string& xml) {
    doc_.LoadXML(xml);
    return doc_.FindRoot("Environment");
  }

  TempDir tmp_;
  TCompressedXML doc_;
  bool had_old_ = false;
  std::string old_;
};

TEST_F(EnvConfig, StartsWithTheDefaults) {
  TEnvConfig env;
  // Both folders default to "zelkor/" under XDG_DATA_HOME, with a trailing slash, as set up in
  // SetUp.
  const std::string data = tmp_.path().string() + "/zelkor/";
  EXPECT_FALSE(env.AdminToken);
  EXPECT_FALSE(env.AdminToken2);
  EXPECT_EQ(env.SubmitDir, "");
  EXPECT_EQ(env.DecompressDir, data);
  EXPECT_EQ(env.ContestHouse, data);
  EXPECT_FALSE(env.ActiveSecurity);
  EXPECT_EQ(env.AdminUserName, "");
  EXPECT_EQ(env.AdminPassword, "");
  // The domain is not a fixed string. It must match what CurrentUserDomain reports, and that must
  // be non-empty.
  EXPECT_EQ(env.AdminDomain, CurrentUserDomain());
  EXPECT_FALSE(env.AdminDomain.empty());
  EXPECT_EQ(env.LastExamDir, "");
  EXPECT_EQ(env.LastContestantDir, "");
  EXPECT_EQ(env.StyleName, "Default");
  EXPECT_EQ(env.NumberFormat, "%.2n");
  // These three flags make up the default set of report options. The test at 316 checks the same
  // set as the number 7.
  EXPECT_EQ(env.ReportOptions, roCorrect | roWrong | roPartial);
  EXPECT_TRUE(env.ToolBarVisible);
  EXPECT_EQ(env.ExamEditAction, eeaAsk);
  EXPECT_EQ(env.CompileMemoryLimit, 2048);
}

// Every field changed below is put back to its default value, except AdminToken2, which keeps its
// value.
TEST_F(EnvConfig, BuildDefaultResetsEverythingButTheImpersonationCopy) {
  TEnvConfig env;
  env.AdminToken = TSecurityAccount{"judge", 1001, 1001};
  env.AdminToken2 = TSecurityAccount{"judge", 1001, 1001};
  env.SubmitDir = "/srv/submit/";
  env.ActiveSecurity = true;
  env.AdminPassword = "secret";
  env.StyleName = "Dark";
  env.NumberFormat = "%.1f";
  env.ReportOptions = roWrong;
  env.ToolBarVisible = false;
  env.ExamEditAction = eeaKeep;
  env.CompileMemoryLimit = 512;
  env.BuildDefault();
  // BuildDefault clears AdminToken but leaves AdminToken2 set. Both were given the same account
  // above, so only the call explains the difference.
  EXPECT_FALSE(env.AdminToken);
  EXPECT_TRUE(env.AdminToken2);
  EXPECT_EQ(env.SubmitDir, "");
  EXPECT_FALSE(env.ActiveSecurity);
  EXPECT_EQ(env.AdminPassword, "");
  EXPECT_EQ(env.StyleName, "Default");
  EXPECT_EQ(env.NumberFormat, "%.2n");
  EXPECT_EQ(env.ReportOptions, 7u);
  EXPECT_TRUE(env.ToolBarVisible);
  EXPECT_EQ(env.ExamEditAction, eeaAsk);
  EXPECT_EQ(env.CompileMemoryLimit, 2048);
}

// The fixed attributes are written in every case. StyleName is written only when it differs from
// "Default", ignoring letter case. NumberFormat is written only when it differs from "%.2n", with
// letter case counted. Both go between ExamEditAction and ToolBarVisible. AdminPassword and
// ReportOptions never appear in the expected list.
TEST_F(EnvConfig, WritesTheAttributesInOrderAndOnlyWhenTheyApply) {
  struct Case {
    const char* style;
    const char* format;
    const char* names;
  } cases[] = {
      {"Default", "%.2n", ""},
      {"default", "%.2n", ""},  // letter case ignored for the style
      {"Dark", "%.2n", "StyleName "},
      {"Default", "%.2N", "NumberFormat "},  // but counted for the format
      {"Dark", "%.3f", "StyleName NumberFormat "},
  };
  for (const Case& c : cases) {
    TEnvConfig env;
    env.StyleName = c.style;
    env.NumberFormat = c.format;
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("Environment");
    // Each case saves into a fresh document, so attributes from an earlier case cannot show up in
    // this one.
    env.XMLSave(node);
    EXPECT_EQ(AttributeNames(node),
              std::string("Identifier SubmitDir DecompressDir ActiveSecurity ContestHouse AdminUserName "
                          "AdminDomain LastExamDir LastContestantDir ExamEditAction ") +
                  c.names + "ToolBarVisible CompileMemoryLimit ")
        << c.style << " " << c.format;
  }
}

// The password is checked twice: the attribute must be absent from the node, and its text must
// appear nowhere in the saved document.
TEST_F(EnvConfig, PasswordNeverReachesTheFile) {
  TEnvConfig env;
  env.AdminUserName = "judge";
  env.AdminPassword = "s3cr3t-Pa55";
  pugi::xml_document doc;
  pugi::xml_node node = doc.append_child("Environment");
  env.XMLSave(node);
  // A pugi attribute that does not exist converts to false, so this checks that the attribute is
  // absent.
  EXPECT_FALSE(node.attribute("AdminPassword"));
  std::ostringstream text;
  doc.save(text);
  EXPECT_EQ(text.str().find("s3cr3t"), std::string::npos);

  // A stored password of an older file is not taken up.
  TEnvConfig loaded;
  // An older file may still hold AdminPassword. XMLLoad takes up AdminUserName from the same
  // element but leaves the password empty.
  loaded.XMLLoad(Element("<Environment Identifier='ZELKOREnvironment' AdminPassword='old' AdminUserName='u'/>"));
  EXPECT_EQ(loaded.AdminUserName, "u");
  EXPECT_EQ(loaded.AdminPassword, "");
}

// Every stored field is given a value different from its default, so a field that is dropped on
// save or load cannot pass by matching the default.
TEST_F(EnvConfig, RoundTripKeepsEveryStoredValue) {
  TEnvConfig env;
  env.SubmitDir = "/srv/nộp bài/";
  env.DecompressDir = "/var/tmp/unpack/";
  env.ContestHouse = "/var/tmp/house/";
  env.ActiveSecurity = true;
  env.AdminUserName = "judge";
  env.AdminDomain = "lab";
  env.LastExamDir = "/home/t/tasks";
  env.LastContestantDir = "/home/t/contestants";
  env.StyleName = "Fusion";
  env.NumberFormat = "%.1f điểm";
  env.ToolBarVisible = false;
  env.ExamEditAction = eeaClean;
  env.CompileMemoryLimit = 768;
  // ReportOptions is not written by XMLSave, so after the round trip it comes back as the default
  // 7 rather than roPartial.
  env.ReportOptions = roPartial;  // memory only

  // The round trip goes through TCompressedXML's stream form, so compression and decompression are
  // exercised as well as the attribute mapping.
  std::stringstream stream;
  {
    TCompressedXML out;
    env.XMLSave(out.AddRoot("Environment"));
    out.SaveToStream(stream);
  }
  TCompressedXML in;
  in.LoadFromStream(stream);
  TEnvConfig back;
  back.XMLLoad(in.FindRoot("Environment"));
  EXPECT_EQ(back.SubmitDir, env.SubmitDir);
  EXPECT_EQ(back.DecompressDir, env.DecompressDir);
  EXPECT_EQ(back.ContestHouse, env.ContestHouse);
  EXPECT_EQ(back.ActiveSecurity, env.ActiveSecurity);
  EXPECT_EQ(back.AdminUserName, env.AdminUserName);
  EXPECT_EQ(back.AdminDomain, env.AdminDomain);
  EXPECT_EQ(back.LastExamDir, env.LastExamDir);
  EXPECT_EQ(back.LastContestantDir, env.LastContestantDir);
  EXPECT_EQ(back.StyleName, env.StyleName);
  EXPECT_EQ(back.NumberFormat, env.NumberFormat);
  EXPECT_EQ(back.ToolBarVisible, env.ToolBarVisible);
  EXPECT_EQ(back.ExamEditAction, env.ExamEditAction);
  // 768 is compared as a literal, so both the number conversion and the attribute name are
  // checked.
  EXPECT_EQ(back.CompileMemoryLimit, 768);
  EXPECT_EQ(back.ReportOptions, 7u);
}

// Fields missing from the element fall into three groups. SubmitDir, ActiveSecurity and
// ExamEditAction keep their current values. LastExamDir becomes empty. StyleName and NumberFormat
// fall back to their defaults.
TEST_F(EnvConfig, ReadsWithTheDefaults) {
  TEnvConfig env;
  env.SubmitDir = "/current/submit/";
  env.LastExamDir = "/current/tasks";
  env.StyleName = "Dark";
  env.NumberFormat = "%.3f";
  env.ActiveSecurity = true;
  env.ExamEditAction = eeaKeep;
  // The identifier is written in lower case here and is still accepted, so it is compared without
  // regard to letter case.
  env.XMLLoad(Element("<Environment Identifier='zelkorenvironment' DecompressDir='/d/'/>"));
  EXPECT_EQ(env.SubmitDir, "/current/submit/");  // absent: the current value
  EXPECT_EQ(env.DecompressDir, "/d/");
  EXPECT_TRUE(env.ActiveSecurity);
  EXPECT_EQ(env.ExamEditAction, eeaKeep);
  EXPECT_EQ(env.LastExamDir, "");          // absent: empty
  EXPECT_EQ(env.StyleName, "Default");     // absent: the default
  EXPECT_EQ(env.NumberFormat, "%.2n");
}

// Values are stored as they are read. An ExamEditAction of 7 becomes the enum value 7, and a style
// or folder that does not exist is kept. Both "0" and "FALSE" read as false.
TEST_F(EnvConfig, TakesValuesWithoutValidation) {
  TEnvConfig env;
  env.XMLLoad(Element("<Environment Identifier='ZELKOREnvironment' ExamEditAction='7' StyleName='Nope'"
                      " NumberFormat='%s' ContestHouse='/no/such/folder/' ActiveSecurity='0' ToolBarVisible='FALSE'/>"));
  EXPECT_EQ(static_cast<int>(env.ExamEditAction), 7);
  EXPECT_EQ(env.StyleName, "Nope");
  EXPECT_EQ(env.NumberFormat, "%s");
  EXPECT_EQ(env.ContestHouse, "/no/such/folder/");
  EXPECT_FALSE(env.ActiveSecurity);
  EXPECT_FALSE(env.ToolBarVisible);
}

// A wrong identifier, a missing one and an empty one are all treated the same: the whole element
// is ignored and SubmitDir stays at its default "".
TEST_F(EnvConfig, IgnoresAnElementOfAnotherIdentifier) {
  for (const char* xml : {"<Environment Identifier='ZELKORCompiler' SubmitDir='/x/'/>",
                          "<Environment SubmitDir='/x/'/>", "<Environment Identifier='' SubmitDir='/x/'/>"}) {
    TEnvConfig env;
    env.XMLLoad(Element(xml));
    EXPECT_EQ(env.SubmitDir, "") << xml;
  }
}

// Each element has a valid SubmitDir before the bad value. SubmitDir still being "" afterwards
// shows that nothing is assigned unless every value converts, and that the Error is raised first.
TEST_F(EnvConfig, UnconvertibleValueRaisesAndChangesNothing) {
  for (const char* xml : {"<Environment Identifier='ZELKOREnvironment' SubmitDir='/x/' ActiveSecurity='yes'/>",
                          "<Environment Identifier='ZELKOREnvironment' SubmitDir='/x/' ExamEditAction='ask'/>",
                          "<Environment Identifier='ZELKOREnvironment' SubmitDir='/x/' CompileMemoryLimit='2G'/>"}) {
    TEnvConfig env;
    EXPECT_THROW(env.XMLLoad(Element(xml)), Error) << xml;
    EXPECT_EQ(env.SubmitDir, "") << xml;
  }
}

TEST(HelpFileURL, PointsAtTheDocumentationBesideTheProgram) {
  struct Case {
    const char* program;
    const char* url;
  } cases[] = {
      {"/opt/Grader/", "file:///opt/Grader/~Documentation/zelkor.html"},
      {"C:\\Grader\\", "file:///C:/Grader/~Documentation/zelkor.html"},
      {"/home/cô giáo/zelkor/", "file:///home/c%C3%B4%20gi%C3%A1o/zelkor/~Documentation/zelkor.html"},
      {"/a#b?c%/", "file:///a%23b%3Fc%25/~Documentation/zelkor.html"},
  };
  for (const Case& c : cases) EXPECT_EQ(HelpFileURLFor(c.program), c.url) << c.program;
  // HelpFileURL applies the same rule to the program's own folder from AppPath.
  EXPECT_EQ(HelpFileURL(), HelpFileURLFor(AppPath()));
  EXPECT_EQ(HelpFileURL().rfind("file:///", 0), 0u);
}

// --- The configuration file ----------------------------------------------

// A configuration folder of its own, with a changed configuration ready to
// be saved: one compiler rule fewer than the defaults and a few settings.
class ConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Dropping one rule makes the saved count default_rules_ - 1. That count is how
    // LoadedTheSavedValues tells the saved compiler rules from the defaults.
    compilers_.Delete(0);
    env_.SubmitDir = "/srv/submit/";
    env_.StyleName = "Dark";
    env_.NumberFormat = "%.1f";
    env_.ExamEditAction = eeaKeep;
    env_.AdminUserName = "judge";
    // The password is set only so the saves can show that it never reaches the file.
    env_.AdminPassword = "hunter2-secret";
  }
  std::string File() const { return tmp_ / "Zelkor.cfg"; }
  // The signature file is named from the configuration path. ConfigFileName's test shows it is
  // "signature" in the same folder.
  std::string Signature() const { return SignatureFileName(File()); }
  // Loads into fresh objects, as at start-up.
  void Load(const std::vector<std::string>& params = {}) { LoadConfiguration(loaded_compilers_, loaded_env_, File(), params); }
  // The saved values differ from the defaults in every field checked here and in the rule count.
  // After a load, at most one of these two predicates can hold, and the table test expects exactly
  // one.
  bool LoadedTheSavedValues() const {
    return loaded_env_.SubmitDir == "/srv/submit/" && loaded_env_.StyleName == "Dark" &&
           loaded_env_.NumberFormat == "%.1f" && loaded_env_.ExamEditAction == eeaKeep &&
           loaded_compilers_.Count() == default_rules_ - 1;
  }
  bool LoadedTheDefaults() const {
    return loaded_env_.SubmitDir.empty() && loaded_env_.StyleName == "Default" &&
           loaded_env_.NumberFormat == "%.2n" && loaded_env_.ExamEditAction == eeaAsk &&
           loaded_compilers_.Count() == default_rules_;
  }
  // Writes a configuration document from XML text, with this build's
  // signature.
  void WriteConfig(const std::string& xml) {
    TCompressedXML doc;
    doc.LoadXML(xml);
    doc.SaveToFile(File());
    // The signature is written as one line with a line end, just as SaveConfiguration writes it
    // (checked at 526), so this file counts as this build's.
    WriteFile(Signature(), BuildSignature() + "\n");
  }

  TempDir tmp_;
  TCompilerConfig compilers_;
  TEnvConfig env_;
  // The count of a freshly built TCompilerConfig, taken before any rule is deleted.
  const int default_rules_ = TCompilerConfig().Count();
  TCompilerConfig loaded_compilers_;
  TEnvConfig loaded_env_;
};

// The saved file must be compressed, must carry this build's signature next to it, and must hold
// exactly two sections in a fixed order, each with its identifier.
TEST_F(ConfigFile, SavesACompressedDocumentWithTwoSectionsAndTheSignature) {
  SaveConfiguration(compilers_, env_, File());
  const std::string bytes = ReadFile(File());
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x78);
  EXPECT_EQ(ReadFile(Signature()), BuildSignature() + "\n");

  TCompressedXML doc;
  doc.LoadFromFile(File());
  pugi::xml_node root = doc.FindRoot("ZelkorConfiguration");
  ASSERT_TRUE(root);
  std::vector<std::string> children;
  for (pugi::xml_node child : root.children()) children.push_back(child.name());
  // The order is part of the format: compiler rules come first, then the environment.
  EXPECT_EQ(children, (std::vector<std::string>{"CompilerConfigurations", "Environment"}));
  EXPECT_STREQ(root.child("CompilerConfigurations").attribute("Identifier").value(), "ZELKORCompiler");
  EXPECT_STREQ(root.child("Environment").attribute("Identifier").value(), "ZELKOREnvironment");
  std::ostringstream text;
  doc.SaveXML(text);
  // The search runs on the decompressed XML text, since a search of the compressed bytes could
  // miss the password.
  EXPECT_EQ(text.str().find("hunter2"), std::string::npos) << "the password reached the file";
}

TEST_F(ConfigFile, SameBuildReadsItBack) {
  SaveConfiguration(compilers_, env_, File());
  Load();
  EXPECT_TRUE(LoadedTheSavedValues());
  EXPECT_EQ(loaded_env_.AdminUserName, "judge");
  // Loading leaves AdminPassword empty even though a password was set before the save.
  EXPECT_EQ(loaded_env_.AdminPassword, "");
  EXPECT_TRUE(fs::exists(File()));
}

// The rest of the start-up table: what a start finds, what it loads, and
// what it leaves of the file and the signature.
TEST_F(ConfigFile, StartDecidesByParametersAndSignature) {
  // The signature column means: "" for this build's signature, "UPPER" for this build's signature
  // in capitals, other text stored as it is, nullptr for no signature file. Without /CLEAN, a
  // foreign or missing signature loads the defaults, deletes the file and rewrites the signature
  // for this build. /CLEAN, in any letter case and at any position among the parameters, forces
  // the defaults and deletes the file but leaves the signature as it found it. "/CLEANER" is not
  // taken as /CLEAN.
  struct Case {
    const char* what;
    const char* signature;  // nullptr: no signature file
    std::vector<std::string> params;
    bool loads;
    const char* signature_after;  // nullptr: still none; "" = this build
  } cases[] = {
      {"same build", "", {}, true, ""},
      {"same build, other letter case", "UPPER", {}, true, "UPPER"},
      {"another build", "Zelkor build 0000", {}, false, ""},
      {"no signature", nullptr, {}, false, ""},
      {"/CLEAN", "", {"/CLEAN"}, false, ""},
      {"/clean with another build", "Zelkor build 0000", {"/LOAD", "x.contest", "/clean"}, false, "Zelkor build 0000"},
      {"/Clean without signature", nullptr, {"/Clean"}, false, nullptr},
      {"a parameter that only starts like /CLEAN", "", {"/CLEANER"}, true, ""},
  };
  // Each case starts from a fresh save, because an earlier case may have deleted the file.
  for (const Case& c : cases) {
    SaveConfiguration(compilers_, env_, File());
    // Both nullptr and "" become this build's signature here. nullptr is told apart again at 578,
    // where the file is removed instead of written.
    std::string signature = c.signature == nullptr ? "" : c.signature;
    if (signature.empty()) signature = BuildSignature();
    // Turning the build's signature into capitals shows that the comparison ignores letter case.
    if (signature == "UPPER") {
      signature = BuildSignature();
      for (char& ch : signature) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    if (c.signature == nullptr) fs::remove(Signature());
    else WriteFile(Signature(), signature + "\n");

    // A leftover value that is in neither the saved set nor the defaults. LoadedTheDefaults can
    // only hold if the load really reset the environment.
    loaded_env_.SubmitDir = "/left/over/";
    Load(c.params);
    EXPECT_EQ(LoadedTheSavedValues(), c.loads) << c.what;
    EXPECT_EQ(LoadedTheDefaults(), !c.loads) << c.what;
    // Whether the file still exists must match whether it was loaded: a file that is not read is
    // deleted.
    EXPECT_EQ(fs::exists(File()), c.loads) << c.what << ": a file that is not read is deleted";
    if (c.signature_after == nullptr) {
      EXPECT_FALSE(fs::exists(Signature())) << c.what;
    } else {
      // "" expects this build's signature to have been written. "UPPER" expects the capitalised
      // text to be left as it was, not rewritten.
      std::string expected = *c.signature_after == '\0' ? BuildSignature() : c.signature_after;
      if (expected == "UPPER") expected = signature;
      EXPECT_EQ(ReadFile(Signature()), expected + "\n") << c.what;
    }
  }
}

// After a build change, the first start uses the defaults. Its save at exit writes both the file
// and the new signature, so the following start accepts that file.
TEST_F(ConfigFile, NewBuildStartsFromDefaultsThenKeepsWhatItSaves) {
  SaveConfiguration(compilers_, env_, File());
  // Any text other than this build's signature counts as another build.
  WriteFile(Signature(), "Zelkor build of last week\n");
  Load();
  EXPECT_TRUE(LoadedTheDefaults());
  // At exit the new build writes the file and its signature; the next
  // start reads it.
  loaded_env_.LastExamDir = "/tasks";
  // This save writes the current build's signature next to the file, which is why the fresh load
  // below reads it back.
  SaveConfiguration(loaded_compilers_, loaded_env_, File());
  TCompilerConfig compilers;
  TEnvConfig env;
  LoadConfiguration(compilers, env, File(), {});
  EXPECT_EQ(env.LastExamDir, "/tasks");
}

// With no configuration file, the load keeps the defaults and writes no signature.
TEST_F(ConfigFile, StartWithoutAFileLeavesTheSignatureAlone) {
  Load();
  EXPECT_TRUE(LoadedTheDefaults());
  EXPECT_FALSE(fs::exists(Signature()));
  EXPECT_FALSE(fs::exists(File()));
}

// Every case comes with this build's signature, so only the content can be at fault. Unreadable
// content leaves the defaults and keeps the file, which the next save overwrites.
TEST_F(ConfigFile, UnreadableContentLeavesTheDefaults) {
  struct Case {
    const char* what;
    std::string xml;  // empty: raw garbage instead of a document
  } cases[] = {
      {"not compressed", ""},
      {"foreign root", "<Other><Environment Identifier='ZELKOREnvironment' SubmitDir='/x/'/></Other>"},
      {"environment raises after the compiler rules were read",
       "<ZelkorConfiguration><CompilerConfigurations Identifier='ZELKORCompiler'><Item ext='.c' cmd='cc'/>"
       "</CompilerConfigurations><Environment Identifier='ZELKOREnvironment' SubmitDir='/x/' ToolBarVisible='maybe'/>"
       "</ZelkorConfiguration>"},
      {"foreign identifiers",
       "<ZelkorConfiguration><CompilerConfigurations Identifier='X'><Item ext='.c' cmd='cc'/>"
       "</CompilerConfigurations><Environment Identifier='Y' SubmitDir='/x/'/></ZelkorConfiguration>"},
  };
  for (const Case& c : cases) {
    if (c.xml.empty()) {
      // Plain XML text where compressed data is expected. The signature is valid, so the load
      // fails on the content alone.
      WriteFile(File(), "<ZelkorConfiguration/>");
      WriteFile(Signature(), BuildSignature() + "\n");
    } else {
      WriteConfig(c.xml);
    }
    loaded_env_.SubmitDir = "/left/over/";
    // The rules are cleared first, so a count equal to default_rules_ after the load shows the
    // load put the defaults back. This matters in the case where the compiler section was read
    // before the environment raised.
    loaded_compilers_.Clear();
    Load();
    // Compiler rules read before the environment section raised are discarded too: the rule count
    // must be the default, not 1.
    EXPECT_TRUE(LoadedTheDefaults()) << c.what;
    EXPECT_TRUE(fs::exists(File())) << c.what << ": overwritten at the next save, not deleted";
  }
}

// Each section missing from the file is skipped and its object keeps the default. The second
// file's identifier is in lower case and is still accepted.
TEST_F(ConfigFile, MissingSectionsAreSkipped) {
  WriteConfig("<ZelkorConfiguration><Environment Identifier='ZELKOREnvironment' SubmitDir='/x/'/></ZelkorConfiguration>");
  Load();
  EXPECT_EQ(loaded_env_.SubmitDir, "/x/");
  EXPECT_EQ(loaded_compilers_.Count(), default_rules_);
  WriteConfig("<ZelkorConfiguration><CompilerConfigurations Identifier='zelkorcompiler'><Item ext='.c' cmd='cc'/>"
              "</CompilerConfigurations></ZelkorConfiguration>");
  Load();
  // The first load in this test set SubmitDir to "/x/". Getting "" back from a file without an
  // Environment section shows that each load starts from the defaults.
  EXPECT_EQ(loaded_env_.SubmitDir, "");
  ASSERT_EQ(loaded_compilers_.Count(), 1);
  EXPECT_EQ(loaded_compilers_.Items(0).ext, ".c");
}

TEST_F(ConfigFile, FailedSaveRaises) {
  // SaveConfiguration raises an Error when the target folder does not exist.
  EXPECT_THROW(SaveConfiguration(compilers_, env_, tmp_ / "missing/folder/Zelkor.cfg"), Error);
  // A signature that cannot be written would make the next start discard
  // the file: the save says so instead of passing for a success.
  fs::create_directory(Signature());
  WriteFile(tmp_ / "signature/keep", "x");  // a folder that rename cannot replace
  EXPECT_THROW(SaveConfiguration(compilers_, env_, File()), Error);
  // CheckSignature returns false for a folder at the signature path rather than raising.
  EXPECT_FALSE(CheckSignature(Signature()));  // the check itself never raises
}

TEST_F(ConfigFile, CheckSignatureWritesTheBuildWhenItDiffers) {
  struct Case {
    const char* stored;  // nullptr: no file
    bool result;
  } cases[] = {{nullptr, false}, {"Zelkor build 1234", false}, {"", false}};
  // Each case is checked twice. The first check returns false when the file is missing, foreign or
  // empty, and writes this build's signature. The second check then finds that signature and
  // returns true.
  for (const Case& c : cases) {
    fs::remove(Signature());
    if (c.stored != nullptr) WriteFile(Signature(), c.stored);
    EXPECT_EQ(CheckSignature(Signature()), c.result) << (c.stored ? c.stored : "(none)");
    EXPECT_TRUE(CheckSignature(Signature())) << "written by the first check";
  }
  // A stored signature with no line end is still accepted.
  WriteFile(Signature(), BuildSignature());  // without a line end
  EXPECT_TRUE(CheckSignature(Signature()));
  EXPECT_FALSE(BuildSignature().empty());
  EXPECT_EQ(BuildSignature().rfind("Zelkor build ", 0), 0u);
}

TEST(ConfigFileName, LiesInTheUsersConfigurationFolder) {
  TempDir tmp;
  // ConfigFileName follows XDG_CONFIG_HOME. The variable is unset at the end, since setenv affects
  // the rest of the test process.
  setenv("XDG_CONFIG_HOME", tmp.path().c_str(), 1);
  EXPECT_EQ(ConfigFileName(), tmp.path().string() + "/zelkor/Zelkor.cfg");
  // Asking for the file name also creates the "zelkor" folder.
  EXPECT_TRUE(fs::is_directory(tmp.path() / "zelkor"));
  EXPECT_EQ(SignatureFileName(ConfigFileName()), tmp.path().string() + "/zelkor/signature");
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace zelkor
