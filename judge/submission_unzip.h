#pragma once
// Unpacking a contestant's ZIP archive into the waiting folder.
//
// The archive is the contestant's: it may be crafted to write elsewhere or
// to fill the disk. Unlike a contest file, which is refused whole when one
// entry is unsafe, a submission is unpacked as far as it is harmless: an
// entry with an absolute name, a ".." part, or stored as a link is skipped,
// and once the bytes unpacked reach the budget the rest of the archive is
// skipped. Every skip is described in a line of `notes` (Vietnamese, for
// the compile log). Bytes are counted as they are written, whatever sizes
// the archive claims.
#include <cstdint>
#include <string>
#include <vector>

namespace zelkor {

// Bytes all archives of one waiting folder may unpack to, and how many
// they have so far.
struct TUnpackBudget {
  uint64_t Limit = 0;
  uint64_t Used = 0;
  [[nodiscard]] uint64_t Left() const { return Used < Limit ? Limit - Used : 0; }
};

// Unpacks `archive` below the existing folder `folder`, adding what it
// writes to budget.Used. Never throws: an archive that cannot be opened,
// or a damaged entry, ends the unpacking with a note.
void UnpackSubmission(const std::string& archive, const std::string& folder, TUnpackBudget& budget,
                      std::vector<std::string>& notes);

}  // namespace zelkor
