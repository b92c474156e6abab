/*
 * Tests a document class that saves an XML tree as plain text when the file's extension is xml in
 * any letter case, and as one zlib stream otherwise, and loads either form back. Deflate builds
 * raw zlib input by hand, InflateWhole unpacks a saved file and checks that nothing follows its
 * stream, and Serialise prints a tree in one fixed form so two trees compare as strings. Fill
 * gives most tests the same small document. The stream tests show that a load consumes exactly one
 * zlib stream, so several documents can be read in turn from one stream. The remaining tests pin
 * which error each failure raises and how saving treats the existing file.
 */
#include "common/compressed_xml.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "common/file_stream.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// zlib's one-shot compression of a text, to build inputs by hand.
std::string Deflate(const std::string& text) {
  // compressBound gives the worst-case output size, so compress cannot run out of room; compress
  // then sets size to the bytes actually written, and out is shrunk to match.
  uLongf size = compressBound(text.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size,
                     reinterpret_cast<const Bytef*>(text.data()), text.size()),
            Z_OK);
  out.resize(size);
  return out;
}

// Inflates `data`, which must be exactly one zlib stream and nothing more.
std::string InflateWhole(const std::string& data) {
  // Zero-initialising leaves the allocator fields null, which inflateInit takes as the default
  // allocator.
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  int rc = Z_OK;
  // inflate returns Z_OK while it makes progress and Z_STREAM_END at the end of the stream; any
  // other code also ends the loop, and the check below reports it.
  while (rc == Z_OK) {
    char buf[4096];
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    // sizeof buf minus the space still free is the number of bytes this call produced.
    out.append(buf, sizeof buf - z.avail_out);
  }
  EXPECT_EQ(rc, Z_STREAM_END);
  // Bytes still unread after Z_STREAM_END mean the data held a second stream or trailing bytes.
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the zlib stream";
  inflateEnd(&z);
  return out;
}

std::string Serialise(const pugi::xml_document& doc) {
  std::ostringstream s;
  // Tab indentation and no declaration, so two documents compare equal when their trees match,
  // whatever declaration their files had.
  doc.save(s, "\t", pugi::format_indent | pugi::format_no_declaration);
  return s.str();
}

// A small document with nesting, an empty attribute and awkward texts.
void Fill(TFormattedXML& xml) {
  // A non-ASCII name, an empty attribute, CR LF, a tab and all five XML special characters
  // exercise escaping and encoding in both saved forms.
  pugi::xml_node root = xml.AddRoot("Tasks");
  pugi::xml_node exam = root.append_child("Exam");
  exam.append_attribute("Name") = "BÀI1";
  exam.append_attribute("InputFile") = "";
  exam.append_attribute("Text") = "line 1\r\nline 2\tend <&\"'>";
  pugi::xml_node test = exam.append_child("TestCase");
  test.append_attribute("Name") = "Test01";
  test.append_attribute("Mark") = "0.5";
  root.append_child("Exam").append_attribute("Name") = "b";
}

TEST(CompressedXml, FileFormIsChosenByExtension) {
  TempDir dir;
  // Only a last extension of xml, in any letter case, gives plain text; "a.xml.cfg" ends in cfg
  // and "xml" has no extension, so both are compressed.
  struct Case {
    const char* name;
    bool plain;
  } cases[] = {{"a.XML", true}, {"a.xml", true}, {"b.Xml", true}, {"a.cfg", false},
               {"noext", false}, {"a.xml.cfg", false}, {"xml", false}};
  for (const Case& c : cases) {
    TCompressedXML xml;
    Fill(xml);
    // Calling through a TFormattedXML reference checks that SaveToFile is overridden virtually, so
    // code holding the base type still gets the compressed form.
    TFormattedXML& base = xml;  // the override applies through the base type
    base.SaveToFile(dir / c.name);
    std::string bytes = ReadFile(dir / c.name);
    std::string text = c.plain ? bytes : InflateWhole(bytes);
    if (!c.plain) {
      // Both header bytes must exist before they are indexed.
      ASSERT_GE(bytes.size(), 2u);
      EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x78) << c.name;
      // The default level writes the header 78 9C.
      EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x9C) << c.name;
    }
    // rfind from position 0 can only match at the start, so the text must begin with the UTF-8
    // declaration in both forms.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << c.name;
    // A newline and one tab before Exam, and two tabs before TestCase, show the text is indented
    // by depth even when compressed.
    EXPECT_NE(text.find("\n\t<Exam"), std::string::npos) << c.name;
    EXPECT_NE(text.find("\n\t\t<TestCase"), std::string::npos) << c.name;
  }
}

TEST(CompressedXml, PlainAndCompressedFilesLoadToTheSameTree) {
  TempDir dir;
  TCompressedXML out;
  Fill(out);
  // The same tree is saved twice; only the extension decides the form.
  out.SaveToFile(dir / "doc.xml");
  out.SaveToFile(dir / "doc.cfg");

  TCompressedXML plain, packed;
  plain.LoadFromFile(dir / "doc.xml");
  packed.LoadFromFile(dir / "doc.cfg");
  // Serialise drops the declaration, so the two forms must load to identical trees.
  EXPECT_EQ(Serialise(plain.Document()), Serialise(out.Document()));
  EXPECT_EQ(Serialise(packed.Document()), Serialise(out.Document()));
}

TEST(CompressedXml, AttributeTextsSurviveTheRoundTrip) {
  TCompressedXML out;
  Fill(out);
  std::stringstream stream;
  // SaveToStream writes the compressed form, as the stream tests below rely on.
  out.SaveToStream(stream);

  TCompressedXML in;
  in.LoadFromStream(stream);
  pugi::xml_node exam = in.FindRoot("Tasks").child("Exam");
  EXPECT_STREQ(exam.attribute("Name").value(), "BÀI1");
  // The value must come back byte for byte, including the CR before the LF, which an XML parser
  // would otherwise fold into one newline.
  EXPECT_STREQ(exam.attribute("Text").value(), "line 1\r\nline 2\tend <&\"'>");
  EXPECT_STREQ(exam.child("TestCase").attribute("Mark").value(), "0.5");
}

TEST(CompressedXml, AbsentAttributeIsNotAnEmptyOne) {
  TCompressedXML out;
  Fill(out);
  std::stringstream stream;
  out.SaveToStream(stream);
  TCompressedXML in;
  in.LoadFromStream(stream);
  pugi::xml_node exam = in.FindRoot("Tasks").child("Exam");
  // A pugixml attribute handle converts to false only when the attribute is missing, which tells
  // presence with an empty value apart from absence.
  EXPECT_TRUE(exam.attribute("InputFile"));  // present and empty
  EXPECT_STREQ(exam.attribute("InputFile").value(), "");
  EXPECT_FALSE(exam.attribute("OutputFile"));  // absent
}

TEST(CompressedXml, FindRootLooksAtTopLevelElementsOnly) {
  TCompressedXML xml;
  // The declaration and comment are top-level nodes too; FindRoot must skip them, match the name
  // exactly with case, and not descend into children.
  xml.LoadXML("<?xml version=\"1.0\"?><!-- c --><Tasks><Exam/></Tasks>");
  EXPECT_TRUE(xml.FindRoot("Tasks"));
  EXPECT_FALSE(xml.FindRoot("Exam"));
  EXPECT_FALSE(xml.FindRoot("tasks"));
}

TEST(CompressedXml, StreamHoldsOneZlibStreamAndReadingStopsAtItsEnd) {
  TCompressedXML first, second;
  first.AddRoot("First");
  second.AddRoot("Second");
  std::stringstream stream;
  first.SaveToStream(stream);
  const std::string only_first = stream.str();
  // The second save appends a second zlib stream to the same stringstream, and plain text follows
  // it.
  second.SaveToStream(stream);
  stream << "tail";
  // The first save alone must be exactly one complete zlib stream.
  InflateWhole(only_first);

  TCompressedXML in;
  // Each load must read no further than the end of its zlib stream, or the second load and the
  // "tail" read would miss bytes.
  in.LoadFromStream(stream);
  EXPECT_TRUE(in.FindRoot("First"));
  in.LoadFromStream(stream);
  EXPECT_TRUE(in.FindRoot("Second"));
  // A load replaces the previous tree rather than adding to it.
  EXPECT_FALSE(in.FindRoot("First"));
  std::string rest;
  stream >> rest;
  EXPECT_EQ(rest, "tail");
}

TEST(CompressedXml, FileStreamReadingStopsAtTheEndOfTheZlibStream) {
  TempDir dir;
  // Built with zlib directly, so the input does not depend on the class's own writer.
  std::string two = Deflate("<A/>") + Deflate("<B/>");
  WriteFile(dir / "two", two);
  TFileReadStream file(dir / "two");
  TCompressedXML in;
  // The stop-at-the-end rule must hold through TFileReadStream as well as standard streams.
  in.LoadFromStream(file);
  EXPECT_TRUE(in.FindRoot("A"));
  in.LoadFromStream(file);
  EXPECT_TRUE(in.FindRoot("B"));
}

TEST(CompressedXml, LargeDocumentRoundTrips) {
  TCompressedXML out;
  pugi::xml_node root = out.AddRoot("ContestResult");
  // Twenty thousand elements give roughly a megabyte of text, far beyond any single small buffer.
  for (int i = 0; i < 20000; ++i) {
    pugi::xml_node c = root.append_child("Contestant");
    c.append_attribute("Name") = ("Contestant" + std::to_string(i)).c_str();
    c.append_attribute("Score") = i * 7 % 101;
  }
  std::stringstream stream;
  out.SaveToStream(stream);
  TCompressedXML in;
  in.LoadFromStream(stream);
  EXPECT_EQ(Serialise(in.Document()), Serialise(out.Document()));
}

TEST(CompressedXml, DecompressionErrorsAreRaised) {
  const std::string good = Deflate("<Tasks><Exam Name=\"A\"/></Tasks>");
  std::string damaged = good;
  // A zlib header is two bytes, so byte 4 lies inside the deflate data.
  damaged[4] = static_cast<char>(damaged[4] ^ 0x55);
  std::string bad_check = good;
  // The last four bytes of a zlib stream are the Adler-32 check of the text, so flipping one bit
  // leaves the deflate data intact but the check wrong.
  bad_check.back() = static_cast<char>(bad_check.back() ^ 1);
  struct Case {
    const char* what;
    std::string data;
  } cases[] = {
      {"empty stream", ""},
      {"plain text", "<?xml version=\"1.0\"?><Tasks/>"},
      {"bad header", "\x78\x00\x01\x02"},
      {"damaged deflate data", damaged},
      {"wrong check value", bad_check},
      {"cut short", good.substr(0, good.size() - 6)},
  };
  // Cutting six bytes removes the four check bytes and two bytes of data; every case must raise
  // TDecompressionError rather than a parse error or a partial load.
  for (const Case& c : cases) {
    std::istringstream stream(c.data);
    TCompressedXML xml;
    EXPECT_THROW(xml.LoadFromStream(stream), TDecompressionError) << c.what;
  }
}

TEST(CompressedXml, ZlibMessageIsRaisedUnchanged) {
  std::istringstream stream("not zlib at all");
  TCompressedXML xml;
  try {
    xml.LoadFromStream(stream);
    FAIL() << "no error";
  } catch (const TDecompressionError& e) {
    // The message is zlib's own text, passed on without any prefix.
    EXPECT_STREQ(e.what(), "incorrect header check");
  }
}

TEST(CompressedXml, ParseErrorsAreRaisedAndLeaveNoPartialDocument) {
  struct Case {
    const char* what;
    const char* text;
  } cases[] = {
      {"empty text", ""},
      {"text cut short", "<Tasks><Exam Name=\"A\"/>"},
      {"mismatched tags", "<Tasks><Exam></Tasks>"},
      {"bad attribute", "<Tasks a=b/>"},
  };
  for (const Case& c : cases) {
    TCompressedXML xml;
    // An existing root shows whether a failed load leaves old or partial content behind.
    xml.AddRoot("Old");
    // The text is compressed correctly, so only parsing can fail.
    std::istringstream stream(Deflate(c.text));
    EXPECT_THROW(xml.LoadFromStream(stream), TXMLParseError) << c.what;
    EXPECT_FALSE(xml.Document().first_child()) << c.what;
  }
}

TEST(CompressedXml, PlainFileThroughTheCompressedPathFailsToDecompress) {
  TempDir dir;
  TCompressedXML out;
  Fill(out);
  out.SaveToFile(dir / "doc.xml");
  // Copying keeps the plain bytes under a cfg name; the extension selects the compressed path,
  // which must fail rather than fall back to plain text.
  std::filesystem::copy_file(dir / "doc.xml", dir / "doc.cfg");
  TCompressedXML in;
  EXPECT_THROW(in.LoadFromFile(dir / "doc.cfg"), TDecompressionError);
}

TEST(CompressedXml, EncodingIsDetectedFromTheText) {
  // UTF-16LE with a byte-order mark: <A N="é"/>
  std::string utf16 = "\xFF\xFE";
  // Each UTF-16 unit is written low byte first, matching the FF FE mark.
  for (char16_t c : std::u16string(u"<A N=\"\u00e9\"/>")) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><A N=\"\xE9\"/>";
  for (const std::string& text : {utf16, latin1}) {
    std::istringstream stream(Deflate(text));
    TCompressedXML xml;
    xml.LoadFromStream(stream);
    // Both inputs must come out as UTF-8, where é is the two bytes C3 A9.
    EXPECT_STREQ(xml.FindRoot("A").attribute("N").value(), "\xC3\xA9");
  }
}

TEST(CompressedXml, MissingFileRaisesTheSystemsError) {
  TempDir dir;
  for (const char* name : {"none.cfg", "none.xml"}) {
    TCompressedXML xml;
    try {
      xml.LoadFromFile(dir / name);
      FAIL() << "no error for " << name;
    } catch (const Error& e) {
      // The message must name the file and carry the system's text for a missing file.
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }
  }
}

TEST(CompressedXml, SaveIntoMissingFolderFails) {
  TempDir dir;
  TCompressedXML xml;
  Fill(xml);
  // Saving must raise Error rather than create the missing folders.
  EXPECT_THROW(xml.SaveToFile(dir / "no/such/folder/a.cfg"), Error);
}

// Saving replaces the file as a whole: a save that fails half-way leaves the
// previous file byte for byte and no temporary file behind.
TEST(CompressedXml, FailedSaveKeepsThePreviousFile) {
  TempDir dir;
  TCompressedXML small;
  small.AddRoot("Small");
  small.SaveToFile(dir / "a.cfg");
  const std::string before = ReadFile(dir / "a.cfg");

  TCompressedXML big;
  pugi::xml_node root = big.AddRoot("Big");
  // The varied values make the compressed text outgrow the 4096-byte limit set below.
  for (int i = 0; i < 5000; ++i) root.append_child("N").append_attribute("V") = i * 7919 % 100003;

  // A file-size limit makes the write fail with EFBIG half-way.
  struct sigaction ignore {}, old_action{};
  ignore.sa_handler = SIG_IGN;
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the test
  // process.
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old_action), 0);
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit limit = old_limit;
  // Only the soft limit is lowered, so it can be raised back without privilege.
  limit.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::string message;
  try {
    big.SaveToFile(dir / "a.cfg");
  } catch (const Error& e) {
    message = e.what();
  }
  // Restored before the checks, so reading files and later tests run without the limit.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &old_action, nullptr);

  // "File too large" is the system's text for EFBIG.
  EXPECT_NE(message.find("File too large"), std::string::npos) << message;
  EXPECT_EQ(ReadFile(dir / "a.cfg"), before);
  // Only a.cfg may remain in the folder.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1) << "a temporary file was left behind";
}

TEST(CompressedXml, SaveKeepsPermissionsAndSymbolicLinks) {
  TempDir dir;
  TCompressedXML xml;
  xml.AddRoot("First");
  xml.SaveToFile(dir / "real.cfg");
  // A distinct mode makes a save that recreated the file with default permissions visible.
  ASSERT_EQ(chmod((dir / "real.cfg").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir / "real.cfg", dir / "link.cfg");

  TCompressedXML second;
  second.AddRoot("Second");
  // Saving through the link must write its target, keep the link a link and keep the target's
  // mode.
  second.SaveToFile(dir / "link.cfg");

  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.cfg"));
  struct stat st;
  ASSERT_EQ(stat((dir / "real.cfg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  TCompressedXML in;
  in.LoadFromFile(dir / "real.cfg");
  EXPECT_TRUE(in.FindRoot("Second"));
}

}  // namespace
}  // namespace zelkor
