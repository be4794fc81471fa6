/* The floor of a whole conversion: start a process, read the picture, and
   write files of the given sizes (those the converter writes), each with one
   system call. Usage: floor PICTURE SIZE... */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  static unsigned char buffer[1 << 20];
  const int in = open(argv[1], O_RDONLY);
  if (in < 0) return 1;
  ssize_t got;
  unsigned sum = 0;
  while ((got = read(in, buffer, sizeof buffer)) > 0)
    for (ssize_t i = 0; i < got; ++i) sum += buffer[i];
  close(in);
  for (int file = 2; file < argc; ++file) {
    const long size = atol(argv[file]);
    if (size < 0 || size > (long)sizeof buffer) return 2;
    for (long i = 0; i < size; ++i) buffer[i] = (unsigned char)(sum + (unsigned)i);
    char name[32];
    snprintf(name, sizeof name, "FLOOR%d.ico", file - 2);
    const int out = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || write(out, buffer, (size_t)size) != size || close(out) != 0) return 1;
  }
  return 0;
}
