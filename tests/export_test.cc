// The spreadsheet export read back: the workbook is a ZIP of XML parts, so
// every cell, format, width, height and the filter are checked in the XML
// the writer produced. The CSV of the same contest is checked byte for
// byte.
#include "ui/excel_export.h"

#include <signal.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "common/contest_info.h"
#include "platform/error.h"
#include "platform/system_info.h"
#include "tests/test_support.h"
#include "ui/excel_export_layout.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// ---------------------------------------------------------------------------
// Reading a workbook back.

std::string ZipEntry(zip_t* zip, const std::string& name) {
  zip_file_t* f = zip_fopen(zip, name.c_str(), 0);
  if (f == nullptr) return {};
  std::string data;
  char buf[65536];
  zip_int64_t n;
  while ((n = zip_fread(f, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
  zip_fclose(f);
  return data;
}

struct TCellRead {
  bool present = false;
  std::string type;   // "", "s", "inlineStr", "str", "n"
  std::string text;   // the string, or the number as stored
  int style = 0;
};

struct TStyleRead {
  std::string numFmt;  // the format code
  std::string horizontal, vertical;
  bool wrap = false;
  std::string fontName;
  double fontSize = 0;
  bool thinBorders = false;  // thin on all four sides
};

struct TSheetRead {
  std::map<std::string, TCellRead> cells;  // by reference "A1"
  std::map<int, double> rowHeights;        // by row number from 1
  std::map<int, double> colWidths;         // by column number from 1
  std::map<int, int> colStyles;
  int maxColStyled = 0;                    // last column with a style
  std::string autoFilter;
  std::string dimension;
  int rowCount = 0;
};

class TWorkbookRead {
 public:
  explicit TWorkbookRead(const std::string& file) {
    int err = 0;
    zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY, &err);
    if (zip == nullptr) throw std::runtime_error("not a ZIP: " + file);
    workbookXml = ZipEntry(zip, "xl/workbook.xml");
    const std::string shared = ZipEntry(zip, "xl/sharedStrings.xml");
    const std::string styles = ZipEntry(zip, "xl/styles.xml");
    std::vector<std::string> sheetXml;
    for (int i = 1;; ++i) {
      std::string xml = ZipEntry(zip, "xl/worksheets/sheet" + std::to_string(i) + ".xml");
      if (xml.empty()) break;
      sheetXml.push_back(xml);
    }
    zip_close(zip);
    pugi::xml_document book;
    book.load_string(workbookXml.c_str());
    for (pugi::xml_node s : book.child("workbook").child("sheets").children("sheet"))
      sheetNames.push_back(s.attribute("name").value());
    activeTab = book.child("workbook").child("bookViews").child("workbookView").attribute("activeTab").as_int(0);
    ReadSharedStrings(shared);
    ReadStyles(styles);
    for (const std::string& xml : sheetXml) sheets.push_back(ReadSheet(xml));
  }

  std::vector<std::string> sheetNames;
  int activeTab = 0;
  std::vector<TSheetRead> sheets;
  std::vector<TStyleRead> styles;
  std::string workbookXml;

 private:
  static std::string Text(pugi::xml_node si) {
    std::string s;
    for (const pugi::xpath_node& t : si.select_nodes(".//t")) s += t.node().text().get();
    return s;
  }
  void ReadSharedStrings(const std::string& xml) {
    pugi::xml_document doc;
    doc.load_string(xml.c_str(), pugi::parse_default | pugi::parse_ws_pcdata);
    for (pugi::xml_node si : doc.child("sst").children("si")) sharedStrings.push_back(Text(si));
  }
  void ReadStyles(const std::string& xml) {
    pugi::xml_document doc;
    doc.load_string(xml.c_str());
    pugi::xml_node ss = doc.child("styleSheet");
    std::vector<std::pair<std::string, double>> fonts;
    for (pugi::xml_node f : ss.child("fonts").children("font"))
      fonts.emplace_back(f.child("name").attribute("val").value(), f.child("sz").attribute("val").as_double());
    std::vector<bool> borders;
    for (pugi::xml_node b : ss.child("borders").children("border")) {
      bool thin = true;
      for (const char* side : {"left", "right", "top", "bottom"})
        thin = thin && std::string(b.child(side).attribute("style").value()) == "thin";
      borders.push_back(thin);
    }
    std::map<int, std::string> codes = {{0, "General"}, {2, "0.00"}, {49, "@"}};  // built-in ones used here
    for (pugi::xml_node f : ss.child("numFmts").children("numFmt"))
      codes[f.attribute("numFmtId").as_int()] = f.attribute("formatCode").value();
    for (pugi::xml_node xf : ss.child("cellXfs").children("xf")) {
      TStyleRead s;
      const int id = xf.attribute("numFmtId").as_int();
      s.numFmt = codes.count(id) ? codes[id] : "#" + std::to_string(id);
      pugi::xml_node al = xf.child("alignment");
      s.horizontal = al.attribute("horizontal").value();
      s.vertical = al.attribute("vertical").value();
      s.wrap = al.attribute("wrapText").as_bool();
      const size_t font = xf.attribute("fontId").as_uint(), border = xf.attribute("borderId").as_uint();
      if (font < fonts.size()) std::tie(s.fontName, s.fontSize) = fonts[font];
      s.thinBorders = border < borders.size() && borders[border];
      styles.push_back(s);
    }
  }
  static int ColumnNumber(const std::string& ref) {
    int n = 0;
    for (char c : ref) {
      if (c < 'A' || c > 'Z') break;
      n = n * 26 + (c - 'A' + 1);
    }
    return n;
  }
  TSheetRead ReadSheet(const std::string& xml) {
    pugi::xml_document doc;
    doc.load_string(xml.c_str(), pugi::parse_default | pugi::parse_ws_pcdata);
    pugi::xml_node ws = doc.child("worksheet");
    TSheetRead sheet;
    for (pugi::xml_node col : ws.child("cols").children("col")) {
      for (int c = col.attribute("min").as_int(); c <= col.attribute("max").as_int() && c <= 64; ++c) {
        sheet.colWidths[c] = col.attribute("width").as_double();
        sheet.colStyles[c] = col.attribute("style").as_int();
      }
      sheet.maxColStyled = std::max(sheet.maxColStyled, col.attribute("style").empty() ? 0 : col.attribute("max").as_int());
    }
    for (pugi::xml_node row : ws.child("sheetData").children("row")) {
      ++sheet.rowCount;
      if (row.attribute("customHeight").as_bool()) sheet.rowHeights[row.attribute("r").as_int()] = row.attribute("ht").as_double();
      for (pugi::xml_node c : row.children("c")) {
        TCellRead cell;
        cell.present = true;
        cell.type = c.attribute("t").value();
        cell.style = c.attribute("s").as_int();
        if (cell.type == "s") cell.text = sharedStrings.at(c.child("v").text().as_uint());
        else if (cell.type == "inlineStr") cell.text = Text(c.child("is"));
        else cell.text = c.child("v").text().get();
        sheet.cells[c.attribute("r").value()] = cell;
      }
    }
    sheet.autoFilter = ws.child("autoFilter").attribute("ref").value();
    sheet.dimension = ws.child("dimension").attribute("ref").value();
    return sheet;
  }

  std::vector<std::string> sharedStrings;
};

std::string CellRef(int row, int col) {  // both from 0
  std::string letters;
  for (int c = col + 1; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row + 1);
}

// The width the file stores for a width in characters: the writer adds the
// cell margin of the standard font (5 pixels, 7 per character).
double StoredWidth(double width) {
  const int pixels = static_cast<int>(width * 7 + 0.5) + 5;
  return static_cast<int>(pixels / 7.0 * 256.0) / 256.0;
}

std::vector<std::string> FolderEntries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// ---------------------------------------------------------------------------
// The small contest: three tasks, three contestants, all six states.

// Expected cells: "" empty, "#x" the number x, anything else a text.
using TExpectedTable = std::vector<std::vector<std::string>>;

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* test : {"BAI1/Test01", "BAI1/Test02", "BAI2/Test1", "BAI3/Test1"})
      WriteFile(fs::path(dir_ / "Tasks") / test / "x.inp", "1\n");
    contest_.ExamSet().SetDir(dir_ / "Tasks");
    ASSERT_EQ(contest_.ExamSet().Count(), 3);
    TResultSet& results = contest_.ResultSet();

    // A code of digits with leading zeros; judged with two tests, a
    // compile error whose log is wrapped in line breaks and an end-of-file
    // character, and no result at all on BAI3.
    TResultC& c007 = results.ObjF("007");
    TResultE& judged = c007.ObjF("BAI1");
    judged.state = jsJudged;
    judged.EvaluationText = "\r\nTốt\r\n";
    AddTest(judged, "Test01", 5, "Đúng");
    AddTest(judged, "Test02", 2.5, "Sai\r\n");
    judged.Evaluation = 7.5;
    TResultE& compile = c007.ObjF("BAI2");
    compile.state = jsCompileError;
    compile.EvaluationText = "\r\n\x1a" "line1\r\nline2\r\n\r\n";
    c007.Evaluation = 7.5;

    // No source, a failure that still carries a score, a stored result of
    // unknown state, and a result on a task no longer in the task set.
    TResultC& an = results.ObjF("An");
    an.ObjF("BAI1").state = jsNoSource;
    TResultE& failure = an.ObjF("BAI2");
    failure.state = jsFailure;
    failure.EvaluationText = "boom";
    failure.Evaluation = 1.25;
    an.ObjF("BAI3").state = jsUnknown;
    an.ObjF("OLD").state = jsCompileError;

    // A result left unfinished (removed by the sync, so read as not
    // judged with no score), a judged task with an empty test note, and
    // a judged task whose note is only an end-of-file character.
    TResultC& binh = results.ObjF("Binh");
    TResultE& unfinished = binh.ObjF("BAI1");
    unfinished.Evaluation = 3;
    TResultE& full = binh.ObjF("BAI2");
    full.state = jsJudged;
    AddTest(full, "T1", 10, "");
    full.Evaluation = 10;
    TResultE& zero = binh.ObjF("BAI3");
    zero.state = jsJudged;
    zero.EvaluationText = "\x1a";
    binh.Evaluation = 10;
  }

  static void AddTest(TResultE& result, const char* name, double score, const char* text) {
    TResultT& t = result.ObjF(name);
    t.Evaluation = score;
    t.EvaluationText = text;
  }

  static const TExpectedTable& ExpectedSummary() {
    static const TExpectedTable table = {
        {"Mã thí sinh", "BAI1", "BAI2", "BAI3", "Tổng điểm"},
        {"007", "#7.5", "ℱ Dịch lỗi", "Chưa chấm", "#7.5"},
        {"An", "∄ Không nộp", "⚠ Lỗi nghiêm trọng", "?", "#0"},
        {"Binh", "Chưa chấm", "#10", "#0", "#10"},
    };
    return table;
  }
  // `breakText` is the line break inside the compile log: CR LF in the
  // table, LF in the workbook's cells.
  static TExpectedTable ExpectedDetails(const std::string& breakText) {
    return {
        {"Mã thí sinh", "Bài thi", "Test", "Điểm", "Ghi chú"},
        {"007", "", "", "#7.5", ""},
        {"007", "BAI1", "", "#7.5", "✓ Tốt"},
        {"007", "BAI1", "Test01", "#5", "Đúng"},
        {"007", "BAI1", "Test02", "#2.5", "Sai"},
        {"007", "BAI2", "", "#0", "ℱ Dịch lỗi: line1" + breakText + "line2"},
        {"007", "BAI3", "", "#0", "Chưa chấm"},
        {"An", "", "", "#0", ""},
        {"An", "BAI1", "", "#0", "∄ Không nộp"},
        {"An", "BAI2", "", "#1.25", "⚠ Lỗi nghiêm trọng"},
        {"An", "BAI3", "", "#0", "?"},
        {"Binh", "", "", "#10", ""},
        {"Binh", "BAI1", "", "#0", "Chưa chấm"},
        {"Binh", "BAI2", "", "#10", "✓ "},
        {"Binh", "BAI2", "T1", "#10", ""},
        {"Binh", "BAI3", "", "#0", "✓ "},
    };
  }

  TempDir dir_;
  TContestInfo contest_;
};

void ExpectTable(const TExportTable& table, const TExpectedTable& expected) {
  ASSERT_EQ(table.RowCount(), static_cast<int>(expected.size()));
  for (int r = 0; r < table.RowCount(); ++r) {
    ASSERT_EQ(table.ColCount(), static_cast<int>(expected[r].size()));
    for (int c = 0; c < table.ColCount(); ++c) {
      const TExportCell& cell = table.At(r, c);
      const std::string& want = expected[r][c];
      SCOPED_TRACE(CellRef(r, c));
      if (!want.empty() && want[0] == '#') {
        ASSERT_EQ(cell.Kind, TExportCell::ckNumber);
        EXPECT_DOUBLE_EQ(cell.Number, std::stod(want.substr(1)));
      } else if (want.empty() && cell.Kind == TExportCell::ckEmpty) {
        continue;
      } else {
        ASSERT_EQ(cell.Kind, TExportCell::ckText);
        EXPECT_EQ(cell.Text, want);
      }
    }
  }
}

void ExpectSheetCells(const TSheetRead& sheet, const TExpectedTable& expected) {
  EXPECT_EQ(sheet.rowCount, static_cast<int>(expected.size()));
  for (size_t r = 0; r < expected.size(); ++r) {
    for (size_t c = 0; c < expected[r].size(); ++c) {
      const std::string ref = CellRef(static_cast<int>(r), static_cast<int>(c));
      SCOPED_TRACE(ref);
      const auto it = sheet.cells.find(ref);
      // Every cell of the table exists, the empty ones too (they carry
      // the borders).
      ASSERT_NE(it, sheet.cells.end());
      const TCellRead& cell = it->second;
      const std::string& want = expected[r][c];
      if (!want.empty() && want[0] == '#') {
        EXPECT_TRUE(cell.type.empty() || cell.type == "n");
        EXPECT_DOUBLE_EQ(std::stod(cell.text), std::stod(want.substr(1)));
      } else if (want.empty()) {
        EXPECT_EQ(cell.text, "");
      } else {
        EXPECT_TRUE(cell.type == "s" || cell.type == "inlineStr") << "type " << cell.type;
        EXPECT_EQ(cell.text, want);
      }
    }
    EXPECT_EQ(sheet.cells.count(CellRef(static_cast<int>(r), static_cast<int>(expected[r].size()))), 0u);
  }
}

TEST_F(ExportTest, TablesHoldEveryStateAfterTheSync) {
  contest_.ResultSet().SyncE(contest_.ExamSet());
  ExpectTable(SummaryTable(contest_), ExpectedSummary());
  ExpectTable(DetailsTable(contest_), ExpectedDetails("\r\n"));
}

TEST_F(ExportTest, WorkbookCellsOnBothSheets) {
  const std::string out = dir_ / "out.xlsx";
  ExportToExcel(contest_, out);
  // The export synchronised the results: the unfinished result and the
  // one of a task no longer there are gone.
  EXPECT_EQ(contest_.ResultSet().Obj("Binh")->Obj("BAI1"), nullptr);
  EXPECT_EQ(contest_.ResultSet().Obj("An")->Obj("OLD"), nullptr);

  const TWorkbookRead book(out);
  EXPECT_EQ(book.sheetNames, (std::vector<std::string>{"Tổng hợp điểm", "Chi tiết chấm"}));
  EXPECT_EQ(book.activeTab, 0);
  ASSERT_EQ(book.sheets.size(), 2u);
  ExpectSheetCells(book.sheets[0], ExpectedSummary());
  ExpectSheetCells(book.sheets[1], ExpectedDetails("\n"));
}

// What each cell of a sheet should look like: number format, alignments,
// wrapping; every table cell also has the font and thin borders.
struct TStyleWant {
  const char* numFmt;
  const char* horizontal;
  const char* vertical;
  bool wrap;
};

void ExpectStyles(const TWorkbookRead& book, const TSheetRead& sheet, int rows, int cols,
                  const std::function<TStyleWant(int, int)>& want) {
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      SCOPED_TRACE(CellRef(r, c));
      const TStyleRead& s = book.styles.at(sheet.cells.at(CellRef(r, c)).style);
      const TStyleWant w = want(r, c);
      EXPECT_EQ(s.numFmt, w.numFmt);
      EXPECT_EQ(s.horizontal, w.horizontal);
      EXPECT_EQ(s.vertical, w.vertical);
      EXPECT_EQ(s.wrap, w.wrap);
      EXPECT_EQ(s.fontName, "GUIFont");
      EXPECT_EQ(s.fontSize, 10);
      EXPECT_TRUE(s.thinBorders);
    }
}

constexpr const char *kGeneral = "General", *kFixed2 = "0.00", *kTextFmt = "@";

TEST_F(ExportTest, WorkbookFormatsFilterWidthsAndHeights) {
  const std::string out = dir_ / "out.xlsx";
  ExportToExcel(contest_, out);
  const TWorkbookRead book(out);
  const TSheetRead& summary = book.sheets.at(0);
  const TSheetRead& details = book.sheets.at(1);

  ExpectStyles(book, summary, 4, 5, [](int r, int c) {
    return TStyleWant{r == 0 || c == 0 ? kTextFmt : kFixed2, c == 0 ? "left" : "right", "", false};
  });
  ExpectStyles(book, details, 16, 5, [](int r, int c) {
    const char* fmt = r == 0 || c < 3 ? kTextFmt : c == 3 ? kFixed2 : kGeneral;
    return TStyleWant{fmt, c == 3 ? "right" : "left", "top", c == 4};
  });

  // The cells of the table's columns below the table take the font as
  // well; the used range stays the table.
  for (const auto& [sheet, cols, dimension] : {std::tuple{&summary, 5, "A1:E4"}, std::tuple{&details, 5, "A1:E16"}}) {
    EXPECT_EQ(sheet->maxColStyled, cols);
    EXPECT_EQ(sheet->dimension, dimension);
    for (const auto& [col, style] : sheet->colStyles) {
      EXPECT_EQ(book.styles.at(style).fontName, "GUIFont") << "column " << col;
      EXPECT_EQ(book.styles.at(style).fontSize, 10) << "column " << col;
    }
  }

  // The filter covers the first three columns of the whole details table.
  EXPECT_EQ(details.autoFilter, "A1:C16");
  EXPECT_EQ(summary.autoFilter, "");

  // Summary: the names fitted to "Mã thí sinh" (11); every score column
  // as wide as the widest score cell, "⚠ Lỗi nghiêm trọng" (18).
  EXPECT_DOUBLE_EQ(summary.colWidths.at(1), StoredWidth(12));
  for (int c = 2; c <= 5; ++c) EXPECT_DOUBLE_EQ(summary.colWidths.at(c), StoredWidth(19)) << "column " << c;
  // Details: headers with room for the filter button, short columns at
  // the standard width, the note column at 255.
  EXPECT_DOUBLE_EQ(details.colWidths.at(1), StoredWidth(14));
  EXPECT_DOUBLE_EQ(details.colWidths.at(2), StoredWidth(10));
  EXPECT_DOUBLE_EQ(details.colWidths.at(3), StoredWidth(kDefaultColumnWidth));
  EXPECT_DOUBLE_EQ(details.colWidths.at(4), StoredWidth(kDefaultColumnWidth));
  EXPECT_DOUBLE_EQ(details.colWidths.at(5), StoredWidth(255));

  // Rows one line high, the compile log two.
  for (int r = 1; r <= 16; ++r)
    EXPECT_DOUBLE_EQ(details.rowHeights.at(r), r == 6 ? 2 * kLineHeight : kLineHeight) << "row " << r;
  for (int r = 1; r <= 4; ++r) EXPECT_DOUBLE_EQ(summary.rowHeights.at(r), kLineHeight) << "row " << r;
}

TEST_F(ExportTest, CsvOfTheScoreTable) {
  const std::string out = dir_ / "out.csv";
  ExportToCsv(contest_, out);
  EXPECT_EQ(ReadFile(out),
            "\xEF\xBB\xBF"
            "Mã thí sinh,BAI1,BAI2,BAI3,Tổng điểm\r\n"
            "007,7.5,ℱ Dịch lỗi,Chưa chấm,7.5\r\n"
            "An,∄ Không nộp,⚠ Lỗi nghiêm trọng,?,0\r\n"
            "Binh,Chưa chấm,10,0,10\r\n");
}

// zelkor-cli export on the same contest saved to a file: what it writes,
// and one line on stderr with exit status 2 for every bad request.
TEST_F(ExportTest, CommandLine) {
  const std::string contestFile = dir_ / "c.contest";
  ASSERT_TRUE(contest_.FileSave(contestFile)) << contest_.LastError();
  WriteFile(dir_.path() / "file.txt", "x");
  struct Case {
    std::string args;
    int status;
    std::string errorPart;  // in the one line on stderr; empty: no error
  };
  const std::string c = "'" + contestFile + "'";
  const Case cases[] = {
      {"export " + c + " --xlsx '" + (dir_ / "out.xlsx") + "' --csv '" + (dir_ / "out.csv") + "'", 0, ""},
      {"export " + c + " --xlsx '" + (dir_ / "missing/out.xlsx") + "'", 2, "missing/out.xlsx"},
      {"export " + c + " --csv '" + (dir_ / "file.txt/out.csv") + "'", 2, "file.txt/out.csv"},
      {"export " + c, 2, "nothing to write"},
      {"export '" + (dir_ / "none.contest") + "' --xlsx '" + (dir_ / "x.xlsx") + "'", 2, "none.contest"},
      {"export " + c + " --xlsx", 2, "--xlsx"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args);
    const std::string err = dir_ / "err.txt";
    const std::string cmd = "'" + testing::BinDir() + "/zelkor-cli' " + k.args + " >/dev/null 2>'" + err + "'";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), k.status);
    const std::string text = ReadFile(err);
    if (k.errorPart.empty()) {
      EXPECT_EQ(text, "");
    } else {
      EXPECT_NE(text.find(k.errorPart), std::string::npos) << text;
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    }
  }
  EXPECT_EQ(FolderEntries(dir_.path()),
            (std::vector<std::string>{"Tasks", "c.contest", "err.txt", "file.txt", "out.csv", "out.xlsx"}));
  ExpectSheetCells(TWorkbookRead(dir_ / "out.xlsx").sheets.at(0), ExpectedSummary());
  EXPECT_EQ(ReadFile(dir_.path() / "out.csv").substr(0, 3), "\xEF\xBB\xBF");
}

// ---------------------------------------------------------------------------
// Edge cases of the tables and the files.

TEST(ExportEmpty, OnlyTheHeaderRows) {
  struct Case {
    std::vector<const char*> tasks;
    std::vector<std::string> summaryHeader;
  };
  const Case cases[] = {
      {{"BAI1", "BAI2"}, {"Mã thí sinh", "BAI1", "BAI2", "Tổng điểm"}},
      {{}, {"Mã thí sinh", "Tổng điểm"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directories(dir.path() / "Tasks");
    for (const char* task : c.tasks) WriteFile(dir.path() / "Tasks" / task / "T1" / "x.inp", "1");
    TContestInfo contest;
    contest.ExamSet().SetDir(dir / "Tasks");
    const std::string out = dir / "empty.xlsx";
    ExportToExcel(contest, out);
    const TWorkbookRead book(out);
    ExpectSheetCells(book.sheets.at(0), {c.summaryHeader});
    ExpectSheetCells(book.sheets.at(1), {{"Mã thí sinh", "Bài thi", "Test", "Điểm", "Ghi chú"}});
    EXPECT_EQ(book.sheets.at(1).autoFilter, "A1:C1");
    // The score columns still share one width: that of the widest header.
    for (int col = 2; col <= static_cast<int>(c.summaryHeader.size()); ++col)
      EXPECT_DOUBLE_EQ(book.sheets.at(0).colWidths.at(col), StoredWidth(10)) << "column " << col;
  }
}

TEST(ExportNotes, TrimsLineBreaksAndEndOfFileAtBothEndsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"\r\n\x1a\r\n", ""},
      {"ok", "ok"},
      {"\r\n\r\nok\r\n\x1a", "ok"},
      {"\n a \n", " a "},
      {"line1\r\n\r\nline2", "line1\r\n\r\nline2"},
      {"\tx\t", "\tx\t"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ExportNote(in), want) << "input " << ::testing::PrintToString(in);
}

TEST(ExportCsv, QuotingNumbersAndFormulaLookalikes) {
  TExportTable table(2, 9);
  const char* texts[] = {"plain", "a,b", "say \"hi\"", "two\r\nlines", "=1+2", "-x", "@sum", "+7"};
  for (int c = 0; c < 8; ++c) table.At(0, c) = TExportCell::OfText(texts[c]);
  const double numbers[] = {0.1 + 0.2, 1e-5, 123456.789, -0.0, 1e20, -2.5, 7, 1.0 / 3};
  for (int c = 0; c < 8; ++c) table.At(1, c) = TExportCell::OfNumber(numbers[c]);
  EXPECT_EQ(CsvText(table),
            "\xEF\xBB\xBF"
            "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\",'=1+2,'-x,'@sum,'+7,\r\n"
            "0.3,0.00001,123456.789,0,100000000000000000000,-2.5,7,0.333333333333333,\r\n");
}

TEST(ExportLayout, WidthsCountCharactersNotBytes) {
  const std::pair<std::string, double> cases[] = {
      {"", 0},
      {"abc", 3},
      {"Tổng điểm", 9},
      {"To\xCC\x82\xCC\x89ng", 4},  // decomposed: combining marks take no room
      {"漢字", 4},
      {"short\r\nthe longest\nmid", 11},
  };
  for (const auto& [text, width] : cases) EXPECT_EQ(TextDisplayWidth(text), width) << text;
  EXPECT_EQ(LineCount("a\nb\r\nc"), 3);
  EXPECT_EQ(WrappedLineCount(std::string(300, 'x') + "\nshort", 255), 3);
  EXPECT_EQ(RowHeightForLines(1000), kMaxRowHeight);
  EXPECT_EQ(FittedColumnWidth(1000), kMaxColumnWidth);
}

// A long note is cut to what a cell can hold instead of failing the export.
TEST(ExportLimits, NoteLongerThanACellHolds) {
  TempDir dir;
  WriteFile(dir.path() / "Tasks" / "BAI1" / "T1" / "x.inp", "1");
  TContestInfo contest;
  contest.ExamSet().SetDir(dir / "Tasks");
  TResultE& r = contest.ResultSet().ObjF("An").ObjF("BAI1");
  r.state = jsJudged;
  TResultT& t = r.ObjF("T1");
  t.EvaluationText = std::string(40000, 'x');
  const std::string out = dir / "long.xlsx";
  ExportToExcel(contest, out);
  const TWorkbookRead book(out);
  EXPECT_EQ(book.sheets.at(1).cells.at("E4").text, std::string(32767, 'x'));
}

// ---------------------------------------------------------------------------
// Failures: a clear error, nothing left behind, an existing file untouched.

TEST(ExportErrors, BadTargetsRaiseAndLeaveNothing) {
  TempDir dir;
  WriteFile(dir.path() / "file.txt", "x");
  fs::create_directories(dir.path() / "folder");
  const std::string targets[] = {dir / "missing/out.xlsx", dir / "file.txt/out.xlsx", dir / "folder", ""};
  for (const std::string& target : targets) {
    TContestInfo contest;
    EXPECT_THROW(ExportToExcel(contest, target), Error) << target;
    EXPECT_THROW(ExportToCsv(contest, target), Error) << target;
  }
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"file.txt", "folder"}));
}

// The disk fills up while the workbook is written: the error is raised,
// the temporary file is gone and the workbook already there is untouched.
TEST(ExportErrors, FailedWriteKeepsTheOldWorkbook) {
  TempDir dir;
  WriteFile(dir.path() / "Tasks" / "BAI1" / "T1" / "x.inp", "1");
  TContestInfo contest;
  contest.ExamSet().SetDir(dir / "Tasks");
  for (int i = 0; i < 200; ++i) contest.ResultSet().ObjF("TS" + std::to_string(i)).ObjF("BAI1").state = jsNoSource;
  WriteFile(dir.path() / "out.xlsx", "old workbook");

  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const sighandler_t old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 2000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  try {
    ExportToExcel(contest, dir / "out.xlsx");
  } catch (const Error& e) {
    message = e.what();
  }
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old_limit), 0);
  ::signal(SIGXFSZ, old_handler);

  EXPECT_NE(message.find("out.xlsx"), std::string::npos) << message;
  EXPECT_EQ(ReadFile(dir.path() / "out.xlsx"), "old workbook");
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"Tasks", "out.xlsx"}));
}

// ---------------------------------------------------------------------------
// For the window program.

TEST(ExportForWindow, NewNamesInThePrivateFolder) {
  const std::string a = NewExportFileName();
  const std::string b = NewExportFileName();
  EXPECT_NE(a, b);
  for (const std::string& name : {a, b}) {
    EXPECT_EQ(fs::path(name).parent_path().string() + "/", PrivateTempDir());
    EXPECT_EQ(fs::path(name).extension(), ".xlsx");
    EXPECT_TRUE(fs::is_regular_file(name));
  }
  TContestInfo contest;
  ExportToExcel(contest, a);
  EXPECT_EQ(TWorkbookRead(a).sheetNames.size(), 2u);
  fs::remove(a);
  fs::remove(b);
  EXPECT_EQ(ExcelStartFailedMessage("/tmp/x/a.xlsx"), "Không khởi động được Excel\n/tmp/x/a.xlsx");
}

}  // namespace
}  // namespace zelkor
