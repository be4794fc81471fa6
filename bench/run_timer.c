/* Runs a command RUNS times in DIRECTORY, with standard input, output and
   error on /dev/null, and prints the median wall time in milliseconds and the
   largest peak resident memory of the runs in KB: "MEDIAN_MS PEAK_KB".
   Only the child process is timed (fork to exit), not a shell around it.
   Usage: run_timer RUNS DIRECTORY COMMAND [ARGUMENT...] */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int compare(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: run_timer RUNS DIRECTORY COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const int runs = atoi(argv[1]);
  if (runs < 1 || chdir(argv[2]) != 0) return 2;
  double* times = calloc((size_t)runs, sizeof *times);
  long peak = 0;
  for (int run = 0; run < runs; ++run) {
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      execvp(argv[3], argv + 3);
      _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child) return 1;
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "run_timer: %s failed (status %d)\n", argv[3], status);
      return 1;
    }
    times[run] = (double)(end.tv_sec - start.tv_sec) * 1e3 + (double)(end.tv_nsec - start.tv_nsec) / 1e6;
    if (usage.ru_maxrss > peak) peak = usage.ru_maxrss;
  }
  qsort(times, (size_t)runs, sizeof *times, compare);
  printf("%.2f %ld\n", times[runs / 2], peak);
  free(times);
  return 0;
}
