#include "common/env_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "common/compressed_xml.h"
#include "platform/error.h"
#include "platform/system_info.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

using testing::TempDir;

std::string AttributeNames(pugi::xml_node node) {
  std::string names;
  for (pugi::xml_attribute a : node.attributes()) names += std::string(a.name()) + " ";
  return names;
}

// The user's data folder points into a scoped temporary folder.
class EnvConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    had_old_ = old != nullptr;
    if (had_old_) old_ = old;
    setenv("XDG_DATA_HOME", tmp_.path().c_str(), 1);
  }
  void TearDown() override {
    if (had_old_) setenv("XDG_DATA_HOME", old_.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
  }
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
  const std::string data = tmp_.path().string() + "/zelkor/";
  EXPECT_FALSE(env.AdminToken);
  EXPECT_FALSE(env.AdminToken2);
  EXPECT_EQ(env.SubmitDir, "");
  EXPECT_EQ(env.DecompressDir, data);
  EXPECT_EQ(env.ContestHouse, data);
  EXPECT_FALSE(env.ActiveSecurity);
  EXPECT_EQ(env.AdminUserName, "");
  EXPECT_EQ(env.AdminPassword, "");
  EXPECT_EQ(env.AdminDomain, CurrentUserDomain());
  EXPECT_FALSE(env.AdminDomain.empty());
  EXPECT_EQ(env.LastExamDir, "");
  EXPECT_EQ(env.LastContestantDir, "");
  EXPECT_EQ(env.StyleName, "Default");
  EXPECT_EQ(env.NumberFormat, "%.2n");
  EXPECT_EQ(env.ReportOptions, roCorrect | roWrong | roPartial);
  EXPECT_TRUE(env.ToolBarVisible);
  EXPECT_EQ(env.ExamEditAction, eeaAsk);
}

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
  env.BuildDefault();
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
}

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
    env.XMLSave(node);
    EXPECT_EQ(AttributeNames(node),
              std::string("Identifier SubmitDir DecompressDir ActiveSecurity ContestHouse AdminUserName "
                          "AdminDomain LastExamDir LastContestantDir ExamEditAction ") +
                  c.names + "ToolBarVisible ")
        << c.style << " " << c.format;
  }
}

TEST_F(EnvConfig, PasswordNeverReachesTheFile) {
  TEnvConfig env;
  env.AdminUserName = "judge";
  env.AdminPassword = "s3cr3t-Pa55";
  pugi::xml_document doc;
  pugi::xml_node node = doc.append_child("Environment");
  env.XMLSave(node);
  EXPECT_FALSE(node.attribute("AdminPassword"));
  std::ostringstream text;
  doc.save(text);
  EXPECT_EQ(text.str().find("s3cr3t"), std::string::npos);

  // A stored password of an older file is not taken up.
  TEnvConfig loaded;
  loaded.XMLLoad(Element("<Environment Identifier='ZELKOREnvironment' AdminPassword='old' AdminUserName='u'/>"));
  EXPECT_EQ(loaded.AdminUserName, "u");
  EXPECT_EQ(loaded.AdminPassword, "");
}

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
  env.ReportOptions = roPartial;  // memory only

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
  EXPECT_EQ(back.ReportOptions, 7u);
}

TEST_F(EnvConfig, ReadsWithTheDesignedDefaults) {
  TEnvConfig env;
  env.SubmitDir = "/current/submit/";
  env.LastExamDir = "/current/tasks";
  env.StyleName = "Dark";
  env.NumberFormat = "%.3f";
  env.ActiveSecurity = true;
  env.ExamEditAction = eeaKeep;
  env.XMLLoad(Element("<Environment Identifier='zelkorenvironment' DecompressDir='/d/'/>"));
  EXPECT_EQ(env.SubmitDir, "/current/submit/");  // absent: the current value
  EXPECT_EQ(env.DecompressDir, "/d/");
  EXPECT_TRUE(env.ActiveSecurity);
  EXPECT_EQ(env.ExamEditAction, eeaKeep);
  EXPECT_EQ(env.LastExamDir, "");          // absent: empty
  EXPECT_EQ(env.StyleName, "Default");     // absent: the default
  EXPECT_EQ(env.NumberFormat, "%.2n");
}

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

TEST_F(EnvConfig, IgnoresAnElementOfAnotherIdentifier) {
  for (const char* xml : {"<Environment Identifier='ZELKORCompiler' SubmitDir='/x/'/>",
                          "<Environment SubmitDir='/x/'/>", "<Environment Identifier='' SubmitDir='/x/'/>"}) {
    TEnvConfig env;
    env.XMLLoad(Element(xml));
    EXPECT_EQ(env.SubmitDir, "") << xml;
  }
}

TEST_F(EnvConfig, UnconvertibleValueRaisesAndChangesNothing) {
  for (const char* xml : {"<Environment Identifier='ZELKOREnvironment' SubmitDir='/x/' ActiveSecurity='yes'/>",
                          "<Environment Identifier='ZELKOREnvironment' SubmitDir='/x/' ExamEditAction='ask'/>"}) {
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
  EXPECT_EQ(HelpFileURL(), HelpFileURLFor(AppPath()));
  EXPECT_EQ(HelpFileURL().rfind("file:///", 0), 0u);
}

}  // namespace
}  // namespace zelkor
