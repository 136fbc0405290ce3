"""Builds the compiled module of the Python package with the project's CMake,
for pip (see pyproject.toml): the engine and the module in a build folder of
setuptools' own, for the interpreter that runs pip, without the tests."""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).parent.resolve()


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake",
            "-S",
            str(ROOT),
            "-B",
            str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DTHERMOPT_TESTS=OFF",
            "-DTHERMOPT_PYTHON=ON",
            f"-DPython3_EXECUTABLE={sys.executable}",
        ]
        subprocess.run(configure, check=True)
        jobs = str(os.cpu_count() or 2)
        subprocess.run(["cmake", "--build", str(build), "--target", "_thermopt", "-j", jobs], check=True)
        built = next((build / "python" / "thermopt").glob("_thermopt*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


VERSION = re.search(
    r"project\(thermopt VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()
).group(1)

setup(
    version=VERSION,
    ext_modules=[Extension("thermopt._thermopt", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
