#!/usr/bin/env bash
# Sputtering yield of 1 keV Ar on Cu at normal incidence across the target geometries, for two surface binding
# energies and two barrier models: curved and edged targets against the half-space, whose flat face they share.
#
#   surface_yields.sh BINARY [OUTFILE]
#
# Writes the inputs into a temporary folder, runs BINARY on each of them K times with N ions, and prints a
# Markdown table of Y = sputtered recoils per ion (mean of the K runs ± the standard error of that mean) to
# stdout or OUTFILE. A run that fails (non-zero exit, time-out, no readable summary) makes its cell "fail".
# Below the yields, a second table gives the share of sputtered atoms that leave with dir x > 0 (away from the
# beam side), pooled over the K runs. Progress goes to stderr.
#
# Environment (defaults in brackets): N ions per run [2000], K runs per value [16], THREADS [8],
# TIMEOUT seconds per run [300], KEEP=1 keeps the temporary folder, ONLY=comma-separated column keys
# (0D,1D,2D,H2D,CUBE12,CUBE192,SPHERE10,SPHERE100,BALL10) runs only those columns.
set -u

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 BINARY [OUTFILE]" >&2
    exit 2
fi
if [ ! -x "$1" ]; then
    echo "$0: $1 is not an executable file" >&2
    exit 2
fi
binary=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

exec python3 - "$binary" "${2:-}" <<'PYTHON'
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BINARY, OUTFILE = sys.argv[1], sys.argv[2]
N = int(os.environ.get("N", "2000"))
K = int(os.environ.get("K", "16"))
THREADS = int(os.environ.get("THREADS", "8"))
TIMEOUT = float(os.environ.get("TIMEOUT", "300"))
KEEP = os.environ.get("KEEP", "") not in ("", "0")
ONLY = [w for w in os.environ.get("ONLY", "").split(",") if w]

DENSITY = 84.7                                            # Cu, per nm^3 (0.0847 per cubic angstrom)
BARRIER = 2.0 / (math.sqrt(math.pi) * DENSITY ** (1.0 / 3.0))   # energy barrier thickness t, nm
REACH = 10.0 * BARRIER                                    # the simulation region ends 10 t beyond the surface
INSET = 0.05                                              # ions start this far inside the simulation region, nm
BEAM = 2.0                                                # beam width, nm
CUBE = 10.0                                               # edge of the TRIMESH cube, nm
SLAB = 100.0                                              # depth and height of 1D, 2D and HOMOGENEOUS2D targets, nm

ROWS = [  # (label, Es in eV, surface_binding_model as TOML)
    ("Es = 3.52 eV, `TARGET`", 3.52, '"TARGET"'),
    ("Es = 3.52 eV, `ISOTROPIC`", 3.52, '{ ISOTROPIC = { calculation = "TARGET" } }'),
    ("Es = 30 eV, `TARGET`", 30.0, '"TARGET"'),
    ("Es = 30 eV, `ISOTROPIC`", 30.0, '{ ISOTROPIC = { calculation = "TARGET" } }'),
]


def toml_list(values):
    return "[" + ", ".join(toml_list(v) if isinstance(v, (list, tuple)) else repr(v) for v in values) + "]"


def uniform(lo, hi):
    return "{ min = %r, max = %r }" % (lo, hi)


def beam_square(x0, centre_y=0.0, centre_z=0.0):
    h = BEAM / 2
    return "[[%r, %s, %s]]" % (x0, uniform(centre_y - h, centre_y + h), uniform(centre_z - h, centre_z + h))


def beam_strip(x0):
    h = BEAM / 2
    return "[[%r, %s, 0.0]]" % (x0, uniform(-h, h))


def flat_start():
    return -(REACH - INSET)


def sphere_start(radius):
    # The beam's corners (y^2 + z^2 = 2 nm^2) must lie in the simulation region too.
    h = BEAM / 2
    return -(math.sqrt((radius + REACH) ** 2 - 2 * h * h) - INSET)


def square_ring(grow):
    x0, x1, y0, y1 = 0.0 - grow, SLAB + grow, -SLAB / 2 - grow, SLAB / 2 + grow
    return [[x0, y0], [x1, y0], [x1, y1], [x0, y1]]


def cube_mesh(cells):
    """Closed mesh of the cube [0, CUBE]^3, each face a cells x cells grid of squares split in two, normals outward."""
    vertices, index = [], {}

    def vertex(p):
        key = tuple(round(c, 9) for c in p)
        if key not in index:
            index[key] = len(vertices)
            vertices.append(list(key))
        return index[key]

    triangles = []
    step = CUBE / cells
    for axis in range(3):
        u, v = (axis + 1) % 3, (axis + 2) % 3          # (u, v, axis) is a right-handed frame
        for side, outward in ((0.0, -1), (CUBE, 1)):
            for i in range(cells):
                for j in range(cells):
                    corners = []
                    for du, dv in ((0, 0), (1, 0), (1, 1), (0, 1)):
                        p = [0.0, 0.0, 0.0]
                        p[axis], p[u], p[v] = side, (i + du) * step, (j + dv) * step
                        corners.append(vertex(p))
                    a, b, c, d = corners                 # counter-clockwise seen from +axis
                    if outward > 0:
                        triangles += [[a, b, c], [a, c, d]]
                    else:
                        triangles += [[a, c, b], [a, d, c]]
    return vertices, triangles


def geometry_0d():
    return "0D", beam_square(flat_start()), [
        "densities = [%r]" % DENSITY, "electronic_stopping_correction_factor = 1.0"]


def geometry_1d():
    return "1D", beam_square(flat_start()), [
        "layer_thicknesses = [%r]" % SLAB, "densities = [[%r]]" % DENSITY,
        "electronic_stopping_correction_factors = [1.0]"]


def geometry_2d():
    ring = square_ring(0.0)
    return "2D", beam_strip(flat_start()), [
        "points = " + toml_list(ring), "triangles = [[0, 1, 2], [0, 2, 3]]", "boundary = [0, 1, 2, 3]",
        "simulation_boundary_points = " + toml_list(square_ring(REACH)),
        "densities = [[%r], [%r]]" % (DENSITY, DENSITY), "electronic_stopping_correction_factors = [1.0, 1.0]",
        "energy_barrier_thickness = %r" % BARRIER]


def geometry_homogeneous_2d():
    return "HOMOGENEOUS2D", beam_strip(flat_start()), [
        "points = " + toml_list(square_ring(0.0)), "simulation_boundary_points = " + toml_list(square_ring(REACH)),
        "densities = [%r]" % DENSITY, "electronic_stopping_correction_factor = 1.0"]


def geometry_cube(cells):
    vertices, triangles = cube_mesh(cells)
    return "TRIMESH", beam_square(flat_start(), CUBE / 2, CUBE / 2), [
        "densities = [%r]" % DENSITY, "electronic_stopping_correction_factor = 1.0",
        "vertices = " + toml_list(vertices), "indices = " + toml_list(triangles)]


def geometry_sphere(word, radius):
    return word, beam_square(sphere_start(radius)), [
        "radius = %r" % radius, "densities = [%r]" % DENSITY, "electronic_stopping_correction_factor = 1.0"]


COLUMNS = [  # (key, header, builder)
    ("0D", "0D", geometry_0d),
    ("1D", "1D", geometry_1d),
    ("2D", "2D", geometry_2d),
    ("H2D", "HOMOGENEOUS2D", geometry_homogeneous_2d),
    ("CUBE12", "TRIMESH cube, 12 triangles", lambda: geometry_cube(1)),
    ("CUBE192", "TRIMESH cube, 192 triangles", lambda: geometry_cube(4)),
    ("SPHERE10", "SPHERE R = 10 nm", lambda: geometry_sphere("SPHERE", 10.0)),
    ("SPHERE100", "SPHERE R = 100 nm", lambda: geometry_sphere("SPHERE", 100.0)),
    ("BALL10", "BALL R = 10 nm", lambda: geometry_sphere("BALL", 10.0)),
]
if ONLY:
    COLUMNS = [c for c in COLUMNS if c[0] in ONLY]


def input_text(name, es, model, pos, geometry_lines):
    return "\n".join([
        "[options]",
        'name = "%s"' % name,
        "num_threads = %d" % THREADS,
        "",
        "[material_parameters]",
        'energy_unit = "EV"',
        'mass_unit = "AMU"',
        "Eb = [0.0]",
        "Es = [%r]" % es,
        "Ec = [1.0]",
        "Ed = [19.0]",
        "Z = [29]",
        "m = [63.546]",
        "surface_binding_model = " + model,
        "",
        "[particle_parameters]",
        'length_unit = "NM"',
        'energy_unit = "EV"',
        'mass_unit = "AMU"',
        "N = [%d]" % N,
        "m = [39.948]",
        "Z = [18]",
        "E = [1000.0]",
        "Ec = [1.0]",
        "Es = [0.0]",
        "pos = " + pos,
        "dir = [[1.0, 0.0, 0.0]]",
        "",
        "[geometry_input]",
        'length_unit = "NM"',
    ] + geometry_lines) + "\n"


def read_yield(summary_path):
    """Sputtered recoils per ion from a summary file; None when it cannot be read."""
    reflected = sputtered = deposited = 0
    with open(summary_path) as f:
        lines = f.read().splitlines()
    if len(lines) < 2:
        return None
    for line in lines[1:]:
        fields = [x.strip() for x in line.split(",")]
        if len(fields) < 4:
            return None
        reflected += int(fields[1])
        sputtered += int(fields[2])
        deposited += int(fields[3])
    ions = reflected + deposited
    return sputtered / ions if ions > 0 else None


def count_away(sputtered_path):
    """(sputtered atoms with dir x > 0, all sputtered atoms) from a sputtered list."""
    away = total = 0
    with open(sputtered_path) as f:
        for line in f:
            fields = line.split(",")
            if len(fields) >= 9:
                total += 1
                if float(fields[6]) > 0:
                    away += 1
    return away, total


def run_once(folder, geometry_word, text, name):
    os.makedirs(folder)
    path = os.path.join(folder, "input.toml")
    with open(path, "w") as f:
        f.write(text)
    try:
        done = subprocess.run([BINARY, geometry_word, "input.toml"], cwd=folder, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, "time-out after %g s" % TIMEOUT
    except OSError as e:
        return None, str(e)
    if done.returncode != 0:
        message = done.stderr.decode(errors="replace").strip().splitlines()
        return None, "exit %d: %s" % (done.returncode, message[-1] if message else "")
    try:
        y = read_yield(os.path.join(folder, name + "summary.output"))
        away = count_away(os.path.join(folder, name + "sputtered.output"))
    except (OSError, ValueError) as e:
        return None, "unreadable output: %s" % e
    if y is None:
        return None, "empty or unreadable summary"
    return (y, away), ""


def mean_and_error(values):
    m = statistics.fmean(values)
    return m, (statistics.stdev(values) / math.sqrt(len(values)) if len(values) > 1 else float("nan"))


def format_value(m, s):
    if math.isnan(s):
        return "%.3f ± ?" % m
    if s <= 0:
        digits = 3
    else:
        # one significant digit of the error, two when it starts with 1; at least two decimals
        exponent = math.floor(math.log10(s))
        leads_with_one = s / 10 ** exponent < 2
        digits = min(5, max(2, -exponent + (1 if leads_with_one else 0)))
    return "%.*f ± %.*f" % (digits, m, digits, s)


def measure(workdir):
    yields, away = {}, {}
    for key, header, build in COLUMNS:
        word, pos, geometry_lines = build()
        for r, (label, es, model) in enumerate(ROWS):
            started = time.time()
            values, shares, away_sum, total_sum, failure = [], [], 0, 0, ""
            for k in range(K):
                name = "run_"
                result, failure = run_once(os.path.join(workdir, "%s_row%d_run%d" % (key, r, k)), word,
                                           input_text(name, es, model, pos, geometry_lines), name)
                if result is None:
                    break
                y, (a, t) = result
                values.append(y)
                away_sum, total_sum = away_sum + a, total_sum + t
                shares.append(a / t if t else 0.0)
            if failure:
                yields[key, r] = away[key, r] = "fail"
                print("%-10s %-28s fail (%s)" % (key, label, failure), file=sys.stderr)
                continue
            yields[key, r] = format_value(*mean_and_error(values))
            share = away_sum / total_sum if total_sum else 0.0
            away[key, r] = format_value(100 * share, 100 * mean_and_error(shares)[1]) + " %"
            print("%-10s %-28s Y = %s, dir x > 0: %s (%.1f s)" % (key, label, yields[key, r], away[key, r],
                                                                   time.time() - started), file=sys.stderr)
    return yields, away


def table(cells, corner):
    lines = ["| %s | " % corner + " | ".join(header for _, header, _ in COLUMNS) + " |",
             "|---" * (len(COLUMNS) + 1) + "|"]
    for r, (label, _, _) in enumerate(ROWS):
        lines.append("| %s | " % label + " | ".join(cells[key, r] for key, _, _ in COLUMNS) + " |")
    return "\n".join(lines)


def main():
    workdir = tempfile.mkdtemp(prefix="surface_yields.")
    started = time.time()
    try:
        yields, away = measure(workdir)
    finally:
        if KEEP:
            print("inputs and outputs kept in %s" % workdir, file=sys.stderr)
        else:
            shutil.rmtree(workdir, ignore_errors=True)
    elapsed = time.time() - started
    text = "\n".join([
        "Sputtering yield Y (sputtered recoils per ion) of 1 keV Ar on Cu, normal incidence, 2 nm wide beam on the "
        "centre of the target; mean of %d runs of %d ions ± 1σ of that mean." % (K, N),
        "",
        table(yields, "Y"),
        "",
        "Share of the sputtered atoms that leave with dir x > 0 (away from the beam side), pooled over the runs, "
        "± 1σ from the spread of the runs.",
        "",
        table(away, "dir x > 0"),
        "",
        "Binary `%s`, %d threads, %.0f s for the whole table." % (BINARY, THREADS, elapsed),
    ]) + "\n"
    if OUTFILE:
        with open(OUTFILE, "w") as f:
            f.write(text)
    else:
        sys.stdout.write(text)


main()
PYTHON
