#pragma once
// Undoing what a grader that died left behind, from its recovery journal
// (recovery_journal.h). Both programs do it once when they start, before
// they judge anything.
//
// For every journal in the folder whose process has ended:
//   1. the journal is claimed (a lock on the file, so that two programs
//      starting at once do not both act on it);
//   2. its workspace folders are removed (with whatever a program left in
//      them: the permissions recorded inside need nothing back then);
//   3. its permissions are put back, newest record first over all
//      journals, so that where two graders held the same path the first
//      record, made before either changed it, is the one that stays;
//   4. the file is removed, or rewritten with what could not be undone
//      (for the next start to try again).
// A path that a running grader's journal also names (for a folder: the
// folder or anything in it) is left for later: undoing it now would undo
// that grader's protection or pull its workspace away. Journals of running
// processes are only read. A journal that cannot be read (damaged, torn,
// foreign) is never acted on; it is set aside under the name
// "<journal>.broken" and named in the message. Temporary files of ended
// processes' journals are removed.
#include <string>
#include <vector>

#include "judge/recovery_journal.h"

namespace zelkor {

struct TRecoveryReport {
  int Restored = 0;                   // paths whose permissions were put back
  int Removed = 0;                    // workspace folders removed
  int Kept = 0;                       // entries left for later (running grader, failure)
  std::vector<std::string> Failures;  // what could not be undone, in words
  std::vector<std::string> Broken;    // journals set aside unread
  // One line for the user; empty when nothing was done or found.
  [[nodiscard]] std::string Message() const;
};

// Recovers the ended processes' journals in `folder`.
[[nodiscard]] TRecoveryReport RecoverJournals(const std::string& folder);

// Once per process, in the private temporary folder: the message of what
// was recovered (empty when nothing), also on later calls. A folder that
// cannot be used gives a message saying so.
[[nodiscard]] const std::string& RecoverInterruptedRuns();

}  // namespace zelkor
