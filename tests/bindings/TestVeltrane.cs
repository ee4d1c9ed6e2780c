// The C# binding against the library, as a .NET host calls it.
//
//   mono TestVeltrane.exe CASES_FILE [TEST ...]
//
// runs the named tests (all without one) and exits 1 if any check failed.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;
using System.Threading;
using Veltrane;

static class TestVeltrane
{
    sealed class Case
    {
        public string Name;
        public int Period;
        public float[] Input;
        public uint[] Expected;
    }

    static List<Case> cases;
    static int checks, failures;

    static void Check(bool passed, string what)
    {
        Interlocked.Increment(ref checks);
        if (passed)
            return;
        Interlocked.Increment(ref failures);
        Console.WriteLine("FAILED: " + what);
    }

    static uint[] BitsOf(ReadOnlySpan<float> values) => MemoryMarshal.Cast<float, uint>(values).ToArray();

    static uint BitsOf(float value) => BitsOf(new[] { value })[0];

    static float FloatOf(uint bits) => MemoryMarshal.Cast<uint, float>(new[] { bits })[0];

    static bool SameBits(ReadOnlySpan<float> a, ReadOnlySpan<float> b) => BitsOf(a).SequenceEqual(BitsOf(b));

    static string Hex(ReadOnlySpan<float> values) =>
        string.Join(" ", BitsOf(values).Select(bits => bits.ToString("X8")));

    // One `|`-separated field of bit patterns in hexadecimal, from words[at] on.
    static uint[] ReadBits(string[] words, ref int at, string where)
    {
        var bits = new List<uint>();
        for (; at < words.Length && words[at] != "|"; ++at)
        {
            if (words[at].Length != 8 || !uint.TryParse(words[at], NumberStyles.AllowHexSpecifier,
                                                        CultureInfo.InvariantCulture, out uint value))
                throw new FormatException($"{where}: not a bit pattern: {words[at]}");
            bits.Add(value);
        }
        ++at; // the |
        return bits.ToArray();
    }

    // tests/cases.txt: `name period | input bits | expected bits`, hexadecimal.
    static List<Case> ReadCases(string path)
    {
        var result = new List<Case>();
        string[] lines = File.ReadAllLines(path);
        for (int number = 1; number <= lines.Length; ++number)
        {
            string line = lines[number - 1], where = $"{path}:{number}";
            if (line.Length == 0 || line[0] == '#')
                continue;
            string[] words = line.Split(new[] { ' ' }, StringSplitOptions.RemoveEmptyEntries);
            if (words.Length < 3 || words[2] != "|" || !int.TryParse(words[1], out int period))
                throw new FormatException(where + ": not `name period |`");
            int at = 3;
            var c = new Case { Name = words[0], Period = period };
            c.Input = ReadBits(words, ref at, where).Select(FloatOf).ToArray();
            c.Expected = ReadBits(words, ref at, where);
            if (c.Input.Length == 0 || c.Expected.Length != c.Input.Length)
                throw new FormatException(where + ": input and expected differ in length");
            result.Add(c);
        }
        return result;
    }

    // Price-like closes: a random walk in cents around 1000.
    static float[] Prices(int count, int seed)
    {
        var random = new Random(seed);
        var result = new float[count];
        int cents = 100000;
        for (int i = 0; i < count; ++i)
        {
            cents = Math.Max(100, cents + random.Next(-100, 101));
            result[i] = cents / 100f;
        }
        return result;
    }

    static void NamedCases()
    {
        foreach (Case c in cases)
        {
            float[] expected = c.Expected.Select(FloatOf).ToArray();
            float[] fromArray = VeltraneLib.Compute(c.Input, c.Period);
            Check(SameBits(fromArray, expected), $"{c.Name}: {Hex(fromArray)}, expected {Hex(expected)}");
            Check(SameBits(VeltraneLib.Compute(new ReadOnlySpan<float>(c.Input), c.Period), expected),
                  c.Name + ": the span form");
            var output = new float[c.Input.Length];
            VeltraneLib.Compute(c.Input, c.Period, output);
            Check(SameBits(output, expected), c.Name + ": into a span");
        }
    }

    // Long enough for every kernel and the sliding path; each form the same bits.
    static void Forms()
    {
        float[] series = Prices(20000, 1);
        foreach (int period in new[] { -1, 0, 1, 5, 10, 50, 200, 20000, 20001 })
        {
            float[] expected = VeltraneLib.Compute(series, period);
            Check(SameBits(VeltraneLib.Compute(new ReadOnlySpan<float>(series), period), expected),
                  $"period {period}: the span form differs from the array form");

            // Only series.Length elements written; the rest left as it was.
            float[] longer = Enumerable.Repeat(7f, series.Length + 3).ToArray();
            VeltraneLib.Compute(series, period, longer);
            Check(SameBits(longer.AsSpan(0, series.Length), expected) && longer.Skip(series.Length).All(x => x == 7f),
                  $"period {period}: into a longer output");

            // A slice is its elements alone.
            Check(SameBits(VeltraneLib.Compute(series.AsSpan(100, 500), period),
                           VeltraneLib.Compute(series.Skip(100).Take(500).ToArray(), period)),
                  $"period {period}: a slice");
        }
        Check(VeltraneLib.Compute(new float[0], 3).Length == 0, "an empty array gives an empty array");
        Check(VeltraneLib.Compute(ReadOnlySpan<float>.Empty, 3).Length == 0, "an empty span gives an empty array");
        VeltraneLib.Compute(ReadOnlySpan<float>.Empty, 3, Span<float>.Empty);
    }

    // Input and output in one array, as the library allows: nothing is copied
    // on the way, or an output that starts earlier would not see its own results.
    static void Overlap()
    {
        const int period = 5, size = 50, shift = 1; // shift below period - 1: windows overlap outputs
        float[] series = Prices(size, 2);
        float[] separate = VeltraneLib.Compute(series, period);

        float[] inPlace = (float[])series.Clone();
        VeltraneLib.Compute(inPlace, period, inPlace);
        Check(SameBits(inPlace, separate), "in place");

        // The output starts later than the series: as a separate output.
        var memory = new float[size + shift];
        series.CopyTo(memory, 0);
        VeltraneLib.Compute(memory.AsSpan(0, size), period, memory.AsSpan(shift));
        Check(SameBits(memory.AsSpan(shift), separate), "an output starting later");

        // The output starts earlier: element by element, each window reading the
        // results already written over it.
        memory = new float[size + shift];
        series.CopyTo(memory, shift);
        float[] expected = (float[])memory.Clone();
        for (int i = 0; i < size; ++i)
            expected[i] = i < period - 1
                ? VeltraneLib.NoValue
                : VeltraneLib.Compute(expected.AsSpan(shift + i - period + 1, period), period)[period - 1];
        VeltraneLib.Compute(memory.AsSpan(shift), period, memory.AsSpan(0, size));
        Check(SameBits(memory, expected), "an output starting earlier");
        Check(!SameBits(memory.AsSpan(0, size), separate), "an output starting earlier shows no overlap");
    }

    static void Refusals()
    {
        float[] series = Prices(10, 3);
        var output = Enumerable.Repeat(7f, series.Length - 1).ToArray();
        try
        {
            VeltraneLib.Compute(series, 3, output);
            Check(false, "an output shorter than the series is accepted");
        }
        catch (ArgumentException e)
        {
            Check(e.GetType() == typeof(ArgumentException) && e.ParamName == "output",
                  $"a short output: {e.GetType().Name} for {e.ParamName}");
        }
        Check(output.All(x => x == 7f), "a short output is written");

        try
        {
            VeltraneLib.Compute((float[])null, 3);
            Check(false, "a null series is accepted");
        }
        catch (ArgumentNullException e)
        {
            Check(e.ParamName == "series", "a null series: ArgumentNullException for " + e.ParamName);
        }
    }

    static void Marker()
    {
        Check(BitsOf(VeltraneLib.NoValue) == 0x7F7FC99E, "NoValue is " + BitsOf(VeltraneLib.NoValue).ToString("X8"));
        Check(VeltraneLib.NoValueBits == 0x7F7FC99E, "NoValueBits");
        Check(VeltraneLib.IsNoValue(VeltraneLib.NoValue), "IsNoValue(NoValue)");
        // Neighbours, float.MaxValue, the negated marker, NaN and infinity are values.
        foreach (uint bits in new uint[] { 0x7F7FC99D, 0x7F7FC99F, 0x7F7FFFFF, 0xFF7FC99E, 0x7FC00000, 0x7FFFC99E,
                                           0x7F800000, 0 })
            Check(!VeltraneLib.IsNoValue(FloatOf(bits)), bits.ToString("X8") + " is taken for the marker");
        float[] output = VeltraneLib.Compute(new float[] { 1, 2, 3 }, 2);
        Check(VeltraneLib.IsNoValue(output[0]) && output[0] == VeltraneLib.NoValue && !VeltraneLib.IsNoValue(output[1]),
              "the warm-up holds the marker, which compares equal to NoValue");
    }

    // Threads calling at once, on a shared series and on their own, each
    // getting the bits of a call made alone.
    static void Threads()
    {
        const int threadCount = 8, rounds = 20;
        int[] periods = { 1, 4, 10, 50, 200 };
        float[] shared = Prices(30000, 4);
        float[][] own = Enumerable.Range(0, threadCount).Select(t => Prices(30000, 100 + t)).ToArray();
        float[][] expectedShared = periods.Select(p => VeltraneLib.Compute(shared, p)).ToArray();
        float[][][] expectedOwn = own.Select(s => periods.Select(p => VeltraneLib.Compute(s, p)).ToArray()).ToArray();

        var start = new Barrier(threadCount);
        var mismatches = new int[threadCount];
        var threads = Enumerable.Range(0, threadCount).Select(t => new Thread(() =>
        {
            var output = new float[shared.Length];
            start.SignalAndWait();
            for (int round = 0; round < rounds; ++round)
            {
                for (int p = 0; p < periods.Length; ++p)
                {
                    int at = (p + t) % periods.Length; // each thread in its own order
                    int period = periods[at];
                    VeltraneLib.Compute(shared, period, output);
                    if (!SameBits(output, expectedShared[at]))
                        ++mismatches[t];
                    if (!SameBits(VeltraneLib.Compute(own[t], period), expectedOwn[t][at]))
                        ++mismatches[t];
                }
            }
        })).ToArray();
        foreach (Thread thread in threads)
            thread.Start();
        foreach (Thread thread in threads)
            thread.Join();
        for (int t = 0; t < threadCount; ++t)
            Check(mismatches[t] == 0, $"thread {t}: {mismatches[t]} calls differ from a call made alone");
    }

    static readonly Dictionary<string, Action> Tests = new Dictionary<string, Action>
    {
        ["named_cases"] = NamedCases,
        ["forms"] = Forms,
        ["overlap"] = Overlap,
        ["refusals"] = Refusals,
        ["marker"] = Marker,
        ["threads"] = Threads,
    };

    static int Main(string[] args)
    {
        if (args.Length < 1)
        {
            Console.Error.WriteLine("usage: TestVeltrane.exe CASES_FILE [TEST ...]");
            return 2;
        }
        try
        {
            cases = ReadCases(args[0]);
        }
        catch (Exception e) when (e is IOException || e is FormatException || e is UnauthorizedAccessException)
        {
            Console.Error.WriteLine("TestVeltrane: " + e.Message);
            return 2;
        }
        string[] names = args.Length > 1 ? args.Skip(1).ToArray() : Tests.Keys.ToArray();
        string unknown = names.FirstOrDefault(name => !Tests.ContainsKey(name));
        if (unknown != null)
        {
            Console.Error.WriteLine("TestVeltrane: no test " + unknown);
            return 2;
        }
        foreach (string name in names)
            Tests[name]();
        Console.WriteLine($"{checks} checks, {failures} failed");
        return failures == 0 ? 0 : 1;
    }
}
