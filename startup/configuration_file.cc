#include "startup/configuration_file.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iterator>

#include "common/compressed_xml.h"
#include "common/env_config.h"
#include "common/file_stream.h"
#include "judge/compiler_config.h"
#include "platform/error.h"
#include "platform/file_lookup.h"
#include "platform/file_utils.h"
#include "platform/system_info.h"

namespace zelkor {

namespace {

constexpr const char* kConfigFileName = "Zelkor.cfg";
constexpr const char* kSignatureFileName = "signature";
constexpr const char* kCompilersElement = "CompilerConfigurations";
constexpr const char* kEnvironmentElement = "Environment";

std::string FolderOf(const std::string& file) {
  size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string(".") : file.substr(0, slash == 0 ? 1 : slash);
}

// The signature stored in the file, without the line end; none when the
// file cannot be read.
bool ReadSignature(const std::string& file, std::string& text) {
  try {
    TFileReadStream in(file);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    in.CheckError();
  } catch (const Error&) {
    return false;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return true;
}

void WriteSignature(const std::string& file) {
  TAtomicFileWriter out(file);
  out.Stream() << BuildSignature() << '\n';
  out.Commit();
}

// True when the file holds this build's signature; else writes it, raising
// Error when that fails, and gives false.
bool CheckSignatureOrFail(const std::string& file) {
  if (SignatureMatches(file)) return true;
  WriteSignature(file);
  return false;
}

bool WantsClean(const std::vector<std::string>& params) {
  for (const std::string& p : params)
    if (SameTextNoCase(p, "/CLEAN")) return true;
  return false;
}

void ReadConfiguration(TCompilerConfig& compilers, TEnvConfig& environment, const std::string& file) {
  TCompressedXML doc;
  doc.LoadFromFile(file);
  pugi::xml_node root = doc.FindRoot(kConfigurationRoot);
  if (!root) return;
  if (pugi::xml_node node = root.child(kCompilersElement)) compilers.XMLLoad(node);
  if (pugi::xml_node node = root.child(kEnvironmentElement)) environment.XMLLoad(node);
}

}  // namespace

const std::string& ConfigFileName() {
  static const std::string name = [] {
    std::string dir = SpecialFolderPath(sfAppData, true);
    if (dir.empty()) {
      // No home folder: the user's private temporary folder, never a
      // shared one where others could plant a configuration.
      try {
        dir = PrivateTempDir();
      } catch (const Error&) {
        return std::string();
      }
    }
    return JoinPath(dir, kConfigFileName);
  }();
  return name;
}

std::string SignatureFileName(const std::string& ConfigFile) {
  return JoinPath(FolderOf(ConfigFile), kSignatureFileName);
}

const std::string& BuildSignature() {
  // The moment this unit was compiled: every program of one build (the
  // window program, zelkor-cli) links the same compiled unit, so they share
  // the signature and each reads what the other wrote, while another build
  // compiles it anew.
  static const std::string signature = "Zelkor build " __DATE__ " " __TIME__;
  return signature;
}

std::string ExistingConfigFileName() {
  const std::string dir = SpecialFolderPath(sfAppData, false);
  std::error_code ec;
  if (dir.empty() || !std::filesystem::is_directory(dir, ec)) return {};
  return JoinPath(dir, kConfigFileName);
}

bool SignatureMatches(const std::string& SignatureFile) {
  std::string stored;
  return ReadSignature(SignatureFile, stored) && SameTextNoCase(stored, BuildSignature());
}

void ReadConfigurationFile(TCompilerConfig& Compilers, TEnvConfig& Environment, const std::string& FileName) {
  Compilers.BuildDefault();
  Environment.BuildDefault();
  try {
    if (!PathExists(FileName)) throw Error("no such file");
    ReadConfiguration(Compilers, Environment, FileName);
  } catch (const std::exception& e) {
    Compilers.BuildDefault();
    Environment.BuildDefault();
    throw Error(e.what());
  }
}

bool CheckSignature() { return CheckSignature(SignatureFileName(ConfigFileName())); }

bool CheckSignature(const std::string& SignatureFile) {
  try {
    return CheckSignatureOrFail(SignatureFile);
  } catch (const Error&) {
    return false;
  }
}

void LoadConfiguration(TCompilerConfig& Compilers, TEnvConfig& Environment) {
  LoadConfiguration(Compilers, Environment, ConfigFileName(), ParamList());
}

void LoadConfiguration(TCompilerConfig& Compilers, TEnvConfig& Environment, const std::string& FileName,
                       const std::vector<std::string>& Params) {
  Compilers.BuildDefault();
  Environment.BuildDefault();
  if (FileName.empty() || !PathExists(FileName)) return;
  if (!WantsClean(Params) && CheckSignature(SignatureFileName(FileName))) {
    try {
      ReadConfiguration(Compilers, Environment, FileName);
    } catch (const std::exception&) {
      Compilers.BuildDefault();
      Environment.BuildDefault();
    }
    return;
  }
  // A "/CLEAN" start, or a file written by another build: the defaults
  // stay, and the file is written anew at the next save.
  (void)DeletePath(FileName);
}

void SaveConfiguration(const TCompilerConfig& Compilers, const TEnvConfig& Environment) {
  SaveConfiguration(Compilers, Environment, ConfigFileName());
}

void SaveConfiguration(const TCompilerConfig& Compilers, const TEnvConfig& Environment,
                       const std::string& FileName) {
  if (FileName.empty()) throw Error("no folder for the configuration file");
  TCompressedXML doc;
  pugi::xml_node root = doc.AddRoot(kConfigurationRoot);
  Compilers.XMLSave(root.append_child(kCompilersElement));
  Environment.XMLSave(root.append_child(kEnvironmentElement));
  TFormattedXML& document = doc;  // saved by the file rule of the compressed document
  document.SaveToFile(FileName);
  (void)CheckSignatureOrFail(SignatureFileName(FileName));
}

}  // namespace zelkor
