/* The floor of a whole conversion: start a process, read the picture whole,
   and create each file the converter writes, same name and size, with one
   write each. Nothing beyond libc. Usage: floor PICTURE NAME SIZE... */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2 || argc % 2 != 0) return 2;
  /* In .bss: only the pages that are used are ever touched. */
  static unsigned char buffer[1 << 20];
  const int in = open(argv[1], O_RDONLY);
  if (in < 0) return 1;
  ssize_t got;
  size_t have = 0;
  while ((got = read(in, buffer + have, sizeof buffer - have)) > 0) have += (size_t)got;
  if (got < 0 || close(in) != 0) return 1;
  for (int file = 2; file < argc; file += 2) {
    const long size = atol(argv[file + 1]);
    if (size < 0 || size > (long)sizeof buffer) return 2;
    /* The bytes written are the picture's own (zeros past its end). */
    const int out = open(argv[file], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || write(out, buffer, (size_t)size) != size || close(out) != 0) return 1;
  }
  return 0;
}
