#include "platform/input.h"

#include <memory>
#include <utility>

#include "platform/unicode.h"

namespace kv {

namespace {
constexpr std::size_t kBufferSize = 4096;
}  // namespace

LineReader::LineReader(ByteSource source) : source_(std::move(source)) {}

ByteSource textInput(std::string text) {
  auto remaining = std::make_shared<std::string>(std::move(text));
  auto offset = std::make_shared<std::size_t>(0);
  return [remaining, offset](char* buf, std::size_t cap) -> long long {
    const std::size_t n = std::min(cap, remaining->size() - *offset);
    remaining->copy(buf, n, *offset);
    *offset += n;
    return static_cast<long long>(n);
  };
}

LineReader LineReader::fromText(std::string text) { return LineReader(textInput(std::move(text))); }

std::string LineReader::readLine() {
  std::string line;
  std::size_t dropped = 0;  // bytes of this line beyond kMaxLineBytes
  // Keeps what fits of the next piece of the line and counts the rest as dropped.
  const auto take = [&](std::size_t from, std::size_t count) {
    const std::size_t room = kMaxLineBytes - line.size();
    const std::size_t kept = count < room ? count : room;
    line.append(buffer_, from, kept);
    dropped += count - kept;
  };
  while (true) {
    const std::size_t nl = buffer_.find('\n', pos_);
    if (nl != std::string::npos) {
      take(pos_, nl + 1 - pos_);
      pos_ = nl + 1;
      break;
    }
    take(pos_, buffer_.size() - pos_);
    buffer_.clear();
    pos_ = 0;
    if (ended_) break;
    if (dropped > kMaxDroppedBytes) {  // a line without end, such as /dev/zero
      ended_ = true;
      break;
    }
    char chunk[kBufferSize];
    const long long n = source_ ? source_(chunk, sizeof chunk) : 0;
    if (n <= 0) {  // end of input, or an error that is treated as one
      ended_ = true;
      break;
    }
    buffer_.assign(chunk, static_cast<std::size_t>(n));
  }
  return std::string(trimSpace(line));
}

}  // namespace kv
