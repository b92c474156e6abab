#pragma once
// The configuration file: the compiler rules and the environment settings,
// kept between runs in "Zelkor.cfg" in the user's configuration folder
// (~/.config/zelkor/ unless XDG_CONFIG_HOME says otherwise), as a
// compressed XML document:
//
//   <ZelkorConfiguration>
//     <CompilerConfigurations Identifier="ZELKORCompiler"> ... rules ...
//     <Environment Identifier="ZELKOREnvironment" ... />
//
// A file "signature" beside it names the build that last wrote the
// configuration. A configuration written by another build (or with no
// signature) is discarded at start-up instead of read, so that a new build
// starts from its own defaults.
//
// The operations without a file argument use ConfigFileName(); the others
// exist so that tests can use a folder of their own.
#include <string>
#include <vector>

namespace zelkor {

class TCompilerConfig;
class TEnvConfig;

inline constexpr const char* kConfigurationRoot = "ZelkorConfiguration";

// The configuration file's full path; its folder is created when missing.
// Computed on the first call and remembered.
[[nodiscard]] const std::string& ConfigFileName();
// The signature file beside a configuration file.
[[nodiscard]] std::string SignatureFileName(const std::string& ConfigFile);
// The text that identifies this build, the same in every program of it.
[[nodiscard]] const std::string& BuildSignature();

// For a reader that must never change the user's files (the command line):
// the configuration file's usual path, without creating its folder; empty
// when that folder does not exist.
[[nodiscard]] std::string ExistingConfigFileName();
// True when the signature file holds this build's signature (letter case
// ignored); never writes anything.
[[nodiscard]] bool SignatureMatches(const std::string& SignatureFile);
// Resets both configurations to their defaults and reads the file into
// them, whatever its signature; writes nothing. Throws Error when the file
// is missing or cannot be read, decompressed or parsed (the defaults are
// then in force again).
void ReadConfigurationFile(TCompilerConfig& Compilers, TEnvConfig& Environment, const std::string& FileName);

// True when the signature file existed and holds this build's signature
// (letter case ignored). When it does not, the signature is written (not
// an error when that fails: the next start then discards the file as it
// would without a signature).
[[nodiscard]] bool CheckSignature();
[[nodiscard]] bool CheckSignature(const std::string& SignatureFile);

// Resets both configurations to their defaults, then, when the file
// exists: reads it if no parameter is "/CLEAN" (any letter case) and
// CheckSignature is true; otherwise deletes it. A file that cannot be read,
// decompressed or parsed, or whose elements raise, leaves the defaults;
// nothing is reported. Never throws.
void LoadConfiguration(TCompilerConfig& Compilers, TEnvConfig& Environment);
void LoadConfiguration(TCompilerConfig& Compilers, TEnvConfig& Environment, const std::string& FileName,
                       const std::vector<std::string>& Params);

// Writes the configuration file (replacing it only once complete), then
// records this build in the signature file. Throws Error when either
// cannot be written.
void SaveConfiguration(const TCompilerConfig& Compilers, const TEnvConfig& Environment);
void SaveConfiguration(const TCompilerConfig& Compilers, const TEnvConfig& Environment,
                       const std::string& FileName);

}  // namespace zelkor
