#!/usr/bin/env python3
"""Centre-of-mass deflection angles of the screened Coulomb potentials to 40 digits, for the Gauss-Mehler
accuracy test (bca_test.cpp). Needs mpmath.

    gauss_mehler_reference.py           prints gauss_mehler_reference.h, the table of {eps, beta, theta,
                                        GM1000} rows (GM1000: the exact 1000-point Gauss-Mehler sum)
    gauss_mehler_reference.py --check   checks the reference against closed forms and a second quadrature

In reduced units x = r/a, eps = a Er 4 pi EPS0 / (Za Zb Q^2), beta = p/a, V(r)/Er = phi(x) / (eps x) with
phi(x) = sum of c_i exp(-b_i x). The closest approach x0 is the root of x - phi(x)/eps - beta^2/x (by
bisection), and with u = r0/r = cos t and B = beta/x0

    theta = pi - 2 B int_0^1 du / sqrt(F(u)),   F(u) = 1 - u phi(x0/u) / (eps x0) - (B u)^2.

F vanishes at u = 1; taken as its difference from F(1) = 0 term by term, with d = 1 - u = 2 sin^2(t/2) and
y = x0/u - x0 = x0 d/u,

    F = P + (B sin t)^2,   P = sum of c_i exp(-b_i x0) (d - u expm1(-b_i y)) / (eps x0),

every term non-negative. Since 2 B int_0^(pi/2) sin t dt / (B sin t) = pi, the angle itself is

    theta = 2 int_0^(pi/2) (1 - B sin t / sqrt(F)) dt = 2 int_0^(pi/2) P / (sqrt(F) (sqrt(F) + B sin t)) dt,

which keeps its relative precision at small angles. The integral is taken by tanh-sinh quadrature (mpmath's
default) on pieces split where the integrand changes its scale.
"""
import sys

import mpmath as mp

mp.mp.dps = 60
DIGITS = 40

# The screening functions' terms (c_i, b_i), as in interactions.h.
TERMS = {
    "KR_C": [("0.190945", "0.278544"), ("0.473674", "0.637174"), ("0.335381", "1.919249")],
    "ZBL": [("0.02817", "0.20162"), ("0.28022", "0.4029"), ("0.50986", "0.94229"), ("0.18175", "3.1998")],
    "MOLIERE": [("0.35", "0.3"), ("0.55", "1.2"), ("0.1", "6.0")],
    "COULOMB": [("1", "0")],  # phi = 1: Rutherford
}

EPSILONS = ["1e-3", "3e-3", "1e-2", "3e-2", "0.1", "0.3", "1", "3", "10", "30", "100", "300", "1000", "3000",
            "1e4"]
BETAS = ["1e-3", "3e-3", "1e-2", "3e-2", "0.1", "0.3", "1", "3", "10", "20"]
# Far out, where the angles are far below the absolute bound.
FAR_EPSILONS = ["1e-3", "1", "1000", "1e4"]
FAR_BETAS = ["50", "200", "1000"]


def mpf_terms(name):
    return [(mp.mpf(c), mp.mpf(b)) for c, b in TERMS[name]]


def phi(terms, x):
    return mp.fsum(c * mp.exp(-b * x) for c, b in terms)


def closest_approach(terms, eps, beta):
    """The root of x - phi(x)/eps - beta^2/x, increasing in x, bracketed by beta (phi > 0) and the Coulomb
    root (phi <= 1). Bisected in its distance from beta, x - beta^2/x = delta (2 beta + delta) / (beta +
    delta), which keeps its digits where phi(beta)/eps is far below beta (large beta)."""
    f = lambda delta: delta * (2 * beta + delta) / (beta + delta) - phi(terms, beta + delta) / eps
    coulomb = (1 / eps + mp.sqrt(1 / eps ** 2 + 4 * beta * beta)) / 2
    lo, hi = mp.mpf(0), (coulomb - beta) * (1 + mp.mpf(10) ** (10 - mp.mp.dps))
    assert f(hi) >= 0
    while hi - lo > hi * mp.mpf(10) ** (-(mp.mp.dps - 2)):
        mid = (lo + hi) / 2
        if f(mid) < 0:
            lo = mid
        else:
            hi = mid
    return beta + (lo + hi) / 2


def integrand(terms, eps, beta, x0):
    B = beta / x0
    weights = [c * mp.exp(-b * x0) / (eps * x0) for c, b in terms]

    def g(t):
        u = mp.cos(t)
        if u <= 0:
            return 1 - B  # the limit at u -> 0 (r -> infinity), where P = 1 - B^2 and F = 1
        sin_t = mp.sin(t)
        d = 2 * mp.sin(t / 2) ** 2
        y = x0 * d / u
        P = mp.fsum(w * (d - u * mp.expm1(-b * y)) for w, (c, b) in zip(weights, terms))
        F = P + (B * sin_t) ** 2
        root = mp.sqrt(F)
        return P / (root * (root + B * sin_t))

    return g


def split_points(terms, x0):
    """Where the exponentials change their scale: b y ~ 1 next to the closest approach, u ~ b x0 far out."""
    points = {mp.mpf(0), mp.pi / 2}
    for _, b in terms:
        if b == 0:
            continue
        for k in range(-4, 5):
            s = mp.mpf(2) ** k
            u_far = b * x0 * s  # u at which b x0/u ~ 1/s
            if u_far < 1:
                points.add(mp.acos(u_far))
            d_near = s / (b * x0)  # 1 - u at which b y ~ s
            if d_near < 1:
                points.add(mp.acos(1 - d_near))
    return sorted(points)


def deflection(name, eps, beta):
    return deflection_and_gauss_mehler_sum(name, eps, beta, 0)[0]


def deflection_and_gauss_mehler_sum(name, eps, beta, n):
    """The angle, and the exact value of the n-point Gauss-Mehler sum (pi/n) times the sum of the integrand
    of 2 int_0^(pi/2) at t_i = (2i - 1) pi / (4n): the rule's own error is their difference."""
    terms = mpf_terms(name)
    eps, beta = mp.mpf(eps), mp.mpf(beta)
    x0 = closest_approach(terms, eps, beta)
    g = integrand(terms, eps, beta, x0)
    nodes = [(2 * i - 1) * mp.pi / (4 * n) for i in range(1, n + 1)]
    gauss_mehler_sum = mp.pi / n * mp.fsum(g(t) for t in nodes) if n else None
    # The quadrature's tolerance is absolute: the integrand is scaled to order one.
    scale = g(mp.pi / 4)
    theta, error = mp.quad(lambda t: g(t) / scale, split_points(terms, x0), error=True, maxdegree=10)
    theta, error = 2 * scale * theta, 2 * scale * error
    assert error <= abs(theta) * mp.mpf(10) ** (-DIGITS), (name, eps, beta, theta, error)
    return theta, gauss_mehler_sum


HEADER = """#pragma once
// Generated by gauss_mehler_reference.py (python3 gauss_mehler_reference.py > gauss_mehler_reference.h): the
// centre-of-mass deflection angle to 40 digits, printed to 20, and the exact value of the 1000-point
// Gauss-Mehler sum, at reduced energy eps and reduced impact parameter beta.

namespace corvane::gauss_mehler_reference {

struct Angle {
    double eps, beta, theta, gauss_mehler_1000;
};
"""


def print_table():
    print(HEADER)
    for name in ["KR_C", "ZBL", "MOLIERE"]:
        print(f"inline constexpr Angle {name}[] = {{")
        rows = [(e, b) for e in EPSILONS for b in BETAS] + [(e, b) for e in FAR_EPSILONS for b in FAR_BETAS]
        for eps, beta in rows:
            theta, gauss_mehler_sum = deflection_and_gauss_mehler_sum(name, eps, beta, 1000)
            digits = lambda value: mp.nstr(value, 20, min_fixed=0, max_fixed=0)
            print(f"    {{{eps}, {beta}, {digits(theta)}, {digits(gauss_mehler_sum)}}},")
        print("};\n")
        sys.stdout.flush()
    print("} // namespace corvane::gauss_mehler_reference")


def naive_deflection(name, eps, beta):
    """The angle the plain way, pi - 2 B int, with the square root taken of 1 - V/Er - (p/r)^2 as it stands,
    at 200 digits and by Gauss-Legendre quadrature in s (u = 1 - s^2), whose nodes keep clear of s = 0."""
    with mp.workdps(200):
        terms = mpf_terms(name)
        eps, beta = mp.mpf(eps), mp.mpf(beta)
        x0 = closest_approach(terms, eps, beta)
        B = beta / x0

        def h(s):
            u = 1 - s * s
            if u <= 0:
                return 2 * s
            F = 1 - u * phi(terms, x0 / u) / (eps * x0) - (B * u) ** 2
            return 2 * s / mp.sqrt(F)

        # The same pieces as the reference's, with u = cos t = 1 - s^2, and eight more of equal length.
        points = set(mp.linspace(0, 1, 9)) | {mp.sqrt(2) * mp.sin(t / 2) for t in split_points(terms, x0)}
        integral = mp.quad(h, sorted(points), method="gauss-legendre", maxdegree=8)
        return +(mp.pi - 2 * B * integral)


def check():
    worst = 0
    # Rutherford: phi = 1 gives theta = 2 atan(1 / (2 eps beta)).
    for eps in ["1e-3", "1", "1e4"]:
        for beta in ["1e-3", "1", "20", "1000"]:
            theta = deflection("COULOMB", eps, beta)
            exact = 2 * mp.atan(1 / (2 * mp.mpf(eps) * mp.mpf(beta)))
            worst = max(worst, abs(theta / exact - 1))
    print(f"Rutherford: worst relative difference {mp.nstr(worst, 3)}")
    assert worst < mp.mpf(10) ** (-DIGITS)
    # A second quadrature of the plain integrand.
    worst = 0
    for name in ["KR_C", "ZBL", "MOLIERE"]:
        for eps, beta in [("1e-3", "1e-3"), ("1e-3", "3"), ("1", "1"), ("10", "0.46"), ("1000", "10"),
                          ("1e4", "1e-2"), ("1e4", "20")]:
            a, b = deflection(name, eps, beta), naive_deflection(name, eps, beta)
            worst = max(worst, abs(a / b - 1))
    print(f"plain integrand, Gauss-Legendre at 200 digits: worst relative difference {mp.nstr(worst, 3)}")
    assert worst < mp.mpf(10) ** (-DIGITS)
    # The seven digits of another 40-digit reference that bca_test.cpp quotes.
    for name, eps, beta, theta in [("ZBL", "10", "0.46", 0.1702818), ("KR_C", "1000", "10", 3.037572e-6),
                                   ("ZBL", "75", "0.05", 0.2610035)]:
        value = deflection(name, eps, beta)
        print(f"{name} eps {eps} beta {beta}: {mp.nstr(value, 12)} (given {theta})")
        assert abs(value / theta - 1) < 1e-6


if __name__ == "__main__":
    check() if sys.argv[1:] == ["--check"] else print_table()
