/*
 * Lists the acceptable submissions of a folder in arrival order, moves a contestant's earlier
 * files of a task into "$History" under names that never collide, moves a new submission into the
 * contestant's folder, and picks and writes its result log. EntryNames feeds both the scan and the
 * archiving, and LogText builds the exact bytes written by WriteSubmissionLog. Each log is written
 * to a ".tmp" file first and only then renamed to the name MakeLogName chose.
 */
#include "submit/submit_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/error.h"
#include "platform/file_lookup.h"
#include "platform/file_utils.h"
#include "platform/unique_dir.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"

namespace zelkor {
namespace {

// The names of the entries directly in `dir` ("." and ".." left out).
std::vector<std::string> EntryNames(const std::string& dir) {
  std::vector<std::string> names;
  // A folder that cannot be opened yields an empty list rather than an error, so callers see it as
  // an empty folder.
  const UniqueDir d(::opendir(dir.c_str()));
  if (!d) return names;
  while (const dirent* e = ::readdir(d.get())) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  }
  return names;
}

// The text of a log: a UTF-8 byte-order mark, then every line ended by
// CR LF, with line breaks inside a line (CR LF, LF or CR) made CR LF.
std::string LogText(const std::vector<std::string>& lines) {
  std::string text = "\xEF\xBB\xBF";
  for (const std::string& line : lines) {
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '\r' || c == '\n') {
        text += "\r\n";
        // CR directly followed by LF counts as one break; "a\rb" and "a\r\nb" both give "a\r\nb",
        // while "a\n\rb" gives two breaks.
        if (c == '\r' && i + 1 < line.size() && line[i + 1] == '\n') ++i;
      } else {
        text += c;
      }
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace

std::vector<TSubmitRec> ScanSubmissionDir(const std::string& dir) {
  struct TFound {
    TFileTime arrival;
    TSubmitRec rec;
  };
  std::vector<TFound> found;
  for (const std::string& name : EntryNames(dir)) {
    const std::string path = JoinPath(dir, name);
    const std::optional<TEntryFacts> facts = ExamineEntry(path);
    // Entries that cannot be examined or are not regular files are skipped before their name is
    // parsed.
    if (!facts || !facts->Regular) continue;
    TSubmitRec rec = ParseSubmitName(path);
    if (IsAcceptableSubmission(rec)) found.push_back({facts->Arrival, std::move(rec)});
  }
  // Arrival decides first; equal arrivals fall back to byte order of FileName, so the order is the
  // same on every scan.
  std::sort(found.begin(), found.end(), [](const TFound& a, const TFound& b) {
    if (a.arrival != b.arrival) return a.arrival < b.arrival;
    return a.rec.FileName < b.rec.FileName;
  });
  std::vector<TSubmitRec> result;
  result.reserve(found.size());
  for (TFound& f : found) result.push_back(std::move(f.rec));
  return result;
}

bool IsTaskFileName(const std::string& file_name, const std::string& ename) {
  if (file_name.size() < ename.size() || !SameTextNoCase(std::string_view(file_name).substr(0, ename.size()), ename))
    return false;
  // The prefix alone is not enough: for "bai10.cpp" and task "bai1" the byte after the prefix is
  // '0', not '.', so the result is false.
  return file_name.size() == ename.size() || file_name[ename.size()] == '.';
}

std::string HistoryName(const TLocalDateTime& now, TFileTime arrival, const std::string& cname,
                        const std::string& ename, const std::string& ext) {
  char millis[32];
  // Integer precision pads with leading zeros to at least 15 digits, e.g. 42 becomes
  // "000000000000042".
  std::snprintf(millis, sizeof millis, "%.15" PRId64, HistoryMillis(arrival));
  return TimeStampText(now) + "_" + millis + "[" + cname + "][" + ename + "]" + ext;
}

void ArchiveOldSubmissions(const std::string& contestant_dir, const std::string& cname, const std::string& ename) {
  std::vector<std::string> files;
  for (const std::string& name : EntryNames(contestant_dir)) {
    if (!IsTaskFileName(name, ename)) continue;
    const std::optional<TEntryFacts> facts = ExamineEntry(JoinPath(contestant_dir, name));
    // Folders and entries that cannot be examined stay in place.
    if (facts && !facts->Folder) files.push_back(name);
  }
  if (files.empty()) return;
  const std::string history = JoinPath(contestant_dir, kHistoryFolderName);
  (void)ForceDirectories(history);  // MoveFileOrFail tries again and reports a failure
  for (const std::string& name : files) {
    const std::string path = JoinPath(contestant_dir, name);
    const std::optional<TEntryFacts> facts = ExamineEntry(path);
    // A file whose facts cannot be read is still archived, with a default-constructed arrival in
    // its name.
    const TFileTime arrival = facts ? facts->Arrival : TFileTime{};
    std::string target = HistoryName(ToLocalDateTime(std::chrono::system_clock::now()), arrival, cname, ename,
                                     ExtractExt(name));
    // Two files of one time stamp and arrival (BAI1.cpp and bai1.cpp) must
    // not overwrite each other: wait for the next millisecond.
    while (PathExists(JoinPath(history, target))) {
      // Only the time stamp can change between tries because the arrival is fixed, so waiting a
      // millisecond yields a new name.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      target = HistoryName(ToLocalDateTime(std::chrono::system_clock::now()), arrival, cname, ename,
                           ExtractExt(name));
    }
    MoveFileOrFail(path, history, target);
  }
}

void AcceptSubmission(const TSubmitRec& rec, const std::string& contestant_dir) {
  MoveFileOrFail(rec.Dir + rec.FileName, contestant_dir, rec.EName + rec.Ext);
}

std::string MakeLogName(const std::string& logs, const std::string& file_name) {
  std::string name = file_name + ".log";
  // The plain name is kept when no such file exists or the old one is deleted; only a failed
  // delete leads to time-stamped names.
  if (!PathExists(JoinPath(logs, name)) || DeletePath(JoinPath(logs, name))) return name;
  for (;;) {
    name = file_name + "." + TimeStampText(std::chrono::system_clock::now()) + ".log";
    const std::string path = JoinPath(logs, name);
    if (!PathExists(path) || DeletePath(path)) return name;
    // The loop returns only once some time-stamped name is free or freed, retrying with the
    // current time every 100 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void WriteSubmissionLog(const std::string& logs, const std::string& name, const std::vector<std::string>& lines) {
  const std::string tmp_name = name + ".tmp";
  const std::string tmp = JoinPath(logs, tmp_name);
  (void)DeleteOnce(tmp);  // a left-over, or a link someone put there
  // O_EXCL together with O_NOFOLLOW makes creation fail if anything, a link included, is still at
  // the path after the delete.
  UniqueFd file(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!file.Valid()) ThrowErrno("cannot create the submission log " + tmp);
  try {
    WriteAllOrThrow(file.Get(), LogText(lines), "cannot write the submission log " + tmp);
    // Release hands the descriptor over so UniqueFd does not close it a second time, and a failing
    // close counts as a write failure.
    if (::close(file.Release()) != 0) ThrowErrno("cannot write the submission log " + tmp);
  } catch (...) {
    ::unlink(tmp.c_str());
    // The partial ".tmp" file is removed before the error goes on to the caller.
    throw;
  }
  (void)MoveOnce(tmp, logs, name);
}

}  // namespace zelkor
