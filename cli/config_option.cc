#include "cli/config_option.h"

#include <exception>

#include "startup/configuration_file.h"
#include "platform/file_utils.h"

namespace zelkor::cli {

bool TakeConfigOption(const std::vector<std::string>& args, size_t& i, TConfigChoice& choice, std::string& problem) {
  const std::string& arg = args[i];
  if (arg != "--config" && arg != "--no-config") return false;
  if (arg == "--config") {
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      problem = "'--config' needs a value";
      return true;
    }
    if (!choice.file.empty()) problem = "'--config' given twice";
    choice.file = args[++i];
  } else {
    choice.none = true;
  }
  if (problem.empty() && choice.none && !choice.file.empty())
    problem = "give either --config or --no-config, not both";
  return true;
}

std::string ApplyConfiguration(const TConfigChoice& choice, TCompilerConfig& compilers, TEnvConfig& environment) {
  if (choice.none) return {};
  std::string file = choice.file;
  if (file.empty()) {
    // The usual file, under the window program's rule: only this build's.
    file = ExistingConfigFileName();
    if (file.empty() || !PathExists(file) || !SignatureMatches(SignatureFileName(file))) return {};
  }
  TEnvConfig stored;
  try {
    ReadConfigurationFile(compilers, stored, file);
  } catch (const std::exception& e) {
    // The usual file that cannot be read leaves the defaults, as it does
    // for the window program; a file the user named is an error.
    if (choice.file.empty()) return {};
    return "cannot read configuration '" + file + "': " + e.what();
  }
  environment.NumberFormat = stored.NumberFormat;
  return {};
}

}  // namespace zelkor::cli
