/* A C program calling the installed library: the README's example, built by
   the package test with CMake (shared and static) and with pkg-config. */
#include <stdio.h>
#include <veltrane.h>

int main(void) {
  const float close[6] = {1, 2, 3, 4, 5, 6};
  float centroid[6];
  Veltrane(close, 3, 6, centroid);
  for (int i = 0; i < 6; ++i) {
    if (centroid[i] != VELTRANE_NO_VALUE)
      printf("%d: %.9g\n", i, centroid[i]);
    else
      printf("%d: no value\n", i); /* the warm-up: the first period - 1 */
  }
  /* -10/6 rounded to float is -1.66666663f */
  return centroid[1] == VELTRANE_NO_VALUE && centroid[2] == -1.66666663f ? 0 : 1;
}
