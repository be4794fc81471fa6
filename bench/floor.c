/* The floor of a whole conversion: start a process, read the picture, and
   write as many bytes as the converter writes, in files of 54900 bytes
   (900 + 60 icons), through a buffer. Usage: floor PICTURE BYTES */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  FILE* in = fopen(argv[1], "rb");
  if (!in) return 1;
  static unsigned char buffer[1 << 16];
  unsigned long sum = 0;
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
    for (size_t i = 0; i < n; ++i) sum += buffer[i];
  fclose(in);
  long remaining = atol(argv[2]);
  for (int file = 0; remaining > 0; ++file) {
    char name[32];
    snprintf(name, sizeof name, "FLOOR%d.ico", file);
    FILE* out = fopen(name, "wb");
    if (!out) return 1;
    for (long i = 0; i < 54900 && remaining > 0; ++i, --remaining) putc((int)(sum + i) & 0xFF, out);
    if (fclose(out) != 0) return 1;
  }
  return 0;
}
