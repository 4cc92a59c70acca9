// Keys typed while the scan runs: dropped from a terminal before the menu reads,
// kept when standard input is a pipe (a script's answers).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/input.h"

namespace kv {
namespace {

// Stands `fd` in for standard input while it lives.
class StandardInputAs {
 public:
  explicit StandardInputAs(int fd) : saved_(::dup(STDIN_FILENO)) { ::dup2(fd, STDIN_FILENO); }
  ~StandardInputAs() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }
  StandardInputAs(const StandardInputAs&) = delete;
  StandardInputAs& operator=(const StandardInputAs&) = delete;

 private:
  int saved_;
};

bool readable(int fd, int milliseconds) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, milliseconds) > 0 && (p.revents & POLLIN) != 0;
}

void send(int fd, std::string_view text) {
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(TypedInput, ATerminalLosesWhatWasTypedBeforeTheMenuAsks) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  {
    StandardInputAs input(terminal);
    send(master, "\n2\n");  // a stray Enter and a menu choice, typed during the scan
    ASSERT_TRUE(readable(STDIN_FILENO, 2000));
    discardTypedInput();
    EXPECT_FALSE(readable(STDIN_FILENO, 100));
    send(master, "1\n");  // what the player types once the menu is shown
    LineReader reader(standardInput());
    EXPECT_EQ(reader.readLine(), "1");
  }
  ::close(terminal);
  ::close(master);
}

TEST(TypedInput, APipeKeepsItsLines) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  send(ends[1], "\n2\n");
  ::close(ends[1]);
  {
    StandardInputAs input(ends[0]);
    discardTypedInput();
    LineReader reader(standardInput());
    EXPECT_EQ(reader.readLine(), "");
    EXPECT_EQ(reader.readLine(), "2");
  }
  ::close(ends[0]);
}

}  // namespace
}  // namespace kv
