"""bench/tables.py as its user runs it: the speed-ups from the times of the
plain definition and the library, the cases a filtered run lacks named, and
a plain message for a file that holds no run."""
import json
import pathlib
import subprocess
import sys
import tempfile
import unittest

TABLES = pathlib.Path(__file__).resolve().parents[2] / "bench" / "tables.py"


def case(name, real_time, time_unit="ns", run_type="iteration"):
    return {"name": name, "run_type": run_type, "real_time": real_time, "time_unit": time_unit}


class Tables(unittest.TestCase):
    def run_tables(self, content):
        with tempfile.TemporaryDirectory() as scratch:
            path = pathlib.Path(scratch) / "run.json"
            path.write_text(content if isinstance(content, str) else json.dumps(content))
            return subprocess.run([sys.executable, str(TABLES), str(path)],
                                  capture_output=True, text=True)

    def test_speedup_is_the_least_plain_time_over_the_least_library_time(self):
        # Two repetitions, an aggregate that is no run, and units of Google
        # Benchmark's choosing: 100 elements, 40 ns against 2 us a call.
        result = self.run_tables({"benchmarks": [
            case("plain/prices/100/10", 3.0, "us"), case("plain/prices/100/10", 2.0, "us"),
            case("plain/prices/100/10", 0.001, run_type="aggregate"),
            case("veltrane/prices/100/10", 40.0), case("veltrane/prices/100/10", 50.0),
            case("read_write/100", 9.0)]})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("| 10 | 50× | 0.4 (20) |", result.stdout)
        self.assertIn("0.09 at 10^2", result.stdout)
        self.assertEqual(result.stderr, "")

    def test_a_filtered_run_names_the_cases_it_lacks(self):
        result = self.run_tables({"benchmarks": [
            case("veltrane/prices/100000/1", 1e5), case("veltrane/prices/100000/4", 2e5),
            case("plain/prices/100000/4", 8e5)]})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("| 1 | – | 1 (–) |", result.stdout)
        self.assertIn("| 4 | 4× | 2 (8) |", result.stdout)
        self.assertIn("lacks 1 of the cases the tables need, shown as '–': "
                      "plain/prices/100000/1", result.stderr)

    def test_a_file_without_a_run_gets_a_message_not_a_traceback(self):
        for content, message in [
                ("", "empty"), ("{\"benchmarks\": [", "not the JSON of a benchmark run"),
                ("[]", 'no "benchmarks" list'), ({"benchmarks": []}, "no cases in the run"),
                ({"benchmarks": [{"name": "plain/prices"}]}, "cannot read")]:
            with self.subTest(content=content):
                result = self.run_tables(content)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
                self.assertNotIn("Traceback", result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1)


if __name__ == "__main__":
    unittest.main()
