// bench-direct-calls RECORD SIMULATED_PC
//
// Makes the calls recorded by bench-record-calls (one JSON array of arguments per
// line) straight to the simulated PC, one after another, the bare minimum a caller
// must do: start it with the arguments, standard input from /dev/null, standard
// output and error into one pipe, read the pipe to its end, reap the process.
// bench/run times this against a full scan that makes the same calls.
//
// Prints one line: calls=<n> failed=<n> max_child_rss_kb=<peak RSS of the largest
// call>. Exit status 1 when a call could not be made at all.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct CallOutcome {
  bool started = false;
  int exitStatus = -1;
  long maxRssKb = 0;
};

CallOutcome call(const std::string& program, const std::vector<std::string>& args) {
  CallOutcome outcome;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return outcome;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    return outcome;
  }
  outcome.started = true;

  char buf[16384];
  while (true) {
    const ssize_t n = read(pipeFds[0], buf, sizeof buf);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(pipeFds[0]);

  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.maxRssKb = usage.ru_maxrss;
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench-direct-calls RECORD SIMULATED_PC\n");
    return 2;
  }
  std::vector<std::vector<std::string>> calls;
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::perror(argv[1]);
    return 2;
  }
  std::string line;
  try {
    while (std::getline(in, line)) {
      if (!line.empty()) calls.push_back(nlohmann::json::parse(line).get<std::vector<std::string>>());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
    return 2;
  }

  int failed = 0;
  long maxRssKb = 0;
  for (const auto& args : calls) {
    const CallOutcome o = call(argv[2], args);
    if (!o.started) {
      std::fprintf(stderr, "bench-direct-calls: cannot start %s\n", argv[2]);
      return 1;
    }
    if (o.exitStatus != 0) ++failed;
    maxRssKb = std::max(maxRssKb, o.maxRssKb);
  }
  std::printf("calls=%zu failed=%d max_child_rss_kb=%ld\n", calls.size(), failed, maxRssKb);
  return 0;
}
