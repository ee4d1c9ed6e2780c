using System;
using System.Globalization;
using Veltrane;

static class Example
{
    static int Main()
    {
        float[] close = { 1, 2, 3, 4, 5, 6 };
        float[] centroid = VeltraneLib.Compute(close, 3);
        for (int i = 0; i < centroid.Length; ++i)
        {
            if (VeltraneLib.IsNoValue(centroid[i]))
                Console.WriteLine($"{i}: no value"); // the warm-up: the first period - 1
            else
                Console.WriteLine($"{i}: {centroid[i].ToString("R", CultureInfo.InvariantCulture)}");
        }
        // -10/6 rounded to float is -1.66666663f
        return VeltraneLib.IsNoValue(centroid[1]) && centroid[2] == -1.66666663f ? 0 : 1;
    }
}
