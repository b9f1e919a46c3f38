#include "target/mesh_closure.h"

#include "core/error.h"

#include <fmt/format.h>
#include <gmpxx.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace corvane::trimesh {

namespace {

using Indices = std::vector<std::array<std::uint32_t, 3>>;

// Points are numbered below 2^31, so that an edge, its direction included, packs into 64 bits. A mesh of that
// many distinct points would need far more than the largest input file.
constexpr std::uint32_t POINT_LIMIT = std::uint32_t{1} << 31;

// For every vertex that a triangle uses, the number of its point: vertices at exactly the same point share one,
// numbered in the order of the points' coordinates (entries of unused vertices are not looked at).
std::vector<std::uint32_t> point_numbers(const std::vector<Vec3>& vertices, const Indices& indices) {
    std::vector<char> seen(vertices.size(), 0);
    std::vector<std::uint32_t> used;
    for (const auto& triangle : indices)
        for (const std::uint32_t index : triangle)
            if (!seen[index]) {
                seen[index] = 1;
                used.push_back(index);
            }
    std::sort(used.begin(), used.end(), [&](std::uint32_t a, std::uint32_t b) {
        const Vec3 p = vertices[a], q = vertices[b];
        if (p.x != q.x) return p.x < q.x;
        if (p.y != q.y) return p.y < q.y;
        return p.z < q.z;
    });
    std::vector<std::uint32_t> number(vertices.size(), 0);
    std::uint32_t points = 0;
    for (std::size_t k = 0; k < used.size(); ++k) {
        if (k > 0 && !(vertices[used[k]] == vertices[used[k - 1]])) ++points;
        if (points == POINT_LIMIT)
            throw Error("Input error: the triangle mesh has more than 2147483648 distinct points.");
        number[used[k]] = points;
    }
    return number;
}

// An edge between two points, the lower number first, and whether a triangle runs along it from the higher.
std::uint64_t edge_key(std::uint32_t from, std::uint32_t to) {
    const std::uint64_t low = std::min(from, to), high = std::max(from, to);
    return (low << 33) | (high << 1) | (from > to ? 1 : 0);
}
std::uint64_t undirected(std::uint64_t key) { return key >> 1; }

std::string times(std::size_t count) {
    if (count == 0) return "not at all";
    if (count == 1) return "once";
    if (count == 2) return "twice";
    return fmt::format("{} times", count);
}

// Names the edge as the first triangle that uses it runs along it; `uses` counts it from its lower point and
// from its higher.
[[noreturn]] void refuse_unbalanced(std::uint64_t edge, std::array<std::size_t, 2> uses, const Indices& indices,
                                    const std::vector<std::uint32_t>& number) {
    for (std::size_t n = 0; n < indices.size(); ++n)
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = indices[n][k], b = indices[n][(k + 1) % 3];
            const std::uint64_t along = edge_key(number[a], number[b]);
            if (undirected(along) != edge) continue;
            const std::size_t backwards = along & 1;
            throw Error(fmt::format("Input error: the triangle mesh is not closed and consistently wound: the edge "
                                    "from vertex {} to vertex {}, in triangle {}, is used {} and the edge from vertex "
                                    "{} to vertex {} {}; every edge must be used as often in one direction as in the "
                                    "other.",
                                    a, b, n, times(uses[backwards]), b, a, times(uses[1 - backwards])));
        }
    throw Error("Input error: the triangle mesh is not closed and consistently wound.");
}

// Every edge between two different points must be used as often in one direction as in the other; sorted, the
// uses of one edge lie together, those from its lower point first.
void check_balanced(const Indices& indices, const std::vector<std::uint32_t>& number) {
    std::vector<std::uint64_t> edges;
    edges.reserve(3 * indices.size());
    for (const auto& triangle : indices)
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t from = number[triangle[k]], to = number[triangle[(k + 1) % 3]];
            if (from != to) edges.push_back(edge_key(from, to));
        }
    std::sort(edges.begin(), edges.end());
    for (std::size_t first = 0; first < edges.size();) {
        std::array<std::size_t, 2> uses{0, 0};
        std::size_t end = first;
        for (; end < edges.size() && undirected(edges[end]) == undirected(edges[first]); ++end) ++uses[edges[end] & 1];
        if (uses[0] != uses[1]) refuse_unbalanced(undirected(edges[first]), uses, indices, number);
        first = end;
    }
}

// The volume of a closed mesh is the sum over its triangles of a . (b x c) / 6, from any point: from the middle
// of the mesh's box in floating point, with a bound on the rounding (the triple products' and the sum's); a sum
// within its bound is redone exactly in integers.
constexpr double ROUNDOFF = std::numeric_limits<double>::epsilon() / 2.0;

int exact_volume_sign(const std::vector<Vec3>& vertices, const Indices& indices) {
    // Every coordinate is an integer times 2^lowest.
    int lowest = INT_MAX;
    for (const auto& triangle : indices)
        for (const std::uint32_t index : triangle)
            for (const double x : {vertices[index].x, vertices[index].y, vertices[index].z})
                if (x != 0.0) {
                    int exponent = 0;
                    std::frexp(x, &exponent);
                    lowest = std::min(lowest, exponent - std::numeric_limits<double>::digits);
                }
    if (lowest == INT_MAX) return 0;
    const auto load = [lowest](double x, mpz_class& out) {
        if (x == 0.0) {
            out = 0;
            return;
        }
        int exponent = 0;
        const double mantissa = std::ldexp(std::frexp(x, &exponent), std::numeric_limits<double>::digits);
        out = mantissa; // a whole number, held exactly
        mpz_mul_2exp(out.get_mpz_t(), out.get_mpz_t(),
                     static_cast<mp_bitcnt_t>(exponent - std::numeric_limits<double>::digits - lowest));
    };
    mpz_class a[3], b[3], c[3], minor, term, sum = 0;
    for (const auto& [i, j, k] : indices) {
        const Vec3 corners[3] = {vertices[i], vertices[j], vertices[k]};
        mpz_class* integers[3] = {a, b, c};
        for (int n = 0; n < 3; ++n) {
            load(corners[n].x, integers[n][0]);
            load(corners[n].y, integers[n][1]);
            load(corners[n].z, integers[n][2]);
        }
        for (int axis = 0; axis < 3; ++axis) {
            const int p = (axis + 1) % 3, q = (axis + 2) % 3;
            minor = b[p] * c[q];
            term = b[q] * c[p];
            minor -= term;
            term = a[axis] * minor;
            sum += term;
        }
    }
    return sgn(sum);
}

int volume_sign(const std::vector<Vec3>& vertices, const Indices& indices) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    Vec3 low{inf, inf, inf}, high{-inf, -inf, -inf};
    for (const auto& triangle : indices)
        for (const std::uint32_t index : triangle) {
            const Vec3 v = vertices[index];
            low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
            high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
        }
    const Vec3 middle = low * 0.5 + high * 0.5;
    double sum = 0.0, magnitudes = 0.0, bounds = 0.0;
    for (const auto& [i, j, k] : indices) {
        const Vec3 a = vertices[i] - middle, b = vertices[j] - middle, c = vertices[k] - middle;
        const double bycz = b.y * c.z, bzcy = b.z * c.y, bzcx = b.z * c.x, bxcz = b.x * c.z, bxcy = b.x * c.y,
                     bycx = b.y * c.x;
        const double triple = a.x * (bycz - bzcy) + a.y * (bzcx - bxcz) + a.z * (bxcy - bycx);
        // The permanent of the differences bounds the triple product's rounding, theirs included.
        const double permanent = std::abs(a.x) * (std::abs(bycz) + std::abs(bzcy)) +
                                 std::abs(a.y) * (std::abs(bzcx) + std::abs(bxcz)) +
                                 std::abs(a.z) * (std::abs(bxcy) + std::abs(bycx));
        sum += triple;
        magnitudes += std::abs(triple);
        bounds += permanent;
    }
    const double n = static_cast<double>(indices.size());
    const double bound = 8.0 * ROUNDOFF * bounds * (1.0 + 4.0 * n * ROUNDOFF) + 2.0 * n * ROUNDOFF * magnitudes +
                         32.0 * n * std::numeric_limits<double>::denorm_min();
    if (sum > bound) return 1;
    if (sum < -bound) return -1;
    return exact_volume_sign(vertices, indices);
}

} // namespace

void check_bounds_solid(const std::vector<Vec3>& vertices, const Indices& indices) {
    check_balanced(indices, point_numbers(vertices, indices));
    const int sign = volume_sign(vertices, indices);
    if (sign < 0)
        throw Error("Input error: the triangle mesh is wound inward: its normals (B - A) x (C - A) point into the "
                    "material, so the volume they enclose is negative. Reverse the order of every index triple.");
    if (sign == 0)
        throw Error("Input error: the triangle mesh encloses no volume; its triangles must bound a solid, with "
                    "normals (B - A) x (C - A) pointing out of it.");
}

} // namespace corvane::trimesh
