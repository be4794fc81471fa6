/* Times two commands interleaved: PAIRS pairs of runs, the two commands one
   right after the other (which goes first alternates from pair to pair), so
   that both meet the same load of a shared machine. Each run has standard
   input, output and error on /dev/null and is timed alone, fork to exit, with
   no shell around it. A few pairs are run first and not counted.
   Prints one line:
     RATIO_MEDIAN RATIO_Q1 RATIO_Q3 A_MS B_MS A_PEAK_KB B_PEAK_KB A_FAULTS B_FAULTS
   RATIO is A's time over B's within a pair; the quartiles give its spread.
   A_MS and B_MS are median times, PEAK_KB the largest peak resident memory of
   the runs (getrusage; it includes what the timer itself had resident at the
   fork, which is less than either program's own), FAULTS the median page
   faults (minor and major) of a run.
   Usage: run_timer PAIRS DIRECTORY COMMAND_A [ARGUMENT...] -- COMMAND_B [ARGUMENT...] */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kWarmUpPairs = 3 };

struct Run {
  double ms;
  long peakKb;
  long faults;
};

static int compareDoubles(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

/* The value at fraction `at` (0 to 1) of the sorted values, interpolated. */
static double quantile(double* values, int count, double at) {
  qsort(values, (size_t)count, sizeof *values, compareDoubles);
  const double place = at * (count - 1);
  const int below = (int)place;
  if (below + 1 >= count) return values[count - 1];
  return values[below] + (place - below) * (values[below + 1] - values[below]);
}

static struct Run runOnce(char** command) {
  struct Run run = {0, 0, 0};
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = fork();
  if (child < 0) exit(1);
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execvp(command[0], command);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) exit(1);
  clock_gettime(CLOCK_MONOTONIC, &end);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "run_timer: %s failed (status %d)\n", command[0], status);
    exit(1);
  }
  run.ms = (double)(end.tv_sec - start.tv_sec) * 1e3 + (double)(end.tv_nsec - start.tv_nsec) / 1e6;
  run.peakKb = usage.ru_maxrss;
  run.faults = usage.ru_minflt + usage.ru_majflt;
  return run;
}

int main(int argc, char** argv) {
  int split = 0;
  for (int i = 3; i < argc; ++i)
    if (strcmp(argv[i], "--") == 0) split = i;
  const int pairs = argc > 1 ? atoi(argv[1]) : 0;
  if (argc < 6 || split <= 3 || split == argc - 1 || pairs < 1) {
    fprintf(stderr, "usage: run_timer PAIRS DIRECTORY COMMAND_A [ARGUMENT...] -- COMMAND_B [ARGUMENT...]\n");
    return 2;
  }
  if (chdir(argv[2]) != 0) return 2;
  argv[split] = NULL;
  char** commands[2] = {argv + 3, argv + split + 1};
  double* ratios = calloc((size_t)pairs, sizeof *ratios);
  double* times[2] = {calloc((size_t)pairs, sizeof(double)), calloc((size_t)pairs, sizeof(double))};
  double* faults[2] = {calloc((size_t)pairs, sizeof(double)), calloc((size_t)pairs, sizeof(double))};
  long peak[2] = {0, 0};
  if (ratios == NULL || times[0] == NULL || times[1] == NULL || faults[0] == NULL || faults[1] == NULL) return 1;
  for (int pair = -kWarmUpPairs; pair < pairs; ++pair) {
    struct Run runs[2];
    const int first = pair & 1;
    runs[first] = runOnce(commands[first]);
    runs[1 - first] = runOnce(commands[1 - first]);
    if (pair < 0) continue;
    ratios[pair] = runs[0].ms / runs[1].ms;
    for (int which = 0; which < 2; ++which) {
      times[which][pair] = runs[which].ms;
      faults[which][pair] = (double)runs[which].faults;
      if (runs[which].peakKb > peak[which]) peak[which] = runs[which].peakKb;
    }
  }
  const double q1 = quantile(ratios, pairs, 0.25), median = quantile(ratios, pairs, 0.5),
               q3 = quantile(ratios, pairs, 0.75);
  printf("%.3f %.3f %.3f %.3f %.3f %ld %ld %.0f %.0f\n", median, q1, q3, quantile(times[0], pairs, 0.5),
         quantile(times[1], pairs, 0.5), peak[0], peak[1], quantile(faults[0], pairs, 0.5),
         quantile(faults[1], pairs, 0.5));
  return 0;
}
