"""The stored Lanczos-3 table is what scripts/gen_lanczos_table.py prints, and
numpy's evaluation of the kernel agrees with every entry within 9e-8."""
import os
import subprocess
import sys
import unittest

import numpy as np

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SCRIPT = os.path.join(ROOT, "scripts", "gen_lanczos_table.py")
TABLE = os.path.join(ROOT, "src", "plane", "remap_lanczos_smooth", "lanczos_table.cpp")


class GeneratedTable(unittest.TestCase):
    def test_stored_file_is_generated(self):
        printed = subprocess.run([sys.executable, SCRIPT], check=True, capture_output=True, text=True).stdout
        with open(TABLE) as f:
            self.assertEqual(printed, f.read())

    def test_entries_near_numpy_kernel(self):
        text = open(TABLE).read()
        body = text[text.index("{") + 1:text.index("}")]
        values = [float.fromhex(v.strip().rstrip("f")) if "x" in v else float(v.strip().rstrip("f"))
                  for v in body.split(",") if v.strip()]
        self.assertEqual(len(values), 302)
        t = np.arange(301) / 100.0
        kernel = np.sinc(t) * np.sinc(t / 3.0)  # numpy's sinc is the normalised sin(pi x) / (pi x)
        self.assertLessEqual(np.max(np.abs(np.array(values[:301]) - kernel)), 9e-8)
        self.assertEqual(values[301], 0.0)


if __name__ == "__main__":
    unittest.main()
