#pragma once
// Where zelkor-cli takes the user's compiler rules and number format from,
// for the verbs that compile or show scores (judge, watch, compile, show):
//
//   (nothing)       the configuration file at its usual place
//                   (~/.config/zelkor/Zelkor.cfg), read only when its
//                   signature names this build, as the window program reads
//                   it; a file it would not read leaves the defaults
//   --config FILE   that file, whatever its signature; one that cannot be
//                   read is an error
//   --no-config     the built-in defaults
//
// The command line never writes the configuration (nor its signature), and
// takes nothing else from it: its scratch folders stay its own.
#include <string>
#include <vector>

#include "common/env_config.h"
#include "judge/compiler_config.h"

namespace zelkor::cli {

struct TConfigChoice {
  bool none = false;  // --no-config
  std::string file;   // --config FILE
};

// When args[i] is --config (with its value) or --no-config, records it,
// moves i to its last argument and gives true; `problem` gets an error text
// for a missing value, a repeat, or both options given.
[[nodiscard]] bool TakeConfigOption(const std::vector<std::string>& args, size_t& i, TConfigChoice& choice,
                                    std::string& problem);

// Puts the chosen configuration's compiler rules into `compilers` and its
// number format into `environment`. Returns an error text for a --config
// file that cannot be read, or empty.
[[nodiscard]] std::string ApplyConfiguration(const TConfigChoice& choice, TCompilerConfig& compilers,
                                             TEnvConfig& environment);

}  // namespace zelkor::cli
