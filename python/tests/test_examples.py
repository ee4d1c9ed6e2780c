"""The examples users copy, run as a user runs them: from a directory of
their own, with the package the tests use, their printed values checked."""
import subprocess
import sys

import pytest

from cases import ROOT

PRINTED = {
    "example.py": """\
-5.484708 -5.5657263
9
-5.494576
[-5.58838   -5.5657263]
""",
    "pandas_example.py": """\
           DAX       SMI       CAC      FTSE
day                                         
1859 -5.588380 -5.589509 -5.551543 -5.570631
1860 -5.565726 -5.574268 -5.527596 -5.562527
     symbol   day     value
1859    DAX  1860 -5.565726
3719    SMI  1860 -5.574268
5579    CAC  1860 -5.527596
7439   FTSE  1860 -5.562527
""",
    "dask_example.py": "6 -5.5657263\n",
    "stream_example.py": """\
-5.58838
-5.5673814
-5.5657263
-5.5657263
""",
}


@pytest.mark.parametrize("name", PRINTED)
def test_example_prints_its_values(name, tmp_path):
    done = subprocess.run([sys.executable, str(ROOT / "examples" / "python" / name)],
                          cwd=tmp_path, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout == PRINTED[name]


def test_every_example_is_run():
    assert sorted(path.name for path in (ROOT / "examples" / "python").glob("*.py")) == \
        sorted(PRINTED)
