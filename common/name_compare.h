#pragma once
// The name comparison every named set uses: names are compared as sequences
// of UTF-16 code units, only the 26 unaccented Latin letters match
// regardless of case, and the shorter name comes first on a tie. Names are
// UTF-8 inside the program; the result equals comparing their UTF-16 forms.
#include <string_view>

namespace zelkor {

// Negative, zero or positive as a sorts before, equal to or after b.
// At the first differing code unit the result is the difference of the two
// units after a..z are mapped to A..Z; otherwise the difference of lengths.
int CompareNames(std::string_view a, std::string_view b);

// Number of UTF-16 code units of a UTF-8 text.
int Utf16Length(std::string_view s);

}  // namespace zelkor
