// zelkor-cli: the command-line front end over the core.
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void PrintUsage(FILE* out) {
  std::fputs(
      "Usage: zelkor-cli <command> [options]\n"
      "Commands are added as the core grows; run 'zelkor-cli help'.\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) {
    PrintUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  std::fprintf(stderr, "zelkor-cli: unknown command '%s'\n", argv[1]);
  return 2;
}
