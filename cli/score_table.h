#pragma once
// The score table printed by zelkor-cli judge: one row per contestant in
// name order, one column per task, the total last. A task cell shows
// "✓ " and the score for a judged task, "ℱ" for a compile error, "∄" for
// no source, "⚠" for a failure, "?" for an unknown state, and nothing when
// the task was not judged. Columns are aligned by the width the text takes
// on a terminal, not by its bytes.
#include <string>
#include <string_view>

#include "common/contest_info.h"
#include "common/number_format.h"

namespace zelkor::cli {

// The text of one task cell.
[[nodiscard]] std::string ScoreCell(const TResultC& Contestant, const std::string& ExamName,
                                    const TNumberFormat& Format);

// Columns a UTF-8 text takes on a terminal: combining marks take none,
// East Asian wide characters two, everything else one.
[[nodiscard]] int DisplayWidth(std::string_view text);

// The whole table, one line per row, ending in a line break.
[[nodiscard]] std::string ScoreTable(const TContestInfo& Contest, const TNumberFormat& Format);

}  // namespace zelkor::cli
