/*
 * Checks how a submission path is split into folder, file name, leading text, contestant, task and
 * extension, and which of the resulting records count as acceptable. The last two bracket pairs
 * give the contestant and the task, the text before them is kept apart, and the extension starts
 * at the last dot. Acceptance needs both names present and safe, and an extension other than .log
 * in any letter case.
 */
#include "submit/submit_name.h"

#include <gtest/gtest.h>

#include <string>

namespace zelkor {
namespace {

// One expected split per file name; accepted is the expected result of IsAcceptableSubmission.
struct NameCase {
  const char* file_name;
  const char* other;
  const char* cname;
  const char* ename;
  const char* ext;
  bool accepted;
};

TEST(SubmitName, TheExamplesGiveTheirFields) {
  // With a single pair, the task takes it and the contestant stays empty. Any empty name makes the
  // record unacceptable, and text between or after the pairs is dropped.
  const NameCase cases[] = {
      {"[an][BAI1].cpp", "", "an", "BAI1", ".cpp", true},
      {"12_[an][BAI1].pas", "12_", "an", "BAI1", ".pas", true},
      {"[an]-[BAI1]new.cpp", "", "an", "BAI1", ".cpp", true},
      {"[an].cpp", "", "", "an", ".cpp", false},
      {"[][BAI1].cpp", "", "", "BAI1", ".cpp", false},
      {"an][BAI1].cpp", "", "", "BAI1", ".cpp", false},
      {"[an][].cpp", "", "an", "", ".cpp", false},
  };
  for (const NameCase& c : cases) {
    const TSubmitRec rec = ParseSubmitName(std::string("/srv/submit/") + c.file_name);
    // Dir is everything up to and including the last slash.
    EXPECT_EQ(rec.Dir, "/srv/submit/") << c.file_name;
    EXPECT_EQ(rec.FileName, c.file_name);
    EXPECT_EQ(rec.Other, c.other) << c.file_name;
    EXPECT_EQ(rec.CName, c.cname) << c.file_name;
    EXPECT_EQ(rec.EName, c.ename) << c.file_name;
    EXPECT_EQ(rec.Ext, c.ext) << c.file_name;
    EXPECT_EQ(IsAcceptableSubmission(rec), c.accepted) << c.file_name;
  }
}

TEST(SubmitName, MoreShapesOfNames) {
  // Other holds all the text before the second-to-last pair, brackets included. An unclosed last
  // pair is ignored, so "[an][BAI1" yields the task an and no contestant. The extension .logs is
  // not .log and is accepted.
  const NameCase cases[] = {
      {"[an][BAI1]", "", "an", "BAI1", "", true},                  // no extension
      {"[an][BAI1].tar.gz", "", "an", "BAI1", ".gz", true},        // the last dot starts the extension
      {"x[a]y[b]z[c].cpp", "x[a]y", "b", "c", ".cpp", true},     // the last two pairs count
      {"[an][BAI1.x].cpp", "", "an", "BAI1.x", ".cpp", true},      // a dot inside the task's pair
      {"[a.b][BAI1].cpp", "", "a.b", "BAI1", ".cpp", true},
      {"[an][BAI1].log", "", "an", "BAI1", ".log", false},
      {"[an][BAI1].LOG", "", "an", "BAI1", ".LOG", false},
      {"[an][BAI1].cpp.Log", "", "an", "BAI1", ".Log", false},
      {"[an][BAI1].logs", "", "an", "BAI1", ".logs", true},
      {"[an][BAI1", "", "", "an", "", false},                        // the task pair is not closed
      {"BAI1.cpp", "", "", "", ".cpp", false},
      {".cpp", "", "", "", ".cpp", false},
      {"", "", "", "", "", false},
      {"[Nguyễn Văn An][BÀI1].cpp", "", "Nguyễn Văn An", "BÀI1", ".cpp", true},
  };
  for (const NameCase& c : cases) {
    const TSubmitRec rec = ParseSubmitName(std::string("d/") + c.file_name);
    EXPECT_EQ(rec.Other, c.other) << c.file_name;
    EXPECT_EQ(rec.CName, c.cname) << c.file_name;
    EXPECT_EQ(rec.EName, c.ename) << c.file_name;
    EXPECT_EQ(rec.Ext, c.ext) << c.file_name;
    EXPECT_EQ(IsAcceptableSubmission(rec), c.accepted) << c.file_name;
  }
}

TEST(SubmitName, PathWithoutFolderHasAnEmptyDir) {
  const TSubmitRec rec = ParseSubmitName("[an][BAI1].cpp");
  // Without a slash, Dir is empty and the whole input is the file name.
  EXPECT_EQ(rec.Dir, "");
  EXPECT_EQ(rec.FileName, "[an][BAI1].cpp");
}

// Names that would leave the contestant's folder, name another folder, or
// break the stored folder lists are not acceptable.
TEST(SubmitName, UnsafeContestantOrTaskNamesAreNotAcceptable) {
  const char* unsafe_names[] = {
      "..", ".", "../x", "a/b", "a\\b", "a\tb", "a\nb", "a\rb", "\x7f", "a\x01",
      "\xc2\x85",      // U+0085, a C1 control character
      "\xff",          // not UTF-8
      "\xc3",          // a cut-off sequence
      "\xc0\xaf",      // an over-long '/'
      "\xed\xa0\x80",  // a UTF-16 surrogate
  };
  for (const char* bad : unsafe_names) {
    EXPECT_FALSE(IsSafeSubmitName(bad)) << bad;
    // The record's fields run in the order Dir, FileName, Ext, Other, CName, EName, so each bad
    // name is tried once as the contestant and once as the task.
    TSubmitRec as_contestant{"d/", "f.cpp", ".cpp", "", bad, "BAI1"};
    TSubmitRec as_task{"d/", "f.cpp", ".cpp", "", "an", bad};
    EXPECT_FALSE(IsAcceptableSubmission(as_contestant)) << bad;
    EXPECT_FALSE(IsAcceptableSubmission(as_task)) << bad;
  }
  // Only "." and ".." are refused among names made of dots. Dots elsewhere, spaces, * and ?, and a
  // four-byte UTF-8 character are all accepted.
  const char* safe_names[] = {"an", "...", "a..b", ".hidden", "Bài 1", "a b", "x*y?", "😀"};
  for (const char* good : safe_names) EXPECT_TRUE(IsSafeSubmitName(good)) << good;

  // The same unsafe names are refused when they arrive through parsing too.
  EXPECT_FALSE(IsAcceptableSubmission(ParseSubmitName("/srv/submit/[..][BAI1].cpp")));
  EXPECT_FALSE(IsAcceptableSubmission(ParseSubmitName("/srv/submit/[a][..].cpp")));
  // "[a][../x].cpp" cannot be one file name; given as a path its name part is "x].cpp".
  EXPECT_FALSE(IsAcceptableSubmission(ParseSubmitName("/srv/submit/[a][../x].cpp")));
}

TEST(SubmitName, ExtractExtTakesTheLastDot) {
  // The extension runs from the last dot to the end, dot included. A leading dot gives the whole
  // name, a trailing dot gives just ".", and a name with no dot gives an empty extension.
  EXPECT_EQ(ExtractExt("a.b.c"), ".c");
  EXPECT_EQ(ExtractExt("abc"), "");
  EXPECT_EQ(ExtractExt(".cpp"), ".cpp");
  EXPECT_EQ(ExtractExt("abc."), ".");
}

}  // namespace
}  // namespace zelkor
