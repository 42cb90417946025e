#!/usr/bin/env python3
"""scripts/check-layers on a small CMake tree: a clean one passes; a bad
include and two folders including each other are each named."""

import shutil
import subprocess
import tempfile
import textwrap
import unittest
from pathlib import Path

CHECK = Path(__file__).resolve().parent / "check-layers"

# low <- high, low <- mid; ring_a and ring_b link each other (ring_a only
# reaches low through ring_b); low_test links high and is only built after
# mid; src/low/detail has no library of its own, src/loose has none
# anywhere, src/flags is a library of headers only.
TREE = {
    "CMakeLists.txt": """
        cmake_minimum_required(VERSION 3.25)
        project(layers LANGUAGES CXX)
        function(lib name)
          cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
          add_library(${name} STATIC ${ARG_SOURCES})
          target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
          target_link_libraries(${name} PUBLIC ${ARG_DEPS})
        endfunction()
        lib(low SOURCES src/low/low.cpp)
        add_library(flags INTERFACE src/flags/flags.h)
        lib(high SOURCES src/high/high.cpp DEPS low flags)
        lib(mid SOURCES src/mid/mid.cpp DEPS low)
        lib(ring_a SOURCES src/ring/ring_a.cpp DEPS ring_b)
        lib(ring_b SOURCES src/ring/ring_b.cpp DEPS ring_a low)
        add_executable(low_test src/low/low_test.cpp)
        target_link_libraries(low_test PRIVATE high)
        add_dependencies(low_test mid)
        """,
    "src/low/low.h": "#pragma once\n",
    "src/low/low.cpp": '#include "low/low.h"\n',
    "src/low/detail/bits.h": "#pragma once\n",
    "src/low/low_test.cpp": '#include "low/low.h"\nint main() {}\n',
    "src/high/high.h": "#pragma once\n",
    "src/high/high.cpp": '#include "high/high.h"\n#include "low/low.h"\n#include "low/detail/bits.h"\n'
                         '#include "flags/flags.h"\n',
    "src/flags/flags.h": "#pragma once\n",
    "src/mid/mid.h": '#pragma once\n#include "low/low.h"\n',
    "src/mid/mid.cpp": '#include "mid.h"\n',
    "src/ring/ring_a.cpp": '#include "low/low.h"\n',
    "src/ring/ring_b.h": "#pragma once\n",
    "src/ring/ring_b.cpp": "",
    "src/loose/loose.h": "#pragma once\n",
}


def run_check(build):
    done = subprocess.run([str(CHECK), str(build)], capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


class LayerCheckTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = Path(tempfile.mkdtemp(prefix="layers-"))
        for name, text in TREE.items():
            path = cls.root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(textwrap.dedent(text))
        # Configured without a file-API query: the check asks for one itself.
        cls.build = cls.root / "build"
        subprocess.run(["cmake", "-S", str(cls.root), "-B", str(cls.build), "-G", "Ninja"],
                       check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    def append(self, name, text):
        path = self.root / name
        original = path.read_text()
        path.write_text(original + text)
        return lambda: path.write_text(original)

    def test_clean_tree_passes(self):
        status, output = run_check(self.build)
        self.assertEqual(status, 0, output)

    def test_include_of_a_library_not_linked_is_named(self):
        cases = [
            ("src/mid/mid.cpp", '#include "high/high.h"\n',
             'src/mid/mid.cpp:2: #include "high/high.h"  (mid does not link high)'),
            ("src/mid/mid.h", '#include "ring/ring_b.h"\n',
             'src/mid/mid.h:3: #include "ring/ring_b.h"  (mid does not link ring_b)'),
            ("src/mid/mid.cpp", '#include "loose/loose.h"\n',
             'src/mid/mid.cpp:2: #include "loose/loose.h"  (src/loose belongs to no library)'),
            ("src/mid/mid.cpp", '#include "flags/flags.h"\n',
             'src/mid/mid.cpp:2: #include "flags/flags.h"  (mid does not link flags)'),
            ("src/low/low_test.cpp", '#include "mid/mid.h"\n',
             'src/low/low_test.cpp:3: #include "mid/mid.h"  (low_test does not link mid)'),
        ]
        for file, line, expected in cases:
            with self.subTest(file=file, line=line):
                restore = self.append(file, line)
                try:
                    status, output = run_check(self.build)
                finally:
                    restore()
                self.assertEqual(status, 1, output)
                self.assertIn(expected, output)

    def test_folders_including_each_other_are_named(self):
        # Allowed one by one (low_test links high), but src/low and
        # src/high now include each other.
        self.addCleanup(self.append("src/low/low_test.cpp", '#include "high/high.h"\n'))
        status, output = run_check(self.build)
        self.assertEqual(status, 1, output)
        self.assertIn("src/high <-> src/low\n"
                      '    src/high/high.cpp:2: #include "low/low.h"\n'
                      '    src/low/low_test.cpp:3: #include "high/high.h"', output)
        self.assertNotIn("does not link", output)


if __name__ == "__main__":
    unittest.main()
