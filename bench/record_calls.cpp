// bench-record-calls: put first on PATH as powershell.exe while bench/run records a
// scan. It appends its arguments, as one JSON array on one line, to the file named
// by KV_BENCH_RECORD, then becomes the simulated PC (<bin>/simpc/powershell.exe, the
// folder beside its own), which answers the call as usual.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>

namespace {

std::string ownDirectory() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0) return ".";
  const std::string self(buf, static_cast<std::size_t>(n));
  const std::size_t slash = self.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

void record(int argc, char** argv) {
  const char* path = std::getenv("KV_BENCH_RECORD");
  if (path == nullptr || *path == '\0') return;
  std::string line;
  try {
    nlohmann::json args = nlohmann::json::array();
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    line = args.dump() + "\n";
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench-record-calls: cannot record the arguments: %s\n", e.what());
    return;
  }
  std::FILE* f = std::fopen(path, "ab");
  if (f == nullptr) {
    std::perror(path);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  record(argc, argv);
  const std::string simulatedPc = ownDirectory() + "/../simpc/powershell.exe";
  execv(simulatedPc.c_str(), argv);
  std::perror(simulatedPc.c_str());
  return 127;
}
