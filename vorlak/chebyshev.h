#pragma once
// Chebyshev-proxy rootfinding: all real roots of a smooth function on a list of intervals, found as the
// eigenvalues of the colleague matrices of adaptive Chebyshev interpolants; Newton and secant polishing of
// proxy roots; real roots of a monic polynomial from a Fiedler companion matrix.
//
// Failures come in two kinds:
//  - vorlak::Error: a failure the caller is expected to catch and report with its own context (subdivision
//    did not converge, a polishing did not converge or started from NaN). The message is exact.
//  - vorlak::ArgumentError: a search parameter is unusable; the run stops with that message as it stands
//    (the caller should let it pass, not replace it).
// A degree whose interpolation matrix cannot be represented or allocated ends in std::bad_alloc, which the
// caller lets pass to the program's entry like any out-of-memory condition.
#include <Eigen/Core>

#include <concepts>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace vorlak {

class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

class ArgumentError : public std::invalid_argument {
  public:
    explicit ArgumentError(const std::string& message) : std::invalid_argument(message) {}
};

// A borrowed callable double -> double. It refers to the callable object, so pass it straight into a call;
// never keep one beyond the lifetime of the object it was made from. A plain function is held by its address.
class FunctionRef {
  public:
    template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<double, F&, double>)
        FunctionRef(F&& f)
    noexcept { // implicit so that a lambda or a function can be passed directly
        if constexpr (std::is_convertible_v<F, double (*)(double)>) {
            target_.function = static_cast<double (*)(double)>(f);
            call_ = [](Target target, double x) -> double { return target.function(x); };
        } else {
            target_.object = const_cast<void*>(static_cast<const void*>(std::addressof(f)));
            call_ = [](Target target, double x) -> double {
                return (*static_cast<std::remove_reference_t<F>*>(target.object))(x);
            };
        }
    }

    double operator()(double x) const { return call_(target_, x); }

  private:
    union Target {
        void* object;
        double (*function)(double);
    };
    Target target_;
    double (*call_)(Target, double);
};

// A search interval [a, b] with a < b.
struct Interval {
    double a;
    double b;
};

// Result of chebyshev_subdivide: intervals[i] carries the accepted coefficients coefficients[i] (c_0 ...
// c_N).
struct Subdivision {
    std::vector<Interval> intervals;
    std::vector<std::vector<double>> coefficients;
};

// All proxy roots of f on the intervals, grouped by interval in interval order, within an interval in the
// order the eigenvalue routine delivers them; neither sorted nor freed of duplicates; possibly empty.
// Note the parameter order: epsilon comes before nmax, interval_limit before far_from_zero.
// Throws ArgumentError for n0 = 0, nmax < n0, or a negative/NaN threshold (checked in that order);
// throws Error when the subdivision reaches the interval limit without converging.
// An empty interval list gives an empty result.
std::vector<double> find_roots(FunctionRef f, std::vector<Interval> intervals, std::size_t n0, double epsilon,
                               std::size_t nmax, double complex_threshold, double truncation_threshold,
                               double interval_limit, double far_from_zero);

// Adaptive interpolation: every interval whose coefficients converge (to within epsilon) at a degree below
// the nmax bound is kept, the others are bisected. Throws Error ("Reached minimum interval limit. ...") once
// an interval shorter than interval_limit must be examined, or once bisection can no longer split an
// interval.
Subdivision chebyshev_subdivide(FunctionRef f, const std::vector<Interval>& intervals, std::size_t n0,
                                double epsilon, std::size_t nmax, double interval_limit);

// The n + 1 Chebyshev-Lobatto points of [a, b], from b down to a.
std::vector<double> lobatto_grid(double a, double b, std::size_t n);

// Coefficients c_0 ... c_N of the degree-N interpolant of f on the Lobatto grid of [a, b].
std::vector<double> chebyshev_coefficients(FunctionRef f, double a, double b, std::size_t N);

// The (N + 1) x (N + 1) interpolation matrix of degree N (N >= 1), taken from the process-wide cache (a copy)
// or built and stored there.
Eigen::MatrixXd interpolation_matrix(std::size_t N);

// The degrees held by the process-wide cache, ascending.
std::vector<std::size_t> cached_interpolation_degrees();

// Colleague matrix of c_0 ... c_d (d >= 1, c_d != 0): its eigenvalues are the roots of sum c_j T_j(t).
Eigen::MatrixXd colleague_matrix(const std::vector<double>& coefficients);

// Parlett-Reinsch diagonal similarity scaling by powers of 2, in place; eigenvalues are unchanged.
// Returns false (matrix untouched) when an entry is not finite.
bool balance(Eigen::MatrixXd& matrix);

// Newton iteration from x0 until a step is smaller than epsilon; at most 1000 iterations.
// Throws Error on a NaN guess or when it does not converge.
double newton_polish(FunctionRef f, FunctionRef df, double x0, double epsilon);

// Secant iteration from the points x0 and 1.5 x0 until a step is smaller than epsilon; at most 1000
// iterations. Throws Error on a NaN guess or when it does not converge.
double secant_polish(FunctionRef f, double x0, double epsilon);

// Pentadiagonal Fiedler companion matrix of the monic polynomial 1, c_1, ..., c_d (highest power first).
Eigen::MatrixXd fiedler_companion_matrix(const std::vector<double>& coefficients);

// Real parts of the eigenvalues of the companion matrix of the polynomial (highest power first, leading
// coefficient 1) whose imaginary part is at most complex_threshold in magnitude, in eigenvalue order.
// Empty when there is none, when a coefficient is not finite, or when the eigenvalue iteration fails.
std::vector<double> companion_matrix_real_roots(const std::vector<double>& coefficients,
                                                double complex_threshold);

} // namespace vorlak
