#pragma once
// Simple case folding (to lower case) for the letters contest output uses:
// ASCII, the Latin letters of Vietnamese and other European languages
// (Latin-1, Latin Extended-A and -B pairs, Latin Extended Additional),
// Greek and Cyrillic. Other code points are returned unchanged.
namespace zelkor::judgers {

[[nodiscard]] char32_t FoldCase(char32_t cp);

}  // namespace zelkor::judgers
