#include <veltrane.h>

int main(void) {
  const float input[5] = {1, 2, 3, 4, 5};
  float output[5];
  Veltrane(input, 3, 5, output);
  /* -10/6 rounded to float is -1.66666663f */
  return output[0] == VELTRANE_NO_VALUE && output[1] == VELTRANE_NO_VALUE &&
                 output[2] == -1.66666663f
             ? 0
             : 1;
}
