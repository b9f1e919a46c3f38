// The simplicity check of a polygon's ring, on simple rings of n corners (the whole sweep runs): a wobbly
// circle, whose sweep status stays small, and a comb of n / 4 horizontal teeth, which the sweep crosses all at
// once.
#include "target/ring_contact.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using corvane::polygon::Point2;

std::vector<Point2> wobbly_circle(int n) {
    std::vector<Point2> ring;
    for (int k = 0; k < n; ++k) {
        const double angle = 2 * M_PI * k / n, r = 1e-7 * (1.0 + 0.01 * (k % 2));
        ring.push_back({r * std::cos(angle), r * std::sin(angle)});
    }
    return ring;
}

std::vector<Point2> comb(int n) {
    std::vector<Point2> ring = {{-1e-9, 0.0}};
    for (int tooth = 0; 4 * tooth + 4 < n; ++tooth) {
        const double y = 1e-9 * tooth;
        ring.insert(ring.end(), {{0.0, y}, {1e-6, y}, {1e-6, y + 5e-10}, {0.0, y + 5e-10}});
    }
    ring.push_back({-1e-9, ring.back().y});
    return ring;
}

template <class Shape>
void find_contact(benchmark::State& state, Shape shape) {
    const std::vector<Point2> ring = shape(static_cast<int>(state.range(0)));
    for (auto _ : state)
        if (corvane::polygon::find_contact(ring)) state.SkipWithError("a simple ring was refused");
    state.counters["corners"] = static_cast<double>(ring.size());
}
BENCHMARK_CAPTURE(find_contact, wobbly_circle, wobbly_circle)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(find_contact, comb, comb)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
