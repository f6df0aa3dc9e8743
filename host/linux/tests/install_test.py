#!/usr/bin/python3
"""`cmake --install` of the build into a prefix whose path needs quoting in a desktop entry:
the program, its desktop entry and its icons land where a desktop looks for them, and GLib,
which reads the entry as a desktop does, finds the installed program from its Exec line.

  install_test.py CMAKE BUILD_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

cmake, build = sys.argv[1], sys.argv[2]
scratch = tempfile.mkdtemp(prefix="zelk-install-")
try:
    # No "%": GLib, like GNOME's launcher, looks for the program before it expands "%%".
    prefix = os.path.join(scratch, "Ann's apps $HOME \"here\"")
    subprocess.run([cmake, "--install", build, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL)

    program = os.path.join(prefix, "bin", "zelk")
    assert os.access(program, os.X_OK), "the program is installed"
    icons = os.path.join(prefix, "share", "icons", "hicolor")
    for size in ("16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"):
        assert os.path.isfile(os.path.join(icons, size, "apps", "com.ovk.zelk.png")), size
    assert os.path.isfile(os.path.join(icons, "scalable", "apps", "com.ovk.zelk.svg"))

    entry = os.path.join(prefix, "share", "applications", "com.ovk.zelk.desktop")
    info = Gio.DesktopAppInfo.new_from_filename(entry)
    # GLib reads the entry only once it has found the program of its Exec line.
    assert info is not None, "the desktop entry is one GLib can read"
    _, argv = GLib.shell_parse_argv(info.get_commandline())
    assert argv == [program], argv
    assert info.get_string("Icon") == "com.ovk.zelk"
    assert info.get_name() == "Zelk" and info.get_string("Comment") == "Work Tracker desktop app"
    print("ok - installed into", prefix)
finally:
    shutil.rmtree(scratch, ignore_errors=True)
