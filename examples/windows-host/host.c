/* A Windows host loading Veltrane.dll as the README shows, every result
   checked. The release test builds it 32-bit and 64-bit and runs each under
   Wine with the DLL of its own bitness and with the other one. */
#include <stdint.h>
#include <stdio.h>
#include <windows.h>

typedef void(__cdecl *VeltraneFn)(const float *, int32_t, int32_t, float *);

int main(void) {
  const float close[6] = {1, 2, 3, 4, 5, 6};
  float centroid[6];
  HMODULE module = LoadLibraryA("Veltrane.dll");
  if (!module) {
    /* ERROR_BAD_EXE_FORMAT (193, "%1 is not a valid Win32 application"): a
       DLL of the other bitness; ERROR_MOD_NOT_FOUND (126): none found */
    fprintf(stderr, "cannot load Veltrane.dll: error %lu\n", GetLastError());
    return 1;
  }
  VeltraneFn veltrane = (VeltraneFn)GetProcAddress(module, "Veltrane");
  if (!veltrane) { /* ERROR_PROC_NOT_FOUND (127): some other Veltrane.dll */
    fprintf(stderr, "Veltrane.dll has no export Veltrane: error %lu\n", GetLastError());
    return 1;
  }
  veltrane(close, 3, 6, centroid); /* the caller removes the four stack arguments */
  printf("%.9g\n", centroid[2]);
  /* -10/6 rounded to float is -1.66666663f */
  return centroid[2] == -1.66666663f ? 0 : 1;
}
