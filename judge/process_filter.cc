// The system-call filter of a child in the job, built with libseccomp in the
// parent and exported as BPF, so that the child only has to load it.
//
//   fork, vfork                 refused (EAGAIN): no new process.
//   clone without CLONE_THREAD  refused (EAGAIN); a clone with CLONE_THREAD
//                               is a thread of the same process (the kernel
//                               insists on CLONE_VM and CLONE_SIGHAND with
//                               it), so threads keep working.
//   clone3                      refused with ENOSYS: its flags sit in memory
//                               the filter cannot read; the C library then
//                               falls back to clone, whose flags it can.
//   execve                      allowed only with the engine's path pointer
//                               (TExecPathSlot); any other pointer kills the
//                               process, so guessing is a one-shot affair.
//   execveat                    kills the process: the engine never uses it.
//   mmap MAP_SHARED|MAP_ANONYMOUS, shmget, memfd_create
//                               refused (ENOMEM) under a memory limit: the
//                               data limit does not count shared memory.
//   exit_group, exit            for every program in the job: the listener
//                               (the engine) is told before the program's
//                               memory is released, reads its peak resident
//                               set and lets the call go on. The kernel's
//                               resource usage would also count the grader's
//                               memory that the fork copied. exit too, so a
//                               last thread that leaves by exit alone is
//                               measured as well.
//   getrlimit, prlimit64        reading RLIMIT_STACK of itself: answered by
//                               the listener with the thread stack size as
//                               the soft limit. The C library takes its
//                               default thread stack from that reading, so
//                               threads get a normal stack while the main
//                               stack keeps its large limit.
//   fallocate                   the listener counts what is reserved and
//                               refuses past the output cap: a reservation
//                               beyond the end of a file (FALLOC_FL_KEEP_SIZE)
//                               escapes the file size limit.
//   another architecture        kills the process (32-bit int 0x80 calls
//                               and x32 calls have other numbers).
// Nothing else is touched; confinement of files, network and signals is the
// business of the restriction that runs before this filter is loaded.
#include "judge/process_filter.h"

#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/error.h"

namespace zelkor {
namespace {

uint64_t RandomBits() {
  uint64_t value = 0;
  if (getrandom(&value, sizeof value, 0) != sizeof value) ThrowErrno("getrandom");
  return value;
}

struct ContextDeleter {
  void operator()(scmp_filter_ctx ctx) const { seccomp_release(ctx); }
};
using Context = std::unique_ptr<void, ContextDeleter>;

void Check(int rc, const char* what) {
  if (rc < 0) throw Error(ErrnoText(std::string("Cannot build the system-call filter: ") + what, -rc));
}

void AddRule(scmp_filter_ctx ctx, uint32_t action, const char* name, unsigned count = 0,
             scmp_arg_cmp cmp = {}) {
  const int nr = seccomp_syscall_resolve_name(name);
  if (nr == __NR_SCMP_ERROR) throw Error(std::string("Unknown system call ") + name);
  Check(count ? seccomp_rule_add(ctx, action, nr, 1, cmp) : seccomp_rule_add(ctx, action, nr, 0), name);
}

std::vector<sock_filter> Export(scmp_filter_ctx ctx) {
  const int fd = memfd_create("zelkor-filter", MFD_CLOEXEC);
  if (fd < 0) ThrowErrno("memfd_create");
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  Check(seccomp_export_bpf(ctx, fd), "export");
  const off_t size = lseek(fd, 0, SEEK_CUR);
  if (size < 0) ThrowErrno("lseek");
  std::vector<sock_filter> program(static_cast<size_t>(size) / sizeof(sock_filter));
  if (pread(fd, program.data(), program.size() * sizeof(sock_filter), 0) !=
      static_cast<ssize_t>(program.size() * sizeof(sock_filter)))
    ThrowErrno("pread");
  return program;
}

}  // namespace

TExecPathSlot::TExecPathSlot() {
  // Two pages plus room for the random offset, at a random hint address in
  // the lower 2^46 bytes (the kernel picks another place if that is taken).
  size_ = 4 * 4096;
  const uint64_t bits = RandomBits();
  const uintptr_t hint = ((bits >> 16) % ((1ULL << 34) - (1ULL << 20)) + (1ULL << 20)) << 12;
  base_ = mmap(reinterpret_cast<void*>(hint), size_, PROT_READ | PROT_WRITE,
               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base_ == MAP_FAILED) {
    base_ = nullptr;
    ThrowErrno("mmap of the program path slot");
  }
  text_ = static_cast<char*>(base_) + (bits & 0x1FFF);  // any byte of the first two pages
}

TExecPathSlot::~TExecPathSlot() {
  if (base_) munmap(base_, size_);
}

const char* TExecPathSlot::Store(const std::string& path) {
  if (path.size() > kMaxPath) throw Error("Program path is too long: " + path.substr(0, 200) + "...");
  std::memcpy(text_, path.c_str(), path.size() + 1);
  return text_;
}

std::vector<sock_filter> BuildProcessFilter(const TFilterRules& rules, uint64_t exec_path) {
  Context ctx(seccomp_init(SCMP_ACT_ALLOW));
  if (!ctx) throw Error("Cannot build the system-call filter: seccomp_init failed");
  Check(seccomp_attr_set(ctx.get(), SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS), "bad architecture");
  // The child sets no_new_privs itself before it loads the program.
  Check(seccomp_attr_set(ctx.get(), SCMP_FLTATR_CTL_NNP, 0), "no_new_privs");
  if (rules.single_process) {
    AddRule(ctx.get(), SCMP_ACT_ERRNO(EAGAIN), "fork");
    AddRule(ctx.get(), SCMP_ACT_ERRNO(EAGAIN), "vfork");
    AddRule(ctx.get(), SCMP_ACT_ERRNO(EAGAIN), "clone", 1, SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0));
    AddRule(ctx.get(), SCMP_ACT_ERRNO(ENOSYS), "clone3");
    AddRule(ctx.get(), SCMP_ACT_KILL_PROCESS, "execve", 1, SCMP_A0(SCMP_CMP_NE, exec_path));
    AddRule(ctx.get(), SCMP_ACT_KILL_PROCESS, "execveat");
  }
  if (rules.memory) {
    AddRule(ctx.get(), SCMP_ACT_ERRNO(ENOMEM), "mmap", 1,
            SCMP_A3(SCMP_CMP_MASKED_EQ, MAP_SHARED | MAP_ANONYMOUS, MAP_SHARED | MAP_ANONYMOUS));
    AddRule(ctx.get(), SCMP_ACT_ERRNO(ENOMEM), "shmget");
    AddRule(ctx.get(), SCMP_ACT_ERRNO(ENOMEM), "memfd_create");
  }
  if (rules.exit_notify) {
    AddRule(ctx.get(), SCMP_ACT_NOTIFY, "exit_group");
    AddRule(ctx.get(), SCMP_ACT_NOTIFY, "exit");
  }
  if (rules.stack_notify) {
    // Reads only, of the caller itself: writes and other processes' limits
    // are the kernel's business.
    Check(seccomp_rule_add(ctx.get(), SCMP_ACT_NOTIFY, SCMP_SYS(getrlimit), 1,
                           SCMP_A0(SCMP_CMP_EQ, RLIMIT_STACK)),
          "getrlimit");
    Check(seccomp_rule_add(ctx.get(), SCMP_ACT_NOTIFY, SCMP_SYS(prlimit64), 3, SCMP_A0(SCMP_CMP_EQ, 0),
                           SCMP_A1(SCMP_CMP_EQ, RLIMIT_STACK), SCMP_A2(SCMP_CMP_EQ, 0)),
          "prlimit64");
  }
  if (rules.fallocate_notify) AddRule(ctx.get(), SCMP_ACT_NOTIFY, "fallocate");
  return Export(ctx.get());
}

const sock_fprog* TFilterCache::Get(const TFilterRules& rules) {
  if (rules == TFilterRules{}) return nullptr;
  auto it = programs_.find(rules);
  if (it == programs_.end()) {
    std::vector<sock_filter> program = BuildProcessFilter(rules, exec_path_);
    it = programs_.emplace(rules, std::make_pair(std::move(program), sock_fprog{})).first;
    // The vector's buffer stays where it is when the vector is moved.
    it->second.second.len = static_cast<unsigned short>(it->second.first.size());
    it->second.second.filter = it->second.first.data();
  }
  return &it->second.second;
}

}  // namespace zelkor
