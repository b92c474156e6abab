#pragma once
// What every compiler run gets, security mode or not: no device file can be
// read. A source that includes /dev/zero or /dev/urandom would otherwise
// feed the compiler without end. Landlock has no "everything but", so the
// rule set grants every right below each top-level folder except /dev, and
// reading and writing /dev/null alone below /dev; the other files of /dev
// (and the folders mounted below it) cannot be opened. A path through /proc
// (/proc/self/fd/...) to a device lands on the same device and is refused as
// well. Listing "/" still works.
//
// It comes after the restriction the caller set (the confinement of
// security mode, with its account switch), which it wraps; the two Landlock
// layers hold together, so the compiler gets what both allow. Network and
// signals are left alone. A kernel without Landlock gets nothing here.
#include <string>
#include <vector>

#include "judge/child_restriction.h"
#include "judge/landlock.h"
#include "platform/unique_fd.h"

#include <optional>

namespace zelkor {

class TCompileRestriction final : public IChildRestriction {
 public:
  // Opens the top-level folders; throws Error when "/" cannot be read.
  TCompileRestriction();

  // The restriction applied first; nullptr for none. Not owned.
  void SetInner(IChildRestriction* inner) { inner_ = inner; }
  // False when the kernel has no Landlock: the restriction then does
  // nothing of its own.
  bool Active() const { return abi_ >= 1; }

  void Prepare() override;
  int ApplyInChild() noexcept override;

 private:
  struct TGrant {
    UniqueFd fd;
    uint64_t access;
    bool is_dir;
  };
  [[nodiscard]] int GrantViewInChild() const noexcept;

  int abi_;
  std::vector<TGrant> grants_;
  std::vector<std::string> top_folders_;  // every top-level folder but /dev
  IChildRestriction* inner_ = nullptr;
  std::optional<landlock::TRuleset> ruleset_;
};

}  // namespace zelkor
