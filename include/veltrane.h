/*
 * Veltrane: the negated position-weighted centroid of each trailing window
 * of a single-precision series.
 */
#ifndef VELTRANE_H
#define VELTRANE_H

#include <stdint.h>

/* The no-value marker, 3.4e38f: bit pattern 0x7F7FC99E. It is not FLT_MAX.
   The cast drops the excess precision a compiler using x87 may give a constant,
   which would make it compare unequal to a stored marker. */
#ifdef __cplusplus
#  define VELTRANE_NO_VALUE static_cast<float>(3.4e38f)
#else
#  define VELTRANE_NO_VALUE ((float)3.4e38f)
#endif
#define VELTRANE_NO_VALUE_BITS 0x7F7FC99Eu

#if defined(_WIN32)
#  define VELTRANE_CALL __cdecl
#  if defined(VELTRANE_BUILDING) || defined(VELTRANE_STATIC)
#    define VELTRANE_API
#  else
#    define VELTRANE_API __declspec(dllimport)
#  endif
#else
#  define VELTRANE_CALL
#  if defined(VELTRANE_BUILDING)
#    define VELTRANE_API __attribute__((visibility("default")))
#  else
#    define VELTRANE_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Fills output[0..size-1]; for each i:
 *
 *   output[i] = -(W / S),  S = sum x[k],  W = sum k * x[k],  k = 1..period,
 *   x[k] = input[i - k + 1]   (position 1 is the newest element, input[i])
 *
 * both sums in double precision, newest element first, each element's
 * window summed anew, and the quotient negated and rounded once to float.
 * Every operation rounds in the calling thread's rounding mode; results are
 * exact as defined while flush-to-zero and denormals-are-zero are off.
 *
 * The marker VELTRANE_NO_VALUE is written instead where no value exists:
 *   - every element when period < 1 or period > size;
 *   - the warm-up, output[0] to output[period - 2];
 *   - a window whose plain sum S is zero (either sign) or NaN.
 * A window holding infinities of one sign (and no NaN) gives NaN, always
 * stored as 0x7FC00000. Quotients beyond the float range follow the rounding
 * mode (an infinity to nearest); tiny ones are stored as subnormals.
 *
 * size <= 0: nothing is read or written. Otherwise every one of output[0] to
 * output[size - 1] is written and nothing else; of input, only elements
 * 0..size-1 are read, and none when period < 1 or period > size.
 *
 * output may be input itself (in place), or overlap it starting later in
 * memory: the results are those a separate output array would get. With an
 * output that starts before input and overlaps it, elements are computed
 * from first to last, so later windows read earlier results as inputs.
 *
 * The newest values alone (for live use, as each element arrives): output[i]
 * depends on input[i - period + 1] to input[i] only, so for 1 <= period the
 * last n values are those of one call on the last n + period - 1 elements.
 * With start = size - n - period + 1 (0 if that is below 0), the call
 *
 *   Veltrane(input + start, period, size - start, tail);
 *
 * leaves them in the last n elements of tail, bit for bit; the elements
 * before them are that call's warm-up.
 *
 * Re-entrant: no state, no allocation, no library calls. Calls may run at
 * once on any threads as long as none writes an array another one uses.
 *
 * On x86 (32-bit Windows included) all arithmetic is SSE2, never x87, so
 * results do not depend on the x87 precision control a host runs with (some
 * set 24 bits); only the SSE rounding mode and flush-to-zero/denormals-are-zero
 * bits matter. Loading Veltrane.dll sets the loading thread's x87 precision to
 * double (53 bits), once, and changes nothing else.
 *
 * The floating-point control modes (rounding, exception masks, flush-to-zero)
 * are used as found and never changed; status flags are raised as the
 * arithmetic raises them. With divide-by-zero and invalid traps unmasked,
 * windows of finite values and quiet NaNs trap nothing, zero and NaN sums
 * included; infinities of both signs (inf - inf), one sign (inf / inf) or
 * a signalling NaN in a window raise invalid.
 */
VELTRANE_API void VELTRANE_CALL Veltrane(const float *input, int32_t period, int32_t size,
                                         float *output);

#ifdef __cplusplus
}
#endif

#endif /* VELTRANE_H */
