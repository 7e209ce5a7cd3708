// quillaro-bench-launch PROGRAM [ARGS...]: prints the monotonic clock (in
// seconds) on standard output, then becomes PROGRAM. tools/bench.sh takes
// the game's start-up from here to its first presented frame.
#include <time.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: quillaro-bench-launch PROGRAM [ARGS...]\n");
    return 2;
  }
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::printf("%lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
  std::fflush(stdout);
  execv(argv[1], argv + 1);
  std::perror("quillaro-bench-launch");
  return 127;
}
