/* The floor of `quorvel-pages sizes` at header depth: each file opened, its first 64 KiB read
   and closed, nothing measured. Prints the microseconds of the loop. */
#include <fcntl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  static unsigned char buffer[64 * 1024];
  struct timespec start, end;
  long total = 0;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (int i = 1; i < argc; ++i) {
    const int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) total += n;
    close(fd);
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  printf("%ld %ld\n", (long)((end.tv_sec - start.tv_sec) * 1000000L +
                             (end.tv_nsec - start.tv_nsec) / 1000L), total);
  return 0;
}
