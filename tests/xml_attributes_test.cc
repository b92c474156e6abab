/*
 * Tests for helpers that read and write typed attributes on pugixml nodes. Floats are written in
 * one locale-independent text form, and that text must survive parse-then-format unchanged. The
 * parser refuses anything outside the form. The typed readers return the caller's default for an
 * absent attribute. For present text that does not convert, float reads also fall back to the
 * default, but boolean and integer reads throw Error naming the attribute. The writers append new
 * attributes in call order and overwrite an existing one where it stands.
 */
#include "common/xml_attributes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/error.h"

namespace zelkor {
namespace {

// Apart from -0.0 being written as "0", the expected texts follow %G with 15 significant digits.
// An exponent below -4 or at least 15 switches to E notation: 0.0001 (exponent -4) stays plain
// while 1e-5 becomes 1E-5; 123456789012345 (exponent 14) stays plain while 1e15 becomes 1E15.
TEST(XmlAttributes, WritesFloatsInGeneralNotationWith15Digits) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1, "1"},
      {0.5, "0.5"},
      {-1, "-1"},
      {1024, "1024"},
      {1e-5, "1E-5"},
      {-1e-5, "-1E-5"},
      {0.0001, "0.0001"},
      {1.5e-7, "1.5E-7"},
      {123456789012345, "123456789012345"},
      {1e15, "1E15"},
      {2.5e20, "2.5E20"},
      {1e-300, "1E-300"},
      {0.1 + 0.2, "0.3"},  // 15 significant digits hide the binary error
      {1.0 / 3, "0.333333333333333"},
      {0, "0"},
      {-0.0, "0"},
      {1e308, "1E308"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFixedFloat(c.value), c.text) << c.value;
    // The round trip compares text, not doubles. Fifteen digits cannot reproduce every double, as
    // 1.0/3 shows, but reformatting the parsed value must give the same text.
    std::optional<double> back = ParseFixedFloat(c.text);
    ASSERT_TRUE(back) << c.text;
    EXPECT_EQ(FormatFixedFloat(*back), c.text);
  }
  EXPECT_EQ(FormatFixedFloat(std::nan("")), "NAN");
  // NaN never compares equal, so the parsed value is checked with isnan. value_or(0) turns a
  // failed parse into 0, which fails the check.
  EXPECT_TRUE(std::isnan(ParseFixedFloat("NAN").value_or(0)));
}

TEST(XmlAttributes, ParsesTheFixedFormatOnly) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"0.5", 0.5},   {" 1 ", 1},      {"+2", 2},       {"1E-5", 1e-5},  {"1e-5", 1e-5},
      {".5", 0.5},    {"5.", 5},       {"-0.5", -0.5},  {"1024", 1024},  {"1E15", 1e15},
      {"1,5", {}},    {"1.000,5", {}}, {"1,000.5", {}}, {"", {}},        {"  ", {}},
      {"abc", {}},    {"+-1", {}},     {"0x10", {}},    {"1 2", {}},     {"1.5x", {}},
  };
  // Accepted forms are surrounding spaces, a leading '+', a lower-case 'e', and a missing digit on
  // either side of the point. Refused are a comma used as a decimal or grouping mark, hex, an
  // inner space, trailing characters, and empty or blank text.
  for (const auto& c : cases) EXPECT_EQ(ParseFixedFloat(c.text), c.value) << '"' << c.text << '"';
}

class XmlAttributesRead : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(doc_.load_string(
        "<E Text='abc' Empty='' Half='0.5' Comma='0,5' Neg='-1' Up='TRUE' Down='False'"
        " One='1' Zero='0' Frac='2.5' Yes='yes' Int=' 7 ' Minus='-3' Big='99999999999' Dec='1.5'/>"));
    // e_ is a handle into doc_'s tree and is valid only while doc_ is alive, which is why both
    // live in the fixture.
    e_ = doc_.child("E");
  }
  pugi::xml_document doc_;
  pugi::xml_node e_;
};

TEST_F(XmlAttributesRead, AbsentAttributesGiveTheDefault) {
  EXPECT_EQ(ReadText(e_, "None", "dflt"), "dflt");
  EXPECT_EQ(ReadFloat(e_, "None", 7.5), 7.5);
  EXPECT_EQ(ReadBoolean(e_, "None", true), true);
  EXPECT_EQ(ReadBoolean(e_, "None", false), false);
  EXPECT_EQ(ReadInteger(e_, "None", 42), 42);
  EXPECT_FALSE(ReadAttribute(e_, "None"));
}

TEST_F(XmlAttributesRead, EmptyTextIsNotAbsent) {
  EXPECT_EQ(ReadText(e_, "Empty", "dflt"), "");
  EXPECT_EQ(ReadAttribute(e_, "Empty"), std::optional<std::string>(""));
  // A float read falls back to the default on empty text, while the boolean and integer reads
  // below throw instead.
  EXPECT_EQ(ReadFloat(e_, "Empty", 3), 3);  // does not convert: default
  EXPECT_THROW((void)ReadBoolean(e_, "Empty", true), Error);
  EXPECT_THROW((void)ReadInteger(e_, "Empty", 1), Error);
}

TEST_F(XmlAttributesRead, ConvertsEachKind) {
  EXPECT_EQ(ReadText(e_, "Text", ""), "abc");
  EXPECT_EQ(ReadFloat(e_, "Half", 9), 0.5);
  EXPECT_EQ(ReadFloat(e_, "Neg", 9), -1);
  EXPECT_EQ(ReadFloat(e_, "Comma", 9), 9);  // the user's decimal comma is not the stored form
  // Boolean words match without regard to case ("TRUE", "False"). Numeric text counts as true when
  // nonzero, so 2.5 and -1 are true and 0 is false.
  EXPECT_EQ(ReadBoolean(e_, "Up", false), true);
  EXPECT_EQ(ReadBoolean(e_, "Down", true), false);
  EXPECT_EQ(ReadBoolean(e_, "One", false), true);
  EXPECT_EQ(ReadBoolean(e_, "Zero", true), false);
  EXPECT_EQ(ReadBoolean(e_, "Frac", false), true);
  EXPECT_EQ(ReadBoolean(e_, "Neg", false), true);
  // Integer text may be padded with spaces and carry a minus sign.
  EXPECT_EQ(ReadInteger(e_, "Int", 0), 7);
  EXPECT_EQ(ReadInteger(e_, "Minus", 0), -3);
}

TEST_F(XmlAttributesRead, UnconvertibleBooleansAndIntegersRaise) {
  const char* booleans[] = {"Yes", "Text"};
  for (const char* name : booleans) {
    try {
      (void)ReadBoolean(e_, name, false);
      ADD_FAILURE() << name;
    } catch (const Error& e) {
      // The error message must contain the attribute's name so the user can find the bad value.
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
  // "Big" is all digits yet must be refused, so the integer reader has an upper bound below
  // 99999999999. "Dec" has a fraction and "Up" is a word.
  const char* integers[] = {"Big", "Dec", "Text", "Up"};
  for (const char* name : integers) EXPECT_THROW((void)ReadInteger(e_, name, 0), Error) << name;
}

TEST(XmlAttributes, WritesInOrderAndOverwritesInPlace) {
  pugi::xml_document doc;
  pugi::xml_node e = doc.append_child("E");
  // Text is stored as given, including markup characters; pugixml escapes them only when the
  // document is serialised.
  WriteText(e, "Name", "BÀI1 <&>");
  WriteBoolean(e, "UseStdIn", false);
  WriteFloat(e, "Mark", 0.5);
  WriteInteger(e, "Action", 2);
  WriteBoolean(e, "UseStdIn", true);  // already there: stays second
  std::string names, values;
  for (pugi::xml_attribute a : e.attributes()) {
    names += std::string(a.name()) + ",";
    values += std::string(a.value()) + ",";
  }
  EXPECT_EQ(names, "Name,UseStdIn,Mark,Action,");
  // Booleans are stored as the words true and false, and the float uses the same fixed form as
  // FormatFixedFloat.
  EXPECT_EQ(values, "BÀI1 <&>,true,0.5,2,");
}

}  // namespace
}  // namespace zelkor
