#include "startup/configuration_file.h"

#include <link.h>

#include <cstdio>
#include <cstring>
#include <exception>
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

// The GNU build identifier of the running program, as hex digits; empty
// when it was linked without one.
std::string ProgramBuildId() {
  std::string id;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* out = static_cast<std::string*>(data);
        // The first object reported is the program itself.
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_NOTE) continue;
          const char* p = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
          const char* end = p + ph.p_memsz;
          while (p + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) note;
            std::memcpy(&note, p, sizeof note);
            const char* name = p + sizeof note;
            const char* desc = name + ((note.n_namesz + 3) & ~3u);
            if (desc + note.n_descsz > end) break;
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
              for (size_t k = 0; k < note.n_descsz; ++k) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(desc[k]));
                *out += hex;
              }
              return 1;
            }
            p = desc + ((note.n_descsz + 3) & ~3u);
          }
        }
        return 1;
      },
      &id);
  return id;
}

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
  std::string stored;
  if (ReadSignature(file, stored) && SameTextNoCase(stored, BuildSignature())) return true;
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
  static const std::string signature = [] {
    std::string id = ProgramBuildId();
    // Without a build identifier, the moment this unit was compiled.
    return "Zelkor build " + (id.empty() ? std::string(__DATE__ " " __TIME__) : id);
  }();
  return signature;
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
