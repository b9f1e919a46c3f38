#include "vorlak/chebyshev.h"
#include "vorlak/number_text.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

using vorlak::Interval;

constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Search parameters in find_roots' own order after the intervals.
struct Search {
    std::size_t n0 = 2;
    double epsilon = 1e-10;
    std::size_t nmax = 256;
    double complex_threshold = 1e-6;
    double truncation_threshold = 1e-14;
    double interval_limit = 1e-6;
    // Above every |f| of these tests: the grid test only skips an interval where f stays this large.
    double far_from_zero = 1e3;
};

std::vector<double> search(const std::function<double(double)>& f, std::vector<Interval> intervals,
                           const Search& s = {}) {
    return vorlak::find_roots(f, std::move(intervals), s.n0, s.epsilon, s.nmax, s.complex_threshold,
                              s.truncation_threshold, s.interval_limit, s.far_from_zero);
}

// Proxy roots come in eigenvalue order and may repeat at a shared interval end: compare as sets.
void expect_root_set(std::vector<double> found, const std::vector<double>& expected, double tolerance) {
    std::sort(found.begin(), found.end());
    for (const double root : expected) {
        const bool hit = std::any_of(found.begin(), found.end(),
                                     [&](double x) { return std::abs(x - root) <= tolerance; });
        EXPECT_TRUE(hit) << "root " << root << " not found";
    }
    for (const double x : found) {
        const bool known = std::any_of(expected.begin(), expected.end(),
                                       [&](double root) { return std::abs(x - root) <= tolerance; });
        EXPECT_TRUE(known) << "spurious root " << x;
    }
}

std::string error_message(const std::function<void()>& action) {
    try {
        action();
    } catch (const vorlak::Error& error) {
        return error.what();
    }
    return "<no error>";
}

TEST(NumberText, ShortestRoundTripLaidOutPositionally) {
    const std::vector<std::pair<double, std::string>> cases = {
        {2.0, "2"},          {0.1, "0.1"},         {-0.0, "-0"},
        {1e-7, "0.0000001"}, {123.456, "123.456"}, {1e23, "1" + std::string(23, '0')},
        {kNaN, "NaN"},       {-kInf, "-inf"},      {5e-324, "0." + std::string(323, '0') + "5"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(vorlak::detail::number_text(value), text);
}

TEST(Interpolation, LobattoGridRunsFromBToA) {
    const std::vector<double> grid = vorlak::lobatto_grid(2.0, 4.0, 2);
    ASSERT_EQ(grid.size(), 3u);
    EXPECT_EQ(grid[0], 4.0);
    EXPECT_NEAR(grid[1], 3.0, 1e-15);
    EXPECT_EQ(grid[2], 2.0);
}

TEST(Interpolation, ReproducesChebyshevExpansionOfPolynomial) {
    // x^3 = (3 T_1 + T_3) / 4 on [-1, 1]; mapped to [1, 3], (x - 2)^3 has the same coefficients.
    const std::vector<double> expected = {0.0, 0.75, 0.0, 0.25, 0.0, 0.0};
    const std::vector<double> c = vorlak::chebyshev_coefficients(
        [](double x) { return (x - 2.0) * (x - 2.0) * (x - 2.0); }, 1.0, 3.0, 5);
    ASSERT_EQ(c.size(), expected.size());
    for (std::size_t i = 0; i < c.size(); ++i)
        EXPECT_NEAR(c[i], expected[i], 1e-15) << "c_" << i;
}

TEST(Interpolation, ColleagueEigenvaluesAreChebyshevNodes) {
    // T_4 vanishes at cos((2k - 1) pi / 8).
    const std::vector<double> roots =
        vorlak::find_roots([](double x) { return 8 * std::pow(x, 4) - 8 * x * x + 1; }, {{-1.0, 1.0}}, 2,
                           1e-12, 32, 1e-8, 1e-14, 1e-3, 10.0);
    std::vector<double> expected;
    for (int k = 1; k <= 4; ++k)
        expected.push_back(std::cos((2 * k - 1) * kPi / 8));
    expect_root_set(roots, expected, 1e-12);
}

TEST(FindRoots, KnownRootSets) {
    struct Case {
        const char* name;
        std::function<double(double)> f;
        std::vector<Interval> intervals;
        Search parameters;
        std::vector<double> roots;
        double tolerance;
    };
    const std::vector<Case> cases = {
        {"cosine",
         [](double x) { return std::cos(x); },
         {{0.0, 10.0}},
         {},
         {kPi / 2, 3 * kPi / 2, 5 * kPi / 2},
         1e-9},
        {"cubic",
         [](double x) { return (x - 1.0) * (x + 0.5) * (x - 2.0); },
         {{-3.0, 3.0}},
         {},
         {-0.5, 1.0, 2.0},
         1e-10},
        // Complex pair t = +-i/2 (x = +-i): the eigenvalue path itself must reject it, so the grid test must
        // not skip the interval first (|f| <= 5 stays below the default far_from_zero).
        {"no real root", [](double x) { return x * x + 1.0; }, {{-2.0, 2.0}}, {}, {}, 0.0},
        // The same pair with |Im t| = 0.5 below a looser threshold: its real part 0 becomes a root.
        {"complex pair kept",
         [](double x) { return x * x + 1.0; },
         {{-2.0, 2.0}},
         {.complex_threshold = 0.6},
         {0.0},
         1e-12},
        // |f| >= 1 > 0.5 on every grid point: skipped before the eigenvalues that would keep 0.
        {"far from zero",
         [](double x) { return x * x + 1.0; },
         {{-2.0, 2.0}},
         {.complex_threshold = 0.6, .far_from_zero = 0.5},
         {},
         0.0},
        {"linear", [](double x) { return 3.0 * x - 1.0; }, {{0.0, 1.0}}, {}, {1.0 / 3.0}, 1e-15},
        // A real eigenvalue has |Im| = 0, which a zero threshold rejects (strict comparison).
        {"zero complex threshold",
         [](double x) { return 3.0 * x - 1.0; },
         {{0.0, 1.0}},
         {.complex_threshold = 0.0},
         {},
         0.0},
        // A root exactly at an end maps to |Re| = 1, which the strict test drops.
        {"root at the end", [](double x) { return x; }, {{0.0, 1.0}}, {}, {}, 0.0},
        // The first interval (|f| >= 4) is skipped by the grid test; the search goes on to the second.
        {"later interval",
         [](double x) { return x - 5.0; },
         {{0.0, 1.0}, {4.0, 6.0}},
         {.far_from_zero = 3.0},
         {5.0},
         1e-12},
        {"steep",
         [](double x) { return std::tanh(50.0 * (x - 0.3)); },
         {{-1.0, 1.0}},
         {.nmax = 64},
         {0.3},
         1e-8},
        {"empty interval list", [](double x) { return x; }, {}, {}, {}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_root_set(search(c.f, c.intervals, c.parameters), c.roots, c.tolerance);
    }
}

TEST(FindRoots, SteepFunctionIsSubdividedIntoContiguousIntervals) {
    const auto steep = [](double x) { return std::tanh(50.0 * (x - 0.3)); };
    // With n0 = 2 and nmax = 64 the doubling stops at degree 16 = nmax / 4.
    const vorlak::Subdivision s = vorlak::chebyshev_subdivide(steep, {{-1.0, 1.0}}, 2, 1e-10, 64, 1e-6);
    ASSERT_GT(s.intervals.size(), 1u);
    ASSERT_EQ(s.intervals.size(), s.coefficients.size());
    EXPECT_EQ(s.intervals.front().a, -1.0);
    EXPECT_EQ(s.intervals.back().b, 1.0);
    for (std::size_t i = 0; i + 1 < s.intervals.size(); ++i)
        EXPECT_EQ(s.intervals[i].b, s.intervals[i + 1].a);
    for (const auto& c : s.coefficients)
        EXPECT_LE(c.size(), 17u);

    // nmax = n0: one comparison at degree 2 n0 on every interval, then bisection.
    const vorlak::Subdivision single = vorlak::chebyshev_subdivide(steep, {{-1.0, 1.0}}, 8, 1e-10, 8, 1e-6);
    for (const auto& c : single.coefficients)
        EXPECT_EQ(c.size(), 17u);
}

TEST(FindRoots, ArgumentMessages) {
    struct Case {
        std::size_t n0, nmax;
        double complex_threshold, truncation_threshold, interval_limit, far_from_zero;
        const char* message;
    };
    const std::vector<Case> cases = {
        {0, 0, -1, -1, -1, -1, "N0 cannot be zero."},
        {4, 2, -1, -1, -1, -1, "N_max cannot be smaller than N0."},
        {2, 8, -1, -1, -1, -1, "Complex threshold cannot be less than zero."},
        {2, 8, kNaN, 0, 0, 0, "Complex threshold cannot be less than zero."},
        {2, 8, 0, -1e-300, -1, -1, "Truncation threshold cannot be less than zero."},
        {2, 8, 0, 0, kNaN, 0, "Interval limit cannot be less than zero."},
        {2, 8, 0, 0, 0, -kInf, "Far-from-zero threshold cannot be less than zero."},
    };
    for (const Case& c : cases) {
        try {
            vorlak::find_roots([](double x) { return x; }, {{0.0, 1.0}}, c.n0, 1e-10, c.nmax,
                               c.complex_threshold, c.truncation_threshold, c.interval_limit,
                               c.far_from_zero);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const vorlak::ArgumentError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(FindRoots, IntervalLimitMessages) {
    const auto f = [](double x) { return x + 1e23; };
    const std::string big = "1" + std::string(23, '0');
    EXPECT_EQ(error_message([&] {
                  vorlak::chebyshev_subdivide(f, {{1e-7, 0.25}}, 2, 1e-10, 16, 1.0);
              }),
              "Reached minimum interval limit. Failed to converge. [a, b] = [0.0000001, 0.25], f(a) = " +
                  big + ", f(b) = " + big);
    // find_roots replaces the subdivision's message with its own, naming the ends of the whole list.
    EXPECT_EQ(
        error_message([&] {
            search(f, {{1e-7, 0.25}, {0.25, 2.0}}, {.interval_limit = 1.0});
        }),
        "Subdivision reached interval limit without converging. Consider relaxing epsilon or increasing "
        "N_max. a = 0.0000001 b = 2 F(a) = " +
            big + " F(b) = " + big);
}

TEST(FindRoots, ZeroIntervalLimitStopsWhenBisectionCannotSplit) {
    // A NaN function never converges: bisection runs down to [0, 5e-324], whose midpoint is 0 again.
    const auto nan = [](double) { return kNaN; };
    EXPECT_EQ(error_message([&] {
                  vorlak::chebyshev_subdivide(nan, {{0.0, 1.0}}, 2, 1e-10, 8, 0.0);
              }),
              "Reached minimum interval limit. Failed to converge. [a, b] = [0, 0." + std::string(323, '0') +
                  "5], f(a) = NaN, f(b) = NaN");
    EXPECT_EQ(
        error_message([&] {
            search(nan, {{0.0, 1.0}}, {.interval_limit = 0.0});
        }),
        "Subdivision reached interval limit without converging. Consider relaxing epsilon or increasing "
        "N_max. a = 0 b = 1 F(a) = NaN F(b) = NaN");
}

TEST(FindRoots, IdenticallyZeroFunctionEnds) {
    // Every coefficient is zero: the proxy has no leading coefficient and yields no root.
    EXPECT_TRUE(search([](double) { return 0.0; }, {{0.0, 1.0}}, {.interval_limit = 0.0}).empty());
}

TEST(FindRoots, AbsurdDegreesEndInAllocationFailure) {
    const std::size_t huge = std::numeric_limits<std::size_t>::max();
    for (const std::size_t n0 : {std::size_t{1} << 29, huge / 2, huge}) {
        EXPECT_THROW(vorlak::find_roots([](double x) { return x; }, {{0.0, 1.0}}, n0, 1e-10, huge, 1e-6,
                                        1e-14, 1e-6, 0.0),
                     std::bad_alloc)
            << n0;
    }
}

TEST(FindRoots, ConcurrentSearchesAgreeAndShareOneMatrixPerDegree) {
    // A starting degree no other test uses, so the threads race on the cache misses.
    const Search parameters{.n0 = 11, .nmax = 400};
    const auto f = [](double x) { return std::cos(x) + 0.25 * std::sin(3.0 * x); };
    std::vector<std::vector<double>> results(8);
    {
        std::vector<std::jthread> threads;
        for (auto& result : results)
            threads.emplace_back([&] { result = search(f, {{0.0, 10.0}, {10.0, 20.0}}, parameters); });
    }
    const std::vector<double> reference = search(f, {{0.0, 10.0}, {10.0, 20.0}}, parameters);
    ASSERT_FALSE(reference.empty());
    for (const auto& result : results)
        EXPECT_EQ(result, reference);

    const std::vector<std::size_t> degrees = vorlak::cached_interpolation_degrees();
    EXPECT_TRUE(std::is_sorted(degrees.begin(), degrees.end()));
    EXPECT_EQ(std::adjacent_find(degrees.begin(), degrees.end()), degrees.end());
    for (const std::size_t degree : {11u, 22u, 44u})
        EXPECT_TRUE(std::binary_search(degrees.begin(), degrees.end(), degree)) << degree;
}

TEST(Polish, ConvergesToSquareRootOfTwo) {
    const auto f = [](double x) { return x * x - 2.0; };
    const auto df = [](double x) { return 2.0 * x; };
    EXPECT_NEAR(vorlak::newton_polish(f, df, 1.0, 1e-12), std::sqrt(2.0), 4e-16);
    EXPECT_NEAR(vorlak::secant_polish(f, 1.0, 1e-12), std::sqrt(2.0), 4e-16);
}

TEST(Polish, FailureMessages) {
    int evaluations = 0;
    const auto counted = [&](double x) {
        ++evaluations;
        return x * x + 1.0;
    };
    const auto df = [](double x) { return 2.0 * x; };
    EXPECT_EQ(error_message([&] { vorlak::newton_polish(counted, df, kNaN, 1e-12); }),
              "Newton iteration guess is NaN. Check preceding calculation.");
    EXPECT_EQ(error_message([&] { vorlak::secant_polish(counted, kNaN, 1e-12); }),
              "Secant iteration guess is NaN. Check preceding calculation.");
    EXPECT_EQ(evaluations, 0);

    EXPECT_EQ(error_message([&] { vorlak::newton_polish(counted, df, 0.5, 1e-12); }),
              "Newton failed to converge after 1000 iterations.");
    EXPECT_EQ(error_message([&] { vorlak::secant_polish(counted, 0.5, 1e-12); }),
              "Secant failed to converge after 1000 iterations.");
    // From 0 the secant's two start points coincide and the first step is 0/0.
    EXPECT_EQ(error_message([] { vorlak::secant_polish([](double x) { return x - 1.0; }, 0.0, 1e-12); }),
              "Secant failed to converge after 1000 iterations.");
}

TEST(Companion, FiedlerMatrixLayout) {
    const Eigen::MatrixXd f = vorlak::fiedler_companion_matrix({1, 11, 12, 13, 14, 15, 16});
    Eigen::MatrixXd expected(6, 6);
    expected << -11, -12, 1, 0, 0, 0, //
        1, 0, 0, 0, 0, 0,             //
        0, -13, 0, -14, 1, 0,         //
        0, 1, 0, 0, 0, 0,             //
        0, 0, 0, -15, 0, -16,         //
        0, 0, 0, 1, 0, 0;
    EXPECT_EQ(f, expected);
}

TEST(Companion, RealRoots) {
    struct Case {
        const char* name;
        std::vector<double> coefficients;
        double complex_threshold;
        std::vector<double> roots;
    };
    // (u - 1)(u - 2)(u - 3)(u + 4)(u - 0.5)(u^2 + 1) expanded: five real roots and a pair +-i.
    const std::vector<Case> cases = {
        {"quadratic", {1, -3, 2}, 0.0, {1, 2}},
        {"pair of i, strict", {1, 0, 1}, 0.5, {}},
        {"pair of i, inclusive", {1, 0, 1}, 1.0, {0, 0}},
        {"linear", {1, -7}, 0.0, {7}},
        {"degree seven", {1, -2.5, -11, 42, -55, 56.5, -43, 12}, 1e-8, {1, 2, 3, -4, 0.5}},
        {"non-finite coefficient", {1, kNaN, 2}, 1.0, {}},
        {"infinite coefficient", {1, kInf, 2}, 1.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> roots =
            vorlak::companion_matrix_real_roots(c.coefficients, c.complex_threshold);
        EXPECT_EQ(roots.size(), c.roots.size());
        expect_root_set(roots, c.roots, 1e-9);
    }
}

TEST(Companion, TinyCoefficientsNeedBalancing) {
    // Closest approach of a Lennard-Jones 12-6 pair in SI units, u = r^2: the coefficients span 117 decades.
    const double sigma = 3.4e-10, epsilon = 0.0104, energy = 50.0, p = 1e-10;
    const double s6 = std::pow(sigma, 6), s12 = std::pow(sigma, 12);
    const std::vector<double> coefficients = {
        1, -p * p, 0, 4 * epsilon * s6 / energy, 0, 0, -4 * epsilon * s12 / energy};
    const std::vector<double> roots = vorlak::companion_matrix_real_roots(coefficients, 1e-30);
    ASSERT_FALSE(roots.empty());
    const double u = *std::max_element(roots.begin(), roots.end());
    // Bisection of the sextic itself gives 3.714534326109741e-20.
    EXPECT_NEAR(u, 3.714534326109741e-20, 1e-9 * 3.7e-20);
    // Independent check: r0 = sqrt(u) solves 1 - V(r)/Er - (p/r)^2 = 0.
    const double r = std::sqrt(u);
    const double x = sigma / r;
    const double residual =
        1.0 - 4.0 * epsilon / energy * (std::pow(x, 12) - std::pow(x, 6)) - (p / r) * (p / r);
    EXPECT_NEAR(residual, 0.0, 1e-10);
}

TEST(Companion, BalancingKeepsEigenvaluesAndStopsOnExtremeEntries) {
    Eigen::MatrixXd m(3, 3);
    m << 1, 1e10, 0, 1e-10, 2, 1e12, 0, 1e-12, 3;
    Eigen::MatrixXd balanced = m;
    ASSERT_TRUE(vorlak::balance(balanced));
    EXPECT_LT(balanced.cwiseAbs().maxCoeff(), 1e4);
    EXPECT_NEAR(balanced.trace(), m.trace(), 1e-12);
    EXPECT_NEAR(balanced.determinant(), m.determinant(), 1e-9 * std::abs(m.determinant()));

    // Column sums overflow to inf although every entry is finite; an inf entry refuses balancing.
    const double big = std::numeric_limits<double>::max();
    Eigen::MatrixXd extreme(3, 3);
    extreme << 0, 1, 0, big, 0, 1, big, 1, 0;
    EXPECT_TRUE(vorlak::balance(extreme));
    Eigen::MatrixXd infinite = Eigen::MatrixXd::Ones(2, 2);
    infinite(0, 1) = kInf;
    EXPECT_FALSE(vorlak::balance(infinite));
}

} // namespace
