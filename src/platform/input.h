// Standard input as a buffered line reader.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kv {

// Reads up to `cap` bytes of UTF-8 into `buf`; returns the count, 0 at the end of
// input, or a negative number on error.
using ByteSource = std::function<long long(char* buf, std::size_t cap)>;

// The process's standard input. On Windows a console is read in UTF-16 and handed
// on as UTF-8; a file or pipe is read as bytes.
ByteSource standardInput();

// Drops what was typed into the console and not read yet (keys pressed while the
// scan ran, a stray Enter among them), so that the next read waits for a new line.
// Does nothing when standard input is a file or a pipe: a script's answers stay.
void discardTypedInput();

// A fixed text served as input (scripted sessions in tests and tools).
ByteSource textInput(std::string text);

class LineReader {
 public:
  explicit LineReader(ByteSource source);
  static LineReader fromText(std::string text);

  // At most this much of a line is kept; the rest of it, up to its line feed, is
  // read and dropped, so a huge line costs no memory.
  static constexpr std::size_t kMaxLineBytes = std::size_t{64} * 1024;
  // A line still running after this many dropped bytes never ends (/dev/zero, say):
  // it is taken as the end of input, so the program does not read for ever.
  static constexpr std::size_t kMaxDroppedBytes = std::size_t{1} << 30;

  // Reads up to and including the next line feed, or to the end of input, and
  // returns it (at most kMaxLineBytes of it) with white space trimmed at both ends.
  // Once input has ended, or a read failed, every call returns an empty text without
  // reading again.
  std::string readLine();
  bool ended() const { return ended_; }

 private:
  ByteSource source_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool ended_ = false;
};

}  // namespace kv
