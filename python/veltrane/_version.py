"""The version, which lives in one place: the project() line of the
checkout's CMakeLists.txt. A built package holds a copy of this file with the
version written in, as the checkout is not there."""
import re
from pathlib import Path


def checkout_version(root=Path(__file__).resolve().parents[2]):
    text = (root / "CMakeLists.txt").read_text()
    match = re.search(r"^project\(Veltrane VERSION ([0-9][0-9.]*)\b", text, re.M)
    if not match:
        raise RuntimeError(f"{root / 'CMakeLists.txt'} has no project(Veltrane VERSION ...)")
    return match.group(1)


VERSION = checkout_version()
