"""The version, which lives in one place: the project() line of the
checkout's CMakeLists.txt, and the checkout this module is imported from. A
built package holds in place of this file the version written in and no
checkout, as the checkout is not there."""
import re
from pathlib import Path


CHECKOUT = Path(__file__).resolve().parents[2]


def checkout_version(root=CHECKOUT):
    text = (root / "CMakeLists.txt").read_text()
    match = re.search(r"^project\(Veltrane VERSION ([0-9][0-9.]*)\b", text, re.M)
    if not match:
        raise RuntimeError(f"{root / 'CMakeLists.txt'} has no project(Veltrane VERSION ...)")
    return match.group(1)


VERSION = checkout_version()
