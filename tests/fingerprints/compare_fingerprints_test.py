#!/usr/bin/env python3
"""The comparison of fingerprints passes outputs that differ by rounding and fails those that differ by
more, or in anything that must be the same."""

import contextlib
import io
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import compare_fingerprints  # noqa: E402

# Lines as zq_fingerprints prints them, with made-up numbers.
REFERENCE = """\
Warning: global charge (-1.00) does not match input file (+0)!
suite/0 energy0 29c0b8026a6366fa 102.7295133758041 31.597867672451933 13.99 -1.88 2.92 2.39 44.99 8.70
suite/0 gradient1 a7e6303ee2f73d73 45 358.22940518941567 201.60889262874076 -22.998990650866233
suite/0 hessian 8c19dac72428abca 1359 7662.7982772296918 334.25788484300392 -123.50140463425907
suite/0 factor -45 1edc6ccff3b78fcb 45 12.137634642224013 2.0745470721355215 0.93053273117191226
suite/0 minimum 16ce781cdb2bee34 0 12 66.180106636316893 0
""".splitlines()


def changed(line, **fields):
    """REFERENCE with fields of one line replaced: f3="..." replaces the fourth."""
    lines = list(REFERENCE)
    parts = lines[line].split()
    for name, value in fields.items():
        parts[int(name[1:])] = value
    lines[line] = " ".join(parts)
    return lines


class Comparison(unittest.TestCase):
    def answer(self, other):
        options = compare_fingerprints.argparse.Namespace(evaluation=1e-12, solution=1e-8, minimum=1e-5)
        with contextlib.redirect_stdout(io.StringIO()):
            return compare_fingerprints.compare(REFERENCE, other, options)

    def test_rounding_passes(self):
        cases = {
            "the same": REFERENCE,
            "an energy a few units in the last place apart": changed(1, f3="102.72951337580413"),
            "a gradient's norm so": changed(2, f4="358.22940518941572"),
            "a projection of the Hessian so": changed(3, f5="334.25788484300386"),
            "a solution 1e-10 apart": changed(4, f6="2.0745470733"),
            "a minimum 1e-6 kcal/mol apart, with other cycles and coordinates":
                changed(5, f2="0000000000000000", f4="19", f5="66.180107636316893"),
        }
        for what, other in cases.items():
            with self.subTest(what):
                self.assertEqual(self.answer(other), 0)

    def test_more_than_rounding_fails(self):
        cases = {
            "an energy component 1e-10 apart": changed(1, f4="31.597867675"),
            "a gradient's projection 1e-9 apart": changed(2, f5="201.6088929"),
            "a Hessian with another number of entries": changed(3, f3="1368"),
            "another pivot raised most": changed(4, f2="-44"),
            "a solution 1e-6 apart": changed(4, f4="12.13764678"),
            "another status": changed(5, f3="1"),
            "a gradient marked short of TOLG": changed(5, f6="1"),
            "a minimum 1e-4 kcal/mol apart": changed(5, f5="66.180206636316893"),
            "another warning": changed(0, f3="(-2.00)"),
            "a missing line": REFERENCE[:-1],
            "a line of another quantity": changed(2, f1="gradient2"),
        }
        for what, other in cases.items():
            with self.subTest(what):
                self.assertEqual(self.answer(other), 1)


if __name__ == "__main__":
    unittest.main()
