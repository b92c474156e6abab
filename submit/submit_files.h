#pragma once
// The file work of online submission: finding submissions, filing them
// into a contestant's folder with the earlier files kept in "$History",
// and naming and writing the result logs in the "Logs" folder.
#include <string>
#include <vector>

#include "submit/submit_name.h"
#include "submit/submit_time.h"

namespace zelkor {

inline constexpr const char* kLogsFolderName = "Logs";
inline constexpr const char* kHistoryFolderName = "$History";

// The acceptable submissions among the regular files directly in `dir`,
// oldest first by the later of creation and last-write time (equal times
// in byte order of the names). Sub-folders are never searched; links,
// ".log" files and files whose name is not an acceptable submission are
// left out. A missing or unreadable folder gives an empty list.
[[nodiscard]] std::vector<TSubmitRec> ScanSubmissionDir(const std::string& dir);

// True when `file_name` is one of a contestant's files for task `ename`:
// the name is `ename` itself or `ename` followed by an extension, letter
// case of a..z ignored ("bai1.CPP" for BAI1).
[[nodiscard]] bool IsTaskFileName(const std::string& file_name, const std::string& ename);

// The name under which the file is kept in "$History":
//   TimeStampText(now) "_" HistoryMillis(arrival) with 15 digits
//   "[" contestant "][" task "]" ext
// e.g. 20190817103005123_063701721000000[an][BAI1].cpp
[[nodiscard]] std::string HistoryName(const TLocalDateTime& now, TFileTime arrival, const std::string& cname,
                                      const std::string& ename, const std::string& ext);

// Moves the contestant's files of task `ename` (any extension) from
// `contestant_dir` into its "$History" folder under HistoryName, using the
// contestant's name as stored. A name already taken in "$History" is never
// overwritten: the time stamp is taken again. Throws Error when a file
// cannot be moved.
void ArchiveOldSubmissions(const std::string& contestant_dir, const std::string& cname, const std::string& ename);

// Moves the submitted file into `contestant_dir` as EName + Ext (the task
// name as submitted), replacing a file of that name. Throws Error when it
// cannot be moved.
void AcceptSubmission(const TSubmitRec& rec, const std::string& contestant_dir);

// The file name (without folder) for the log of submission `file_name` in
// the folder `logs`: file_name + ".log", after deleting an old log of that
// name. When the old log cannot be deleted, file_name + "." +
// TimeStampText(now) + ".log", waiting 100 ms between tries until such a
// name is free or can be freed.
[[nodiscard]] std::string MakeLogName(const std::string& logs, const std::string& file_name);

// Writes the lines into logs/name: first to name + ".tmp", then renamed to
// `name` (a single attempt, replacing an older file; its outcome is not
// checked). UTF-8 with a byte-order mark; every line, the last one too,
// ends in CR LF, and line breaks inside a line are written as CR LF too.
// The ".tmp" file is created afresh, never through a link planted in its
// place. Throws Error when the ".tmp" file cannot be written.
void WriteSubmissionLog(const std::string& logs, const std::string& name, const std::vector<std::string>& lines);

}  // namespace zelkor
