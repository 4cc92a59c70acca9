// ansi-svg: a terminal capture with colour sequences in, an SVG picture out.
//
//   ansi-svg [--from TEXT] [--until TEXT] [--title TEXT] [capture-file] > picture.svg
//
// --from starts the picture at the first line containing TEXT; --until ends it
// before the first later line containing TEXT. Without a file the capture is read
// from standard input. Exit status: 0 done, 1 the capture has no such lines or
// cannot be read, 2 a usage error.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "ansi_svg.h"

namespace {

int usage() {
  std::cerr << "usage: ansi-svg [--from TEXT] [--until TEXT] [--title TEXT] [capture-file] > picture.svg\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string from;
  std::string until;
  std::string title;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string* value = nullptr;
    if (arg == "--from") {
      value = &from;
    } else if (arg == "--until") {
      value = &until;
    } else if (arg == "--title") {
      value = &title;
    } else if (!arg.empty() && arg[0] != '-' && file.empty()) {
      file = arg;
      continue;
    } else {
      return usage();
    }
    if (i + 1 >= argc) return usage();
    *value = argv[++i];
  }

  std::string capture;
  if (file.empty()) {
    capture.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "ansi-svg: cannot read " << file << "\n";
      return 1;
    }
    capture.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  const auto lines = kv::ansisvg::selectLines(kv::ansisvg::parseCapture(capture), from, until);
  if (lines.empty()) {
    std::cerr << "ansi-svg: no lines to show" << (from.empty() ? "" : " (is \"" + from + "\" in the capture?)") << "\n";
    return 1;
  }
  const std::string svg = kv::ansisvg::renderSvg(lines, title);
  std::fwrite(svg.data(), 1, svg.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
