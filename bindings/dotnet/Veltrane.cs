// Veltrane for C# 7.2 and later: Mono, .NET Framework 4.5 and later (with the
// System.Memory package for Span<T>), .NET Core and .NET. Add this one file to
// the host; it needs no unsafe code.
//
// The library is found by the name "veltrane": Veltrane.dll on Windows (the
// DLL of the process's own bitness: x86\ for a 32-bit process, x64\ for a
// 64-bit one, beside the executable), libveltrane.so on Linux (on the loader's
// path, LD_LIBRARY_PATH for one).
//
// output[i] is the negated position-weighted centroid of the window of period
// elements that ends at series[i], rounded once to float in the caller's
// rounding mode, or the marker NoValue where there is none: the first
// period - 1 elements, every element when period < 1 or period > length, and
// windows whose plain sum is zero or NaN. A window holding infinities of one
// sign gives NaN. include/veltrane.h states the whole contract. The runtime
// keeps every floating-point exception masked, so no window traps.
using System;
using System.Runtime.InteropServices;

namespace Veltrane
{
    public static class VeltraneLib
    {
        /// <summary>The no-value marker, 3.4e38f (not float.MaxValue).</summary>
        public const float NoValue = 3.4e38f;

        /// <summary>The marker's bit pattern.</summary>
        public const int NoValueBits = 0x7F7FC99E;

        // The exported function. By reference, not by pointer: a reference to
        // a blittable element is pinned for the call and passed as its
        // address, with nothing copied, and the host needs no unsafe code.
        [DllImport("veltrane", CallingConvention = CallingConvention.Cdecl, EntryPoint = "Veltrane",
                   ExactSpelling = true)]
        private static extern void Native(ref float input, int period, int size, ref float output);

        /// <summary>True for the marker's bit pattern alone (not for float.MaxValue, nor any NaN).</summary>
        public static bool IsNoValue(float value)
        {
            return new Bits { Float = value }.Int == NoValueBits;
        }

        /// <summary>One call over the whole series, into a new array of the same length.</summary>
        public static float[] Compute(ReadOnlySpan<float> series, int period)
        {
            var output = new float[series.Length];
            Compute(series, period, output);
            return output;
        }

        /// <summary>The same, for an array; null is refused.</summary>
        /// <exception cref="ArgumentNullException">series is null.</exception>
        public static float[] Compute(float[] series, int period)
        {
            if (series == null)
                throw new ArgumentNullException(nameof(series));
            return Compute(new ReadOnlySpan<float>(series), period);
        }

        /// <summary>
        /// One call, into output[0 .. series.Length - 1]; the rest of output is left as it is.
        /// output may overlap series, as the library allows: the same memory (in place) or
        /// starting later gives what a separate output would; starting earlier, the later
        /// windows read earlier results.
        /// </summary>
        /// <exception cref="ArgumentException">output is shorter than series.</exception>
        public static void Compute(ReadOnlySpan<float> series, int period, Span<float> output)
        {
            if (output.Length < series.Length)
                throw new ArgumentException(
                    $"output holds {output.Length} elements, series {series.Length}", nameof(output));
            if (series.IsEmpty)
                return;
            Native(ref MemoryMarshal.GetReference(series), period, series.Length,
                   ref MemoryMarshal.GetReference(output));
        }

        // A float's bit pattern without unsafe code or an allocation; not
        // BitConverter.SingleToInt32Bits, which .NET Framework lacks.
        [StructLayout(LayoutKind.Explicit)]
        private struct Bits
        {
            [FieldOffset(0)] public float Float;
            [FieldOffset(0)] public int Int;
        }
    }
}
