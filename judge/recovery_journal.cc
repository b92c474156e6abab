/*
 * Keeps, for each process, an on-disk list of changes still to be undone, so that a later start
 * can reverse them after this process ends. Each entry becomes one text line, with paths and
 * access lists in hex. A trailing FNV-1a sum lets DecodeJournal reject any text that is not
 * exactly what EncodeJournal wrote. Process identities pair the boot id with the start time from
 * /proc/<pid>/stat, so a reused pid is not taken for its predecessor. TRecoveryJournal guards its
 * entries with a mutex, and every Record or Forget rewrites the whole file under the next version
 * number before removing the previous one; when no entries remain, the file is deleted and the
 * version goes back to 0.
 */
#include "judge/recovery_journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/error.h"
#include "platform/file_utils.h"
#include "platform/system_info.h"
#include "platform/temp_file.h"
#include "platform/write_all.h"

namespace zelkor {
namespace {

// DecodeJournal requires the first line to equal this text exactly.
constexpr char kHeader[] = "zelkor-journal 1";
// sizeof counts the terminating NUL, so sizeof kTempSuffix is 5 while the suffix itself is 4
// characters.
constexpr char kTempSuffix[] = ".tmp";

// A missing or unreadable file yields an empty string rather than an error; each caller treats
// empty text as a failure.
std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct TProcStat {
  char State = '?';
  uint64_t StartTime = 0;
};

// Fields 3 (state) and 22 (start time) of /proc/<pid>/stat; the command
// name (field 2) is in parentheses and may hold blanks and parentheses.
std::optional<TProcStat> ReadProcStat(pid_t pid) {
  const std::string text = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
  // The last ')' is used, so a command name such as "a) b" cannot shift the fields that follow it.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  TProcStat stat;
  std::string skip;
  fields >> stat.State;
  // After field 3, skips the 18 words of fields 4 to 21; if the stream fails early, the read of
  // field 22 below also fails and nullopt is returned.
  for (int field = 4; field < 22 && fields; ++field) fields >> skip;
  if (!(fields >> stat.StartTime)) return std::nullopt;
  return stat;
}

// 64-bit FNV-1a, used only as the journal's check sum in the "end" line.
uint64_t Fnv1a(const std::string& text) {
  uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ULL;
  return hash;
}

// Two lowercase digits per byte, so "A/" becomes "412f"; empty input becomes "-" so that the
// whitespace-split field is never missing.
std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out.empty() ? "-" : out;
}

// Inverse of Hex: an odd length or any non-hex pair gives nullopt, and "-" gives the empty string.
std::optional<std::string> Unhex(const std::string& text) {
  if (text == "-") return std::string();
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    if (ec != std::errc() || end != text.data() + i + 2) return std::nullopt;
    out.push_back(static_cast<char>(value));
  }
  return out;
}

// An access list: "-" for none, "=" + hex for one (possibly empty).
std::string AclField(const std::optional<std::string>& acl) { return acl ? "=" + Hex(*acl) : "-"; }

// The outer nullopt means malformed, the inner nullopt means no list; AclField writes an empty
// list as "=-", which decodes to an empty string here.
std::optional<std::optional<std::string>> ParseAclField(const std::string& field) {
  if (field == "-") return std::optional<std::string>();
  if (field.empty() || field[0] != '=') return std::nullopt;
  std::optional<std::string> bytes = Unhex(field.substr(1));
  if (!bytes) return std::nullopt;
  return std::optional<std::string>(std::move(*bytes));
}

template <class T>
bool ParseNumber(const std::string& text, T& value, int base = 10) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return ec == std::errc() && end == text.data() + text.size();
}

// A folder line has 4 fields and a permissions line has 11; the mode is written in octal without a
// prefix, so 0755 appears as "755" and ParseEntry reads it back in base 8.
std::string EntryLine(const TJournalEntry& e) {
  std::ostringstream line;
  if (e.Kind == TJournalEntry::Folder) {
    line << "folder " << e.Id << ' ' << e.Time << ' ' << Hex(e.Path);
  } else {
    const TPathPermissions& p = e.Saved;
    line << "permissions " << e.Id << ' ' << e.Time << ' ' << Hex(e.Path) << ' ' << p.Dev << ' '
         << p.Ino << ' ' << std::oct << p.Mode << std::dec << ' ' << p.Uid << ' ' << p.Gid << ' '
         << AclField(p.AccessAcl) << ' ' << AclField(p.DefaultAcl);
  }
  return line.str();
}

// The field counts must match exactly, the path must decode to a non-empty string, and a mode
// above 07777 is rejected.
std::optional<TJournalEntry> ParseEntry(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> f;
  for (std::string word; in >> word;) f.push_back(word);
  TJournalEntry e;
  if (f.size() < 4) return std::nullopt;
  std::optional<std::string> path = Unhex(f[3]);
  if (!ParseNumber(f[1], e.Id) || !ParseNumber(f[2], e.Time) || !path || path->empty())
    return std::nullopt;
  e.Path = *path;
  if (f[0] == "folder" && f.size() == 4) {
    e.Kind = TJournalEntry::Folder;
    return e;
  }
  if (f[0] != "permissions" || f.size() != 11) return std::nullopt;
  e.Kind = TJournalEntry::Permissions;
  TPathPermissions& p = e.Saved;
  auto access = ParseAclField(f[9]);
  auto fallback = ParseAclField(f[10]);
  if (!ParseNumber(f[4], p.Dev) || !ParseNumber(f[5], p.Ino) || !ParseNumber(f[6], p.Mode, 8) ||
      p.Mode > 07777 || !ParseNumber(f[7], p.Uid) || !ParseNumber(f[8], p.Gid) || !access ||
      !fallback)
    return std::nullopt;
  p.AccessAcl = *access;
  p.DefaultAcl = *fallback;
  return e;
}

std::string OwnerLine(const TProcessIdentity& o) {
  return "owner " + Hex(o.Boot) + " " + std::to_string(o.Pid) + " " + std::to_string(o.StartTime);
}

// Wall-clock nanoseconds; the value orders entries for undoing and is not a monotonic clock.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Computed once per process; trailing newline or blanks are stripped, and an unreadable file gives
// "unknown".
const std::string& CurrentBootId() {
  static const std::string boot = [] {
    std::string id = ReadSmallFile("/proc/sys/kernel/random/boot_id");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id.empty() ? std::string("unknown") : id;
  }();
  return boot;
}

std::optional<TProcessIdentity> IdentityOf(pid_t pid) {
  std::optional<TProcStat> stat = ReadProcStat(pid);
  // States Z and X count as ended, so a zombie has no identity.
  if (!stat || stat->State == 'Z' || stat->State == 'X') return std::nullopt;
  return TProcessIdentity{CurrentBootId(), pid, stat->StartTime};
}

// The cache is per thread and keyed by pid, so a forked child recomputes it; if its own stat
// cannot be read, StartTime is 0.
const TProcessIdentity& ThisProcess() {
  // Read again after a fork: a child is another process.
  static thread_local TProcessIdentity cached;
  if (cached.Pid != ::getpid()) {
    std::optional<TProcessIdentity> self = IdentityOf(::getpid());
    cached = self ? *self : TProcessIdentity{CurrentBootId(), ::getpid(), 0};
  }
  return cached;
}

// A journal from an earlier boot always counts as dead; otherwise a differing start time reveals
// that the pid was reused.
bool IsAlive(const TProcessIdentity& process) {
  if (process.Boot != CurrentBootId()) return false;
  std::optional<TProcessIdentity> now = IdentityOf(process.Pid);
  return now && now->StartTime == process.StartTime;
}

std::string EncodeJournal(const TJournalContent& content) {
  std::string text = std::string(kHeader) + "\n" + OwnerLine(content.Owner) + "\n";
  for (const TJournalEntry& e : content.Entries) text += EntryLine(e) + "\n";
  char sum[40];
  // The sum covers the header, the owner line and every entry line, each including its newline.
  std::snprintf(sum, sizeof sum, "end %016llx\n", static_cast<unsigned long long>(Fnv1a(text)));
  return text + sum;
}

std::optional<TJournalContent> DecodeJournal(const std::string& text) {
  // The last "\nend " is used, and body keeps that newline, so the sum is taken over the same
  // bytes EncodeJournal summed.
  const size_t end_at = text.rfind("\nend ");
  if (end_at == std::string::npos) return std::nullopt;
  const std::string body = text.substr(0, end_at + 1);
  char sum[40];
  std::snprintf(sum, sizeof sum, "end %016llx\n", static_cast<unsigned long long>(Fnv1a(body)));
  // Everything after body must be exactly "end <16 hex digits>\n"; any extra or missing byte
  // rejects the text.
  if (text.compare(end_at + 1, std::string::npos, sum) != 0) return std::nullopt;
  std::istringstream lines(body);
  std::string line;
  if (!std::getline(lines, line) || line != kHeader) return std::nullopt;
  TJournalContent content;
  {
    if (!std::getline(lines, line)) return std::nullopt;
    std::istringstream in(line);
    std::string word, boot_hex, pid, start, extra;
    in >> word >> boot_hex >> pid >> start;
    std::optional<std::string> boot = Unhex(boot_hex);
    // The owner line must have exactly four words and a non-empty boot id.
    if (word != "owner" || !boot || boot->empty() || (in >> extra) ||
        !ParseNumber(pid, content.Owner.Pid) || !ParseNumber(start, content.Owner.StartTime))
      return std::nullopt;
    content.Owner.Boot = *boot;
  }
  // Every remaining line must parse; a blank line has fewer than 4 fields, so it fails the whole
  // journal.
  while (std::getline(lines, line)) {
    std::optional<TJournalEntry> entry = ParseEntry(line);
    if (!entry) return std::nullopt;
    content.Entries.push_back(std::move(*entry));
  }
  return content;
}

// Boot "b", pid 42, start 900 and version 3 give "journal-b-42-900.3".
std::string JournalFileName(const TProcessIdentity& owner, uint64_t version) {
  return kJournalPrefix + owner.Boot + "-" + std::to_string(owner.Pid) + "-" +
         std::to_string(owner.StartTime) + "." + std::to_string(version);
}

std::optional<TProcessIdentity> JournalOwnerOf(const std::string& file_name, bool* temporary,
                                               uint64_t* version) {
  // A temporary file beside a journal: "." + name + ".<8 hex digits>.tmp".
  std::string name = file_name;
  const bool is_temp = !name.empty() && name[0] == '.';
  if (is_temp) {
    if (name.size() < 2 + sizeof kTempSuffix || name.compare(name.size() - 4, 4, kTempSuffix) != 0)
      return std::nullopt;
    // For ".journal-b-42-900.3.ab12cd34.tmp", this finds the dot before "ab12cd34", and the name
    // below becomes "journal-b-42-900.3".
    const size_t dot = name.rfind('.', name.size() - sizeof kTempSuffix);
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    name = name.substr(1, dot - 1);
  }
  if (name.rfind(kJournalPrefix, 0) != 0) return std::nullopt;
  const size_t dot = name.rfind('.');
  // The pid and start time lie between the last two dashes before the final dot, so dashes inside
  // the boot id do not matter.
  const size_t last = name.rfind('-', dot);
  const size_t middle = last == std::string::npos || last == 0 ? std::string::npos : name.rfind('-', last - 1);
  const size_t prefix = sizeof kJournalPrefix - 1;
  if (dot == std::string::npos || middle == std::string::npos || middle <= prefix) return std::nullopt;
  TProcessIdentity owner;
  uint64_t number = 0;
  owner.Boot = name.substr(prefix, middle - prefix);
  if (!ParseNumber(name.substr(middle + 1, last - middle - 1), owner.Pid) ||
      !ParseNumber(name.substr(last + 1, dot - last - 1), owner.StartTime) ||
      !ParseNumber(name.substr(dot + 1), number) || owner.Pid <= 0 || number == 0)
    return std::nullopt;
  if (temporary) *temporary = is_temp;
  if (version) *version = number;
  return owner;
}

void WriteFileAtomically(const std::string& path, const std::string& text) {
  const std::string failure = "Không ghi được nhật ký khôi phục " + path;
  // The temporary file is created with mode 0600 beside the target, so the rename stays within one
  // folder.
  TTempFile temp = CreateTempBeside(path, failure, 0600);
  try {
    WriteAllOrThrow(temp.Fd.Get(), text, failure);
    // Release hands the descriptor over, so it is closed exactly once and a close error is
    // reported.
    if (::close(temp.Fd.Release()) != 0) ThrowErrno(failure);
    if (::rename(temp.Path.c_str(), path.c_str()) != 0) ThrowErrno(failure);
  } catch (...) {
    ::unlink(temp.Path.c_str());
    throw;
  }
}

TRecoveryJournal::TRecoveryJournal(std::string folder, TProcessIdentity owner)
    : folder_(std::move(folder)) {
  content_.Owner = std::move(owner);
}

std::string TRecoveryJournal::FilePath() {
  std::lock_guard lock(mutex_);
  if (folder_.empty()) folder_ = PrivateTempDir();
  // With version 0, nothing is on disk yet; the name returned is that of version 1, which the
  // first record will write.
  return JoinPath(folder_, JournalFileName(content_.Owner, version_ == 0 ? 1 : version_));
}

std::vector<TJournalEntry> TRecoveryJournal::Entries() const {
  std::lock_guard lock(mutex_);
  return content_.Entries;
}

uint64_t TRecoveryJournal::RecordPermissions(const std::string& path, const TPathPermissions& saved) {
  TJournalEntry e;
  e.Kind = TJournalEntry::Permissions;
  e.Path = path;
  e.Saved = saved;
  return Record(std::move(e));
}

uint64_t TRecoveryJournal::RecordFolder(const std::string& path) {
  TJournalEntry e;
  e.Kind = TJournalEntry::Folder;
  e.Path = path;
  return Record(std::move(e));
}

uint64_t TRecoveryJournal::Record(TJournalEntry entry) {
  // The next start may run in another folder.
  std::error_code ec;
  // An absolute, normalized path without trailing slashes keeps the entry valid for a start from
  // another working folder; "/" stays as it is.
  const std::filesystem::path absolute = std::filesystem::absolute(entry.Path, ec);
  if (ec) throw Error(ErrnoText("Không ghi được nhật ký khôi phục cho " + entry.Path, ec.value()));
  entry.Path = absolute.lexically_normal().string();
  while (entry.Path.size() > 1 && entry.Path.back() == '/') entry.Path.pop_back();
  std::lock_guard lock(mutex_);
  // The id is taken before writing; if the write fails, the entry is removed but the id is not
  // reused.
  entry.Id = next_id_++;
  entry.Time = NowNs();
  content_.Entries.push_back(std::move(entry));
  try {
    WriteLocked();
  } catch (...) {
    content_.Entries.pop_back();
    throw;
  }
  return content_.Entries.back().Id;
}

void TRecoveryJournal::Forget(const std::vector<uint64_t>& ids) noexcept {
  // With no ids, or when none match below, the file is not rewritten.
  if (ids.empty()) return;
  std::lock_guard lock(mutex_);
  auto& entries = content_.Entries;
  const size_t before = entries.size();
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&ids](const TJournalEntry& e) {
                                 return std::find(ids.begin(), ids.end(), e.Id) != ids.end();
                               }),
                entries.end());
  if (entries.size() == before) return;
  try {
    WriteLocked();
  } catch (...) {
  }
}

// The caller holds mutex_.
void TRecoveryJournal::WriteLocked() {
  if (folder_.empty()) folder_ = PrivateTempDir();
  const std::string current = JoinPath(folder_, JournalFileName(content_.Owner, version_));
  if (content_.Entries.empty()) {
    // Version 0 means no file exists; an already missing file is accepted.
    if (version_ != 0 && ::unlink(current.c_str()) != 0 && errno != ENOENT)
      ThrowErrno("Không xóa được nhật ký khôi phục " + current);
    version_ = 0;
    return;
  }
  // From version 2, this writes .3 and then removes .2; between the two steps both exist and the
  // higher one counts.
  WriteFileAtomically(JoinPath(folder_, JournalFileName(content_.Owner, version_ + 1)),
                      EncodeJournal(content_));
  // Superseded now; a leftover would be removed by the recovery.
  if (version_ != 0) ::unlink(current.c_str());
  ++version_;
}

TRecoveryJournal& ProcessJournal() {
  // Created on the first call, with the identity of the process and thread making that call.
  static TRecoveryJournal journal;
  return journal;
}

}  // namespace zelkor
