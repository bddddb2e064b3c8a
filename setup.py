"""The Python package's build: its extension made by the project's CMake for
the interpreter that runs the build, with the library inside it, so that the
installed package needs nothing of the project beside it. The version is the
project's own, from CMakeLists.txt."""
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = os.path.dirname(os.path.abspath(__file__))
# Beside the source, apart from a CMake build folder of its own (build/).
BUILD = os.path.join(SOURCE, "build-python")


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(shotscene VERSION ([0-9.]+)", f.read()).group(1)


class CMakeExtension(build_ext):
    def build_extension(self, ext):
        tree = os.path.join(os.path.abspath(self.build_temp), "cmake")
        subprocess.run(["cmake", "-S", SOURCE, "-B", tree, "-DCMAKE_BUILD_TYPE=Release",
                        f"-DPython3_EXECUTABLE={sys.executable}", "-DSHOTSCENE_PYTHON_STANDALONE=ON",
                        "-DBUILD_TESTING=OFF"], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(len(os.sched_getaffinity(0)))
        subprocess.run(["cmake", "--build", tree, "--target", "shotscene_python", "--parallel", jobs], check=True)
        built = os.path.join(tree, "python", "shotscene", os.path.basename(self.get_ext_filename(ext.name)))
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built, target)
        # OpenCV's own reader, for the videos the direct decode does not read,
        # is a module the library loads from beside itself.
        reader = "libshotscene-reader.so"
        shutil.copyfile(os.path.join(tree, reader), os.path.join(os.path.dirname(target), reader))


setup(
    version=project_version(),
    ext_modules=[Extension("shotscene._shotscene", sources=[])],
    cmdclass={"build_ext": CMakeExtension},
    options={"build": {"build_base": BUILD}, "egg_info": {"egg_base": BUILD}},
)
