// GCC reports floating-point comparisons to the coverage hooks too, which
// libFuzzer, written for Clang's reports, does not take: they are dropped.
extern "C" {
void __sanitizer_cov_trace_cmpf(float, float) {}
void __sanitizer_cov_trace_cmpd(double, double) {}
}
