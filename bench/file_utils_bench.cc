// Speed of the file utilities on trees of the size a contest brings: the
// walker, tree copy, move and delete, and the case-insensitive lookup.
// Prints its figures; asserts nothing.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "platform/file_lookup.h"
#include "platform/file_utils.h"

namespace {

using Clock = std::chrono::steady_clock;

// One untimed-warmup-free run, in milliseconds of steady wall time.
double Millis(const std::function<void()>& work) {
  auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// folders x files, each file `size` bytes.
void MakeTree(const std::string& root, int folders, int files, size_t size) {
  // One buffer of `size` 'x' bytes is written into every file.
  const std::string content(size, 'x');
  for (int f = 0; f < folders; ++f) {
    const std::string dir = zelkor::JoinPath(root, "Test" + std::to_string(f));
    if (!zelkor::ForceDirectories(dir)) std::abort();
    for (int i = 0; i < files; ++i) std::ofstream(zelkor::JoinPath(dir, "f" + std::to_string(i) + ".inp")) << content;
  }
}

}  // namespace

int main() {
  char pattern[] = "/tmp/zelkor-bench-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so pattern then holds the created folder's path.
  if (!::mkdtemp(pattern)) return 1;
  const std::string base = pattern;
  const std::string src = zelkor::JoinPath(base, "src"), dst = zelkor::JoinPath(base, "dst");
  const int kFolders = 200, kFiles = 50;
  const size_t kSize = 4096;
  MakeTree(src, kFolders, kFiles, kSize);
  if (!zelkor::ForceDirectories(dst)) return 1;
  // Each folder counts as an entry besides its files: 200 x (50 + 1) = 10,200.
  const int entries = kFolders * (kFiles + 1);
  std::printf("tree: %d folders x %d files of %zu bytes (%d entries)\n", kFolders, kFiles, kSize, entries);

  size_t found = 0;
  double ms = Millis([&] { found = zelkor::FindFiles(src, zelkor::ffFiles | zelkor::ffFolders | zelkor::ffRecurse).size(); });
  std::printf("FindFiles recursive:        %8.1f ms  (%zu entries, %.2f us/entry)\n", ms, found, 1000 * ms / found);

  // The move below takes dst/src, so the copy is expected to land under dst as a folder named src.
  ms = Millis([&] { (void)zelkor::CopyPath(src, dst); });
  // 200 x 50 x 4096 = 40,960,000 bytes, about 39.06 MB per copy.
  std::printf("CopyPath tree:              %8.1f ms  (%.1f MB/s)\n", ms,
              kFolders * kFiles * kSize / 1048576.0 / (ms / 1000));

  ms = Millis([&] { (void)zelkor::MovePath(zelkor::JoinPath(dst, "src"), base, "moved"); });
  std::printf("MovePath tree (same fs):    %8.1f ms\n", ms);

  ms = Millis([&] { (void)zelkor::DeletePath(zelkor::JoinPath(base, "moved")); });
  // Per-entry cost uses the computed count, not what FindFiles found.
  std::printf("DeletePath tree:            %8.1f ms  (%.2f us/entry)\n", ms, 1000 * ms / entries);

  // Lookup in a folder of 5000 entries, as in a large contestants folder.
  const std::string big = zelkor::JoinPath(base, "big");
  if (!zelkor::ForceDirectories(big)) return 1;
  // 5,000 empty files, Bai0.CPP to Bai4999.CPP, opened and closed at once.
  for (int i = 0; i < 5000; ++i) std::ofstream(zelkor::JoinPath(big, "Bai" + std::to_string(i) + ".CPP"));
  const int kLookups = 200;
  ms = Millis([&] {
    // i * 25 spans 0..4975, so every name exists, but the lower-case query never matches a stored
    // name exactly.
    for (int i = 0; i < kLookups; ++i) (void)zelkor::FindFileNoCase(big, "bai" + std::to_string(i * 25) + ".cpp");
  });
  std::printf("FindFileNoCase, 5000 names: %8.3f ms per miss-of-exact lookup\n", ms / kLookups);
  ms = Millis([&] {
    // Same names in their stored case, for comparison with the case-folding path.
    for (int i = 0; i < kLookups; ++i) (void)zelkor::FindFileNoCase(big, "Bai" + std::to_string(i * 25) + ".CPP");
  });
  std::printf("FindFileNoCase, exact name: %8.3f ms per lookup\n", ms / kLookups);

  (void)zelkor::DeletePath(base);
  return 0;
}
