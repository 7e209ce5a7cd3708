// quillaro-frame-digest: plays a replay script headless, like quillaro-replay,
// and prints one line per presented frame with a digest of the picture. Two
// builds that print the same lines presented the same pictures, pixel for
// pixel; it checks that a change to the platform's drawing left every frame
// as it was.
//
//   quillaro-frame-digest SCRIPT
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/kit.h"

// ScreenFlip is a C++ function: its mangled name is what the linker wraps.
extern "C" int __real__Z10ScreenFlipv();

namespace {

long gFlips = 0;

uint64_t Digest() {
  uint64_t h = 1469598103934665603ULL;  // FNV-1a over the visible 24 bits
  for (int y = 0; y < 640; ++y) {
    for (int x = 0; x < 640; ++x) {
      const uint32_t p = headless::PresentedPixel(x, y);
      for (int b = 0; b < 3; ++b) {
        h ^= (p >> (8 * b)) & 0xff;
        h *= 1099511628211ULL;
      }
    }
  }
  return h;
}

[[noreturn]] void OnScriptEnd(long read) {
  std::printf("end at read %ld after %ld flips\n", read, gFlips);
  std::fflush(stdout);
  std::exit(0);
}

}  // namespace

// Every ScreenFlip of the game comes here (linked with --wrap on its mangled name).
extern "C" int __wrap__Z10ScreenFlipv() {
  const int result = __real__Z10ScreenFlipv();
  ++gFlips;
  std::printf("%ld %ld %016llx\n", gFlips, headless::MouseReads(),
              static_cast<unsigned long long>(Digest()));
  return result;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillaro-frame-digest SCRIPT\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<headless::InputLine> lines;
  std::string error;
  if (!in || !headless::ParseScript(text, &lines, &error)) {
    std::fprintf(stderr, "quillaro-frame-digest: %s\n", error.empty() ? "cannot read" : error.c_str());
    return 2;
  }
  headless::SetScript(lines);
  headless::SetScriptEndHandler(OnScriptEnd);
  const int code = WinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL);
  std::printf("exit %d after %ld flips\n", code, gFlips);
  return 0;
}
