/*
 * Writes the workbook, then the CSV, through the export functions. Any std::exception becomes one
 * Fail line and a false result.
 */
#include "cli/export_files.h"

#include <cstdio>
#include <exception>

#include "cli/commands.h"
#include "ui/excel_export.h"

namespace zelkor::cli {

bool WriteExports(TContestInfo& Contest, const std::string& Xlsx, const std::string& Csv, bool Announce) {
  try {
    if (!Xlsx.empty()) {
      ExportToExcel(Contest, Xlsx);
      if (Announce) std::printf("Wrote %s\n", Xlsx.c_str());
    }
    if (!Csv.empty()) {
      ExportToCsv(Contest, Csv);
      if (Announce) std::printf("Wrote %s\n", Csv.c_str());
    }
  } catch (const std::exception& e) {
    // stdout is flushed before the error line, so any "Wrote" line already printed appears before
    // it.
    std::fflush(stdout);
    (void)Fail(std::string("cannot export: ") + e.what());
    return false;
  }
  std::fflush(stdout);
  return true;
}

}  // namespace zelkor::cli
