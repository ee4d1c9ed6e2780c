"""The build of the wheel: the shared library compiled by CMake from this
checkout, with the `linux` preset's settings and sources, and shipped inside
the package, so that the installed module needs nothing else. Everything the
build writes goes to build/python/ of the checkout; the version is the
project's, read from CMakeLists.txt."""
import os
import runpy
import shutil
import subprocess
from pathlib import Path

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py
from wheel.bdist_wheel import bdist_wheel

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
BUILD = ROOT / "build" / "python"
VERSION = runpy.run_path(str(HERE / "veltrane" / "_version.py"))["VERSION"]
LIBRARY = "libveltrane.so.1"


def run(*command):
    try:
        subprocess.run(command, cwd=ROOT, check=True)
    except FileNotFoundError:
        raise SystemExit(f"building the library needs {command[0]}, which is not on PATH") from None
    except subprocess.CalledProcessError as error:
        raise SystemExit(f"building the library failed: {' '.join(command)} exited with "
                         f"{error.returncode}") from None


class BuildWithLibrary(build_py):
    """The module's files, its version, and the library beside them."""

    def run(self):
        # The build's own directory lies inside the checkout, so the paths
        # the compiler records are relative to it (as in build/linux) and
        # the library is the same bytes wherever the checkout is.
        cmake_build, stage = BUILD / "cmake", BUILD / "stage"
        run("cmake", "--preset", "linux", "-B", str(cmake_build),
            "-DVELTRANE_BUILD_TESTS=OFF", "-DVELTRANE_BUILD_TOOLS=OFF")
        run("cmake", "--build", str(cmake_build))
        shutil.rmtree(stage, ignore_errors=True)
        # Stripped, as the tarball's copy is: the same bytes (tests/release compares them).
        run("cmake", "--install", str(cmake_build), "--prefix", str(stage), "--strip")
        shutil.rmtree(self.build_lib, ignore_errors=True)  # nothing left from an older build
        super().run()
        package = Path(self.build_lib) / "veltrane"
        shutil.copyfile(stage / "lib" / LIBRARY, package / LIBRARY)  # the file the link names
        os.chmod(package / LIBRARY, 0o755)
        (package / "_version.py").write_text(f'VERSION = "{VERSION}"\nCHECKOUT = None\n')


class WithLibrary(Distribution):
    """A distribution for one platform: it ships a compiled library."""

    def has_ext_modules(self):
        return True


class PlatformWheel(bdist_wheel):
    """Tagged for the platform, but for any Python 3: the library is no
    extension module, ctypes loads it."""

    def get_tag(self):
        return "py3", "none", super().get_tag()[2]


if not (ROOT / "CMakeLists.txt").is_file():
    raise SystemExit(f"the package builds from a Veltrane checkout; {ROOT} is not one")

setup(
    version=VERSION,
    distclass=WithLibrary,
    cmdclass={"build_py": BuildWithLibrary, "bdist_wheel": PlatformWheel},
    options={"build": {"build_base": str(BUILD / "setuptools")},
             "egg_info": {"egg_base": str(BUILD)}},
)
