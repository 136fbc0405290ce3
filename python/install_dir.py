"""Where an install under PREFIX puts the package so that this interpreter
finds it without PYTHONPATH, relative to PREFIX: under the interpreter's user
base (~/.local), its user site; under /usr/local, where Debian's interpreter
reads that prefix; under any other prefix (/usr among them), Debian's
lib/python3/dist-packages, which /usr's interpreter reads and any other needs
on PYTHONPATH.

usage: python3 install_dir.py PREFIX
"""
import os
import site
import sys
import sysconfig

prefix = os.path.realpath(sys.argv[1])
if prefix == os.path.realpath(site.getuserbase()):
    path = site.getusersitepackages()
elif prefix == "/usr/local" and "posix_local" in sysconfig.get_scheme_names():
    path = sysconfig.get_path("purelib", "posix_local")
else:
    path = os.path.join(prefix, "lib", "python3", "dist-packages")
print(os.path.relpath(os.path.realpath(path), prefix))
