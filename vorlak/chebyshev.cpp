#include "vorlak/chebyshev.h"

#include "vorlak/number_text.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace vorlak {
namespace {

constexpr double kPi = 3.141592653589793;

// find_roots gives the Schur step of a colleague matrix this many iterations (in total) before bisecting.
constexpr Eigen::Index kColleagueSchurIterations = 1000;
// The companion roots ask for an unbounded Schur iteration; a matrix that can never converge must still
// stop, so the bound is generous rather than absent.
constexpr Eigen::Index kCompanionSchurIterationsPerRow = 1000;
constexpr int kPolishIterations = 1000;
// Balancing normally settles within a few sweeps; the bound only guards against denormal ping-pong.
constexpr int kBalanceSweeps = 1000;
// Largest degree whose (N + 1)^2 doubles can still be addressed: beyond it no allocation can succeed.
constexpr std::size_t kLargestDegree = (std::size_t{1} << 30) - 2;

using Eigenvalues = std::vector<std::complex<double>>;

struct InterpolationCache {
    std::mutex mutex;
    std::map<std::size_t, Eigen::MatrixXd> matrices;
};

// Never destroyed: worker threads may still be searching while static objects are torn down.
InterpolationCache& interpolation_cache() {
    static InterpolationCache* const cache = new InterpolationCache;
    return *cache;
}

Eigen::MatrixXd build_interpolation_matrix(std::size_t N) {
    if (N > kLargestDegree) throw std::bad_alloc();
    const Eigen::Index size = static_cast<Eigen::Index>(N) + 1;
    const double n = static_cast<double>(N);
    Eigen::MatrixXd matrix(size, size);
    for (Eigen::Index j = 0; j < size; ++j) {
        const double s = (j == 0 || j == size - 1) ? 1.0 : 2.0;
        for (Eigen::Index k = 0; k < size; ++k) {
            const double w = (k == 0 || k == size - 1) ? 2.0 : 1.0;
            const double angle = static_cast<double>(k) * (static_cast<double>(j) * kPi) / n;
            matrix(j, k) = (s / w) / n * std::cos(angle);
        }
    }
    return matrix;
}

// Eigenvalues of a real quasi-triangular Schur form, in diagonal order; a 2 x 2 block gives a conjugate pair.
Eigenvalues schur_form_eigenvalues(const Eigen::MatrixXd& t) {
    const Eigen::Index n = t.rows();
    Eigenvalues values;
    values.reserve(static_cast<std::size_t>(n));
    Eigen::Index i = 0;
    while (i < n) {
        if (i == n - 1 || t(i + 1, i) == 0.0) {
            values.emplace_back(t(i, i), 0.0);
            ++i;
            continue;
        }
        // Scaled so that the product of the off-diagonal entries cannot overflow.
        const double p = 0.5 * (t(i, i) - t(i + 1, i + 1));
        double lower = t(i + 1, i);
        double upper = t(i, i + 1);
        const double largest = std::max(std::abs(p), std::max(std::abs(lower), std::abs(upper)));
        lower /= largest;
        upper /= largest;
        const double p_scaled = p / largest;
        const double z = largest * std::sqrt(std::abs(p_scaled * p_scaled + lower * upper));
        const double real = t(i + 1, i + 1) + p;
        values.emplace_back(real, z);
        values.emplace_back(real, -z);
        i += 2;
    }
    return values;
}

// Eigenvalues in the order of the real Schur form, or nothing when the iteration bound is reached.
std::optional<Eigenvalues> schur_eigenvalues(const Eigen::MatrixXd& matrix, Eigen::Index max_iterations) {
    Eigen::RealSchur<Eigen::MatrixXd> schur(matrix.rows());
    schur.setMaxIterations(max_iterations);
    schur.compute(matrix, /*computeU=*/false);
    if (schur.info() != Eigen::Success) return std::nullopt;
    return schur_form_eigenvalues(schur.matrixT());
}

std::string interval_limit_message(FunctionRef f, double lo, double hi) {
    using detail::number_text;
    return "Reached minimum interval limit. Failed to converge. [a, b] = [" + number_text(lo) + ", " +
           number_text(hi) + "], f(a) = " + number_text(f(lo)) + ", f(b) = " + number_text(f(hi));
}

// How far the degree-N coefficients are from the degree-2N ones, including the tail that the lower degree
// lacks (index N counts in both sums). NaN when any coefficient is NaN.
double coefficient_change(const std::vector<double>& low, const std::vector<double>& high) {
    const std::size_t N = low.size() - 1;
    double head = 0.0;
    for (std::size_t i = 0; i <= N; ++i)
        head += std::abs(low[i] - high[i]);
    double tail = 0.0;
    for (std::size_t i = N; i <= 2 * N; ++i)
        tail += std::abs(high[i]);
    return head + tail;
}

void subdivide_into(Subdivision& out, FunctionRef f, const std::vector<Interval>& intervals, std::size_t n0,
                    double epsilon, std::size_t nmax, double interval_limit) {
    const std::size_t half_nmax = nmax / 2;
    for (const auto [lo, hi] : intervals) {
        if (interval_limit > hi - lo) throw Error(interval_limit_message(f, lo, hi));
        std::size_t N = n0;
        std::vector<double> coefficients = chebyshev_coefficients(f, lo, hi, N);
        std::vector<double> doubled;
        double change = 0.0;
        while (true) {
            // N <= kLargestDegree here, so neither 2N nor 4N can overflow.
            doubled = chebyshev_coefficients(f, lo, hi, 2 * N);
            change = coefficient_change(coefficients, doubled);
            if (4 * N >= half_nmax || epsilon > change) break;
            coefficients = std::move(doubled);
            N *= 2;
        }
        if (epsilon > change) {
            out.intervals.push_back({lo, hi});
            out.coefficients.push_back(std::move(doubled));
            continue;
        }
        const double m = lo + 0.5 * (hi - lo);
        // Once the interval cannot be split any more (adjacent doubles, or a non-finite end) bisection would
        // never end; with a zero interval limit this is where the search has to give up.
        if (!(lo < m && m < hi)) throw Error(interval_limit_message(f, lo, hi));
        subdivide_into(out, f, {{lo, m}, {m, hi}}, n0, epsilon, nmax, interval_limit);
    }
}

void check_threshold(double value, const char* message) {
    if (!(value >= 0.0)) throw ArgumentError(message);
}

// Drops trailing coefficients of magnitude at most the threshold (NaN counts as small); keeps them all when
// every one is small.
void truncate_coefficients(std::vector<double>& coefficients, double truncation_threshold) {
    std::size_t kept = coefficients.size();
    while (kept > 0 && !(std::abs(coefficients[kept - 1]) > truncation_threshold))
        --kept;
    if (kept > 0) coefficients.resize(kept);
}

bool far_from_zero_everywhere(FunctionRef f, const std::vector<double>& grid, double far_from_zero) {
    for (const double x : grid)
        if (!(std::abs(f(x)) > far_from_zero)) return false;
    return true;
}

} // namespace

std::vector<double> find_roots(FunctionRef f, std::vector<Interval> intervals, std::size_t n0, double epsilon,
                               std::size_t nmax, double complex_threshold, double truncation_threshold,
                               double interval_limit, double far_from_zero) {
    if (n0 == 0) throw ArgumentError("N0 cannot be zero.");
    if (nmax < n0) throw ArgumentError("N_max cannot be smaller than N0.");
    check_threshold(complex_threshold, "Complex threshold cannot be less than zero.");
    check_threshold(truncation_threshold, "Truncation threshold cannot be less than zero.");
    check_threshold(interval_limit, "Interval limit cannot be less than zero.");
    check_threshold(far_from_zero, "Far-from-zero threshold cannot be less than zero.");

    Subdivision subdivision;
    try {
        subdivision = chebyshev_subdivide(f, intervals, n0, epsilon, nmax, interval_limit);
    } catch (const Error&) {
        // Only a non-empty list can fail to subdivide.
        using detail::number_text;
        const double a = intervals.front().a;
        const double b = intervals.back().b;
        throw Error("Subdivision reached interval limit without converging. Consider relaxing epsilon or "
                    "increasing N_max. a = " +
                    number_text(a) + " b = " + number_text(b) + " F(a) = " + number_text(f(a)) +
                    " F(b) = " + number_text(f(b)));
    }

    std::vector<double> roots;
    for (std::size_t index = 0; index < subdivision.intervals.size(); ++index) {
        const auto [a, b] = subdivision.intervals[index];
        std::vector<double>& coefficients = subdivision.coefficients[index];
        const std::size_t degree = coefficients.size() - 1;
        if (far_from_zero_everywhere(f, lobatto_grid(a, b, degree), far_from_zero)) continue;
        truncate_coefficients(coefficients, truncation_threshold);
        // A lone coefficient is a non-zero constant.
        if (coefficients.size() == 1) continue;
        Eigen::MatrixXd colleague = colleague_matrix(coefficients);
        // A vanishing leading coefficient (only when every coefficient was small) leaves no usable proxy;
        // bisecting would meet the same degenerate proxy on every half.
        if (!balance(colleague)) continue;
        const std::optional<Eigenvalues> eigenvalues =
            schur_eigenvalues(colleague, kColleagueSchurIterations);
        if (!eigenvalues) {
            const double m = a + 0.5 * (b - a);
            if (!(a < m && m < b)) continue;
            try {
                const std::vector<double> halves_roots =
                    find_roots(f, {{a, m}, {m, b}}, n0, epsilon, nmax, complex_threshold,
                               truncation_threshold, interval_limit, far_from_zero);
                roots.insert(roots.end(), halves_roots.begin(), halves_roots.end());
            } catch (const Error&) {
                // The halves could not be resolved either: this interval contributes no root.
            }
            continue;
        }
        for (const std::complex<double> lambda : *eigenvalues) {
            if (std::abs(lambda.real()) < 1.0 && std::abs(lambda.imag()) < complex_threshold)
                roots.push_back(0.5 * (b - a) * lambda.real() + 0.5 * (a + b));
        }
    }
    return roots;
}

Subdivision chebyshev_subdivide(FunctionRef f, const std::vector<Interval>& intervals, std::size_t n0,
                                double epsilon, std::size_t nmax, double interval_limit) {
    Subdivision out;
    subdivide_into(out, f, intervals, n0, epsilon, nmax, interval_limit);
    return out;
}

std::vector<double> lobatto_grid(double a, double b, std::size_t n) {
    if (n >= std::vector<double>().max_size()) throw std::bad_alloc();
    std::vector<double> grid(n + 1);
    const double nd = static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i)
        grid[i] = std::cos((static_cast<double>(i) * kPi) / nd) * 0.5 * (b - a) + 0.5 * (a + b);
    grid[n] = 0.5 * (b - a) * std::cos(kPi * nd / nd) + 0.5 * (a + b);
    return grid;
}

std::vector<double> chebyshev_coefficients(FunctionRef f, double a, double b, std::size_t N) {
    if (N > kLargestDegree) throw std::bad_alloc();
    // The matrix first: for an absurd degree its allocation fails before the grid is computed.
    const Eigen::MatrixXd matrix = interpolation_matrix(N);
    const std::vector<double> grid = lobatto_grid(a, b, N);
    Eigen::VectorXd values(static_cast<Eigen::Index>(grid.size()));
    for (std::size_t i = 0; i < grid.size(); ++i)
        values[static_cast<Eigen::Index>(i)] = f(grid[i]);
    const Eigen::VectorXd coefficients = matrix * values;
    return std::vector<double>(coefficients.data(), coefficients.data() + coefficients.size());
}

Eigen::MatrixXd interpolation_matrix(std::size_t N) {
    InterpolationCache& cache = interpolation_cache();
    {
        const std::lock_guard lock(cache.mutex);
        const auto found = cache.matrices.find(N);
        if (found != cache.matrices.end()) {
            Eigen::MatrixXd copy = found->second;
            return copy;
        }
    }
    // Built without the lock: another thread missing the same degree builds an equal matrix, and the later
    // insertion simply replaces the earlier one.
    Eigen::MatrixXd built = build_interpolation_matrix(N);
    {
        const std::lock_guard lock(cache.mutex);
        cache.matrices.insert_or_assign(N, built);
    }
    return built;
}

std::vector<std::size_t> cached_interpolation_degrees() {
    InterpolationCache& cache = interpolation_cache();
    const std::lock_guard lock(cache.mutex);
    std::vector<std::size_t> degrees;
    degrees.reserve(cache.matrices.size());
    for (const auto& entry : cache.matrices)
        degrees.push_back(entry.first);
    return degrees;
}

Eigen::MatrixXd colleague_matrix(const std::vector<double>& coefficients) {
    if (coefficients.size() < 2) return Eigen::MatrixXd();
    const std::size_t d = coefficients.size() - 1;
    const double leading = coefficients[d];
    if (d == 1) return Eigen::MatrixXd::Constant(1, 1, -coefficients[0] / leading);
    const Eigen::Index n = static_cast<Eigen::Index>(d);
    Eigen::MatrixXd matrix = Eigen::MatrixXd::Zero(n, n);
    matrix(0, 1) = 1.0;
    for (Eigen::Index i = 1; i + 1 < n; ++i) {
        matrix(i, i - 1) = 0.5;
        matrix(i, i + 1) = 0.5;
    }
    for (Eigen::Index j = 0; j < n; ++j)
        matrix(n - 1, j) = -0.5 * coefficients[static_cast<std::size_t>(j)] / leading;
    matrix(n - 1, n - 2) += 0.5;
    return matrix;
}

bool balance(Eigen::MatrixXd& matrix) {
    if (!matrix.allFinite()) return false;
    constexpr double radix = 2.0;
    constexpr double radix_squared = radix * radix;
    const Eigen::Index n = matrix.rows();
    bool converged = false;
    for (int sweep = 0; sweep < kBalanceSweeps && !converged; ++sweep) {
        converged = true;
        for (Eigen::Index i = 0; i < n; ++i) {
            double column = 0.0;
            double row = 0.0;
            for (Eigen::Index j = 0; j < n; ++j) {
                if (j == i) continue;
                column += std::abs(matrix(j, i));
                row += std::abs(matrix(i, j));
            }
            // Sums of huge entries can overflow; such a row is left as it is rather than looping on inf.
            if (column == 0.0 || row == 0.0 || !std::isfinite(column) || !std::isfinite(row)) continue;
            const double sum = column + row;
            double factor = 1.0;
            double bound = row / radix;
            while (column < bound) {
                factor *= radix;
                column *= radix_squared;
            }
            bound = row * radix;
            while (column > bound) {
                factor /= radix;
                column /= radix_squared;
            }
            if ((column + row) / factor < 0.95 * sum) {
                converged = false;
                matrix.row(i) /= factor;
                matrix.col(i) *= factor;
            }
        }
    }
    return true;
}

double newton_polish(FunctionRef f, FunctionRef df, double x0, double epsilon) {
    if (std::isnan(x0)) throw Error("Newton iteration guess is NaN. Check preceding calculation.");
    double x = x0;
    for (int iteration = 0; iteration < kPolishIterations; ++iteration) {
        const double x_new = x - f(x) / df(x);
        const double step = x_new - x;
        if (epsilon > std::sqrt(step * step)) return x_new;
        x = x_new;
    }
    throw Error("Newton failed to converge after " + std::to_string(kPolishIterations) + " iterations.");
}

double secant_polish(FunctionRef f, double x0, double epsilon) {
    if (std::isnan(x0)) throw Error("Secant iteration guess is NaN. Check preceding calculation.");
    double x_prev = x0;
    double x = 1.5 * x0;
    double f_prev = f(x_prev);
    for (int iteration = 0; iteration < kPolishIterations; ++iteration) {
        const double fx = f(x);
        const double x_new = x - fx * (x - x_prev) / (fx - f_prev);
        const double step = x_new - x;
        if (epsilon > std::sqrt(step * step)) return x_new;
        x_prev = x;
        f_prev = fx;
        x = x_new;
    }
    throw Error("Secant failed to converge after " + std::to_string(kPolishIterations) + " iterations.");
}

Eigen::MatrixXd fiedler_companion_matrix(const std::vector<double>& coefficients) {
    if (coefficients.size() < 2) return Eigen::MatrixXd();
    const std::size_t d = coefficients.size() - 1;
    const Eigen::Index n = static_cast<Eigen::Index>(d);
    const auto c = [&](Eigen::Index i) { return coefficients[static_cast<std::size_t>(i)]; };
    Eigen::MatrixXd matrix = Eigen::MatrixXd::Zero(n, n);
    matrix(0, 0) = -c(1);
    if (n >= 2) matrix(1, 0) = 1.0;
    for (Eigen::Index k = 1; k < n; k += 2) {
        matrix(k - 1, k) = -c(k + 1);
        if (k + 1 < n) matrix(k + 1, k) = -c(k + 2);
        if (k + 2 < n) matrix(k + 2, k) = 1.0;
    }
    for (Eigen::Index k = 2; k < n; k += 2)
        matrix(k - 2, k) = 1.0;
    return matrix;
}

std::vector<double> companion_matrix_real_roots(const std::vector<double>& coefficients,
                                                double complex_threshold) {
    if (coefficients.size() < 2) return {};
    std::vector<double> monic = coefficients;
    // Callers pass a leading 1; any other leading coefficient is divided out so the roots stay right.
    if (monic[0] != 1.0)
        for (double& c : monic)
            c /= coefficients[0];
    Eigen::MatrixXd companion = fiedler_companion_matrix(monic);
    if (!balance(companion)) return {};
    const std::optional<Eigenvalues> eigenvalues =
        schur_eigenvalues(companion, kCompanionSchurIterationsPerRow * companion.rows());
    if (!eigenvalues) return {};
    std::vector<double> roots;
    for (const std::complex<double> lambda : *eigenvalues)
        if (std::abs(lambda.imag()) <= complex_threshold) roots.push_back(lambda.real());
    return roots;
}

} // namespace vorlak
