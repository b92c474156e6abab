#pragma once
// The visual styles the user chooses from by name: "Default" first, then
// nine more, each a palette on the Fusion style and, where it helps, a
// style sheet. Applying one restyles every window of the application.
#include <string>
#include <vector>

namespace zelkor {

// The names in the order the settings offer them; "Default" first.
[[nodiscard]] const std::vector<std::string>& StyleNames();
// The name of the list equal to `name` without regard to letter case, or
// empty when there is none.
[[nodiscard]] std::string FindStyleName(const std::string& name);
// Applies the style of that name (letter case ignored); an unknown name
// applies "Default". Returns the name applied.
std::string ApplyVisualStyle(const std::string& name);
// The style applied last ("Default" before any).
[[nodiscard]] const std::string& CurrentStyleName();

}  // namespace zelkor
