#!/usr/bin/env python3
"""Compares the output of zq_fingerprints from two builds. The lines must name the same quantities in the
same order, and other lines, such as the engine's warnings, must be the same. Where the bits differ, the
numbers may differ by rounding only:

- energies, gradients, Hessian blocks and the Hessian's product by at most --evaluation (relative to the
  largest component of the energy, or to the norm of the vector);
- the solution of the factored preconditioner by at most --solution relative to its norm, which the
  condition of the matrix amplifies, with the same row for the largest pivot raised;
- a minimization must end with the same status and the same mark of a gradient short of TOLG, and its
  energy within --minimum kcal/mol; the cycles it took and the end coordinates may differ, since rounding
  steers the path.

Prints a summary and every line that breaks these rules; answers 1 if there is one.

compare_fingerprints.py [options] REFERENCE OTHER"""

import argparse
import sys


def fields(line):
    """(label, quantity, numbers) of a fingerprint line, or None for any other line."""
    parts = line.split()
    if len(parts) < 4 or not (parts[1].startswith(("energy", "gradient")) or
                              parts[1] in ("hessian", "product", "factor", "minimum")):
        return None
    return parts[0], parts[1], parts[2:]


def vector_apart(a, b, tolerance):
    """For "<hash> <count> <norm> <projections>": the relative distance, or None if the counts differ."""
    if a[1] != b[1]:
        return None
    scale = max(float(a[2]), float(b[2]), sys.float_info.min)
    return max(abs(float(x) - float(y)) for x, y in zip(a[2:], b[2:])) / scale


def energy_apart(a, b):
    """For "<hash> <total> <components...>": the largest difference relative to the largest component."""
    x, y = [float(v) for v in a[1:]], [float(v) for v in b[1:]]
    scale = max(1.0, max(abs(v) for v in x + y))
    return max(abs(p - q) for p, q in zip(x, y)) / scale


def judge(quantity, a, b, options):
    """(measure, limit) of one pair of lines whose bits differ; a limit of None means they cannot agree."""
    if quantity.startswith("energy"):
        return energy_apart(a, b), options.evaluation
    if quantity in ("hessian", "product") or quantity.startswith("gradient"):
        return vector_apart(a, b, options.evaluation), options.evaluation
    if quantity == "factor":
        if a[0] != b[0]:
            return None, None
        return vector_apart(a[1:], b[1:], options.solution), options.solution
    if quantity == "minimum":
        if (a[1], a[4:]) != (b[1], b[4:]):
            return None, None
        return abs(float(a[3]) - float(b[3])), options.minimum
    return None, None


def compare(reference, other, options):
    if len(reference) != len(other):
        print(f"the outputs have {len(reference)} and {len(other)} lines")
        return 1
    failures, same, rounding, worst, cycles = 0, 0, 0, {}, [0, 0]
    for number, (line_a, line_b) in enumerate(zip(reference, other), 1):
        a, b = fields(line_a), fields(line_b)
        if a is None or b is None or a[:2] != b[:2] or len(a[2]) != len(b[2]):
            if line_a != line_b:
                failures += 1
                print(f"line {number} differs:\n  {line_a}\n  {line_b}")
            continue
        label, quantity = a[0], a[1]
        if quantity == "minimum":
            cycles[0] += int(a[2][2])
            cycles[1] += int(b[2][2])
        if a[2] == b[2]:
            same += 1
            continue
        kind = quantity.rstrip("012")
        measure, limit = judge(quantity, a[2], b[2], options)
        if measure is not None and measure >= worst.get(kind, (0, ""))[0]:
            worst[kind] = measure, label
        if measure is None or measure > limit:
            failures += 1
            print(f"{label} {quantity} differs by more than rounding:\n  {line_a}\n  {line_b}")
        else:
            rounding += 1
    print(f"{same} lines with the same bits, {rounding} apart by rounding, {failures} apart by more")
    for kind, (measure, label) in sorted(worst.items()):
        print(f"  largest difference of {kind}: {measure:.3g} ({label})")
    print(f"  cycles of the minimizations: {cycles[0]} and {cycles[1]}")
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("reference")
    parser.add_argument("other")
    parser.add_argument("--evaluation", type=float, default=1e-12, help="relative, default %(default)g")
    parser.add_argument("--solution", type=float, default=1e-8, help="relative, default %(default)g")
    parser.add_argument("--minimum", type=float, default=1e-5, help="kcal/mol, default %(default)g")
    options = parser.parse_args()
    with open(options.reference) as a, open(options.other) as b:
        return compare(a.read().splitlines(), b.read().splitlines(), options)


if __name__ == "__main__":
    sys.exit(main())
