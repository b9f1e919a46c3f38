#include "target/mesh_closure.h"

#include "core/error.h"
#include "target/closure_geometry.h"

#include <fmt/format.h>
#include <gmpxx.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <span>
#include <string>

namespace corvane::trimesh {

namespace {

using Indices = std::vector<std::array<std::uint32_t, 3>>;

// Points are numbered below 2^31, so that an edge, its direction included, packs into 64 bits. A mesh of that
// many distinct points would need far more than the largest input file.
constexpr std::uint32_t POINT_LIMIT = std::uint32_t{1} << 31;

// Vertices nearer than this fraction of the largest side of the mesh's box are one point: copies of a vertex
// computed twice (sin pi is not 0) differ by far less, distinct vertices of any mesh by far more.
constexpr double NEAR = 1e-12;

// How the check names lengths: in the unit of the written vertices.
struct Unit {
    std::string_view name;
    double factor; // metres per unit
};

std::string about(double length, Unit unit) { return fmt::format("{:.3g}", length / unit.factor); }

// ------------------------------------------------------------------------------------------------ points

// The points of the mesh: for every vertex that a triangle uses the number of its point (entries of unused
// vertices are not looked at), and for every point the coordinates of its lowest-numbered vertex, which stand
// for it in every question the check asks.
struct Points {
    std::vector<std::uint32_t> number;
    std::vector<Vec3> where;
    double cell; // the side of the grid that gathers vertices into points
};

using Cell = std::array<std::int64_t, 3>;

bool same(const Cell& a, const Cell& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }
bool less(const Cell& a, const Cell& b) {
    if (a[0] != b[0]) return a[0] < b[0];
    if (a[1] != b[1]) return a[1] < b[1];
    return a[2] < b[2];
}

// A small union-find over numbers 0..n-1.
class Unions {
public:
    explicit Unions(std::size_t n) : parent_(n) {
        for (std::size_t k = 0; k < n; ++k) parent_[k] = static_cast<std::uint32_t>(k);
    }
    std::uint32_t root(std::uint32_t k) {
        while (parent_[k] != k) k = parent_[k] = parent_[parent_[k]];
        return k;
    }
    void unite(std::uint32_t a, std::uint32_t b) {
        a = root(a);
        b = root(b);
        if (a != b) parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<std::uint32_t> parent_;
};

// The vertices a triangle uses, at exactly the same point grouped together (by their coordinates), each group
// led by its lowest vertex number.
struct ExactPoints {
    std::vector<std::uint32_t> vertex; // per exact point, its lowest vertex
    std::vector<std::uint32_t> of;     // per vertex, its exact point
};

ExactPoints exact_points(const std::vector<Vec3>& vertices, const Indices& indices) {
    struct At {
        Vec3 p;
        std::uint32_t vertex;
    };
    std::vector<char> seen(vertices.size(), 0);
    std::vector<At> used;
    for (const auto& triangle : indices)
        for (const std::uint32_t index : triangle)
            if (!seen[index]) {
                seen[index] = 1;
                used.push_back({vertices[index], index});
            }
    std::sort(used.begin(), used.end(), [](const At& a, const At& b) {
        if (a.p.x != b.p.x) return a.p.x < b.p.x;
        if (a.p.y != b.p.y) return a.p.y < b.p.y;
        if (a.p.z != b.p.z) return a.p.z < b.p.z;
        return a.vertex < b.vertex;
    });
    ExactPoints exact;
    exact.of.assign(vertices.size(), 0);
    for (std::size_t k = 0; k < used.size(); ++k) {
        if (k == 0 || !(used[k].p == used[k - 1].p)) exact.vertex.push_back(used[k].vertex);
        exact.of[used[k].vertex] = static_cast<std::uint32_t>(exact.vertex.size() - 1);
    }
    return exact;
}

[[noreturn]] void refuse_spread(const std::vector<Vec3>& vertices, std::uint32_t a, std::uint32_t b, double cell,
                                Unit unit) {
    throw Error(fmt::format("Input error: the triangle mesh has vertices so near each other that they do not "
                            "gather into points: vertex {} and vertex {}, {} apart in units of {}, are joined by "
                            "vertices between them, each nearer than about {} to the next, but one point may "
                            "spread over no more than that.",
                            std::min(a, b), std::max(a, b), about(norm(vertices[a] - vertices[b]), unit), unit.name,
                            about(cell, unit)));
}

// Vertices are gathered on a grid of cells of side `cell`, NEAR of the box's largest side: the vertices in one
// cell, or in cells that touch at a face, an edge or a corner, are one point. So vertices nearer than half a cell
// in each coordinate are always one, on whichever side of a cell's border they lie, and vertices of different
// points lie more than a cell apart in some coordinate. A point must fit in two cells along each axis, lest a run
// of vertices, each near the next, make one point of vertices far apart; only detail at NEAR of the mesh's size
// makes such a run. Vertices at exactly the same point are one whatever the grid.
Points gather_points(const std::vector<Vec3>& vertices, const Indices& indices, Unit unit) {
    const ExactPoints exact = exact_points(vertices, indices);
    constexpr double inf = std::numeric_limits<double>::infinity();
    Vec3 low{inf, inf, inf}, high{-inf, -inf, -inf};
    for (const std::uint32_t v : exact.vertex) {
        const Vec3 p = vertices[v];
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    // In halved coordinates, which cannot overflow.
    const double half_side = std::max({0.5 * high.x - 0.5 * low.x, 0.5 * high.y - 0.5 * low.y,
                                       0.5 * high.z - 0.5 * low.z, 0.0});
    const double half_cell = std::max(NEAR * half_side, std::numeric_limits<double>::min());
    const auto cell_of = [&](Vec3 p) {
        const auto along = [&](double v, double lo) {
            return static_cast<std::int64_t>(std::floor((0.5 * v - 0.5 * lo) / half_cell));
        };
        return Cell{along(p.x, low.x), along(p.y, low.y), along(p.z, low.z)};
    };

    const std::size_t count = exact.vertex.size();
    std::vector<Cell> cell_at(count);
    std::vector<std::uint32_t> by_cell(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        cell_at[k] = cell_of(vertices[exact.vertex[k]]);
        by_cell[k] = k;
    }
    std::sort(by_cell.begin(), by_cell.end(), [&](std::uint32_t a, std::uint32_t b) {
        return !same(cell_at[a], cell_at[b]) ? less(cell_at[a], cell_at[b]) : a < b;
    });
    std::vector<Cell> cells; // occupied, ascending
    std::vector<std::uint32_t> cell_number(count);
    for (const std::uint32_t k : by_cell) {
        if (cells.empty() || !same(cells.back(), cell_at[k])) cells.push_back(cell_at[k]);
        cell_number[k] = static_cast<std::uint32_t>(cells.size() - 1);
    }

    // Touching cells, found by walking the sorted cells beside themselves shifted by each of the 13 offsets that
    // come after (0, 0, 0): a shift keeps the order.
    Unions unions(cells.size());
    for (std::int64_t dx = 0; dx <= 1; ++dx)
        for (std::int64_t dy = dx == 0 ? 0 : -1; dy <= 1; ++dy)
            for (std::int64_t dz = dx == 0 && dy == 0 ? 1 : -1; dz <= 1; ++dz) {
                std::size_t j = 0;
                for (std::size_t i = 0; i < cells.size() && j < cells.size(); ++i) {
                    const Cell target{cells[i][0] + dx, cells[i][1] + dy, cells[i][2] + dz};
                    while (j < cells.size() && less(cells[j], target)) ++j;
                    if (j < cells.size() && same(cells[j], target))
                        unions.unite(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j));
                }
            }

    // Points in the order of their first cells; each point's extent in cells, held by its first cell.
    Points points;
    points.cell = 2.0 * half_cell;
    std::vector<std::uint32_t> point_of_cell(cells.size());
    std::vector<Cell> least(cells.size()), most(cells.size());
    for (std::uint32_t c = 0; c < cells.size(); ++c) {
        const std::uint32_t r = unions.root(c);
        if (r == c) {
            if (points.where.size() == POINT_LIMIT)
                throw Error("Input error: the triangle mesh has more than 2147483648 distinct points.");
            point_of_cell[c] = static_cast<std::uint32_t>(points.where.size());
            points.where.push_back({});
            least[c] = most[c] = cells[c];
        } else {
            point_of_cell[c] = point_of_cell[r];
        }
        for (int axis = 0; axis < 3; ++axis) {
            least[r][axis] = std::min(least[r][axis], cells[c][axis]);
            most[r][axis] = std::max(most[r][axis], cells[c][axis]);
        }
    }
    std::vector<std::uint32_t> lowest(points.where.size(), std::numeric_limits<std::uint32_t>::max());
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t c = cell_number[k], r = unions.root(c);
        for (int axis = 0; axis < 3; ++axis)
            if (most[r][axis] - least[r][axis] > 1) {
                // Name the group's vertices at either end of the axis.
                std::uint32_t first = std::numeric_limits<std::uint32_t>::max(), last = first;
                for (std::uint32_t m = 0; m < count; ++m)
                    if (unions.root(cell_number[m]) == r) {
                        if (cell_at[m][axis] == least[r][axis]) first = std::min(first, exact.vertex[m]);
                        if (cell_at[m][axis] == most[r][axis]) last = std::min(last, exact.vertex[m]);
                    }
                refuse_spread(vertices, first, last, points.cell, unit);
            }
        std::uint32_t& lead = lowest[point_of_cell[c]];
        lead = std::min(lead, exact.vertex[k]);
    }
    for (std::size_t p = 0; p < lowest.size(); ++p) points.where[p] = vertices[lowest[p]];
    points.number.assign(vertices.size(), 0);
    for (std::uint32_t v = 0; v < vertices.size(); ++v) points.number[v] = point_of_cell[cell_number[exact.of[v]]];
    return points;
}

// ------------------------------------------------------------------------------------------------ edges

// An edge between two points, the lower number first, and whether a triangle runs along it from the higher.
std::uint64_t edge_key(std::uint32_t from, std::uint32_t to) {
    const std::uint64_t low = std::min(from, to), high = std::max(from, to);
    return (low << 33) | (high << 1) | (from > to ? 1 : 0);
}
std::uint64_t undirected(std::uint64_t key) { return key >> 1; }
std::uint32_t low_point(std::uint64_t edge) { return static_cast<std::uint32_t>(edge >> 32); }
std::uint32_t high_point(std::uint64_t edge) { return static_cast<std::uint32_t>(edge & 0x7fffffff); }

// One triangle running along one edge.
struct Use {
    std::uint64_t key;
    std::uint32_t triangle;
    auto operator<=>(const Use&) const = default;
};

// The uses of one edge lie together, sorted: those from its lower point first, each group by triangle.
struct EdgeUses {
    std::span<const Use> all;
    std::size_t from_low; // how many run from the lower point
};

template <class Visit>
void for_each_edge(const std::vector<Use>& uses, Visit&& visit) {
    for (std::size_t first = 0; first < uses.size();) {
        std::size_t end = first, from_low = 0;
        for (; end < uses.size() && undirected(uses[end].key) == undirected(uses[first].key); ++end)
            from_low += (uses[end].key & 1) == 0;
        visit(EdgeUses{std::span(uses).subspan(first, end - first), from_low});
        first = end;
    }
}

std::string times(std::size_t count) {
    if (count == 0) return "not at all";
    if (count == 1) return "once";
    if (count == 2) return "twice";
    return fmt::format("{} times", count);
}

struct Mesh {
    const Indices& indices;
    const Points& points;
    const PointTriangles& corners; // each triangle's points
    Unit unit;
};

// The corner of triangle n at point p.
std::uint32_t vertex_at(const Mesh& mesh, std::uint32_t n, std::uint32_t p) {
    for (int k = 0; k < 3; ++k)
        if (mesh.corners[n][k] == p) return mesh.indices[n][k];
    return mesh.indices[n][0];
}

// Of the other edges used more often one way than the other, the one whose excess runs nearest to the reverse
// of `edge`'s: a copy of the edge whose vertices missed those of the edge.
std::string near_miss(const Mesh& mesh, const std::vector<Use>& uses, const EdgeUses& edge,
                      std::array<std::uint32_t, 2> from, std::array<std::uint32_t, 2> to) {
    const std::vector<Vec3>& where = mesh.points.where;
    // The excess runs from point from[0] (vertex from[1]) to point to[0] (vertex to[1]).
    const double length = norm(where[to[0]] - where[from[0]]);
    double best = 1e-3 * length; // a miss by more is no copy of the edge
    std::string sentence;
    for_each_edge(uses, [&](const EdgeUses& other) {
        const std::size_t to_low = other.all.size() - other.from_low;
        if (other.from_low == to_low || other.all.data() == edge.all.data()) return;
        const std::uint64_t key = undirected(other.all.front().key);
        const bool runs_up = other.from_low > to_low;
        const std::uint32_t c = runs_up ? low_point(key) : high_point(key);
        const std::uint32_t d = runs_up ? high_point(key) : low_point(key);
        const double miss_c = norm(where[c] - where[to[0]]), miss_d = norm(where[d] - where[from[0]]);
        if (!(std::max(miss_c, miss_d) < best)) return;
        best = std::max(miss_c, miss_d);
        const std::uint32_t n = other.all[runs_up ? 0 : other.from_low].triangle;
        sentence = fmt::format(" The edge from vertex {} to vertex {}, in triangle {}, nearly matches it, its ends {} "
                               "and {} from vertex {} and vertex {} (in units of {}), but vertices are one point "
                               "only when nearer than about {}.",
                               vertex_at(mesh, n, c), vertex_at(mesh, n, d), n, about(miss_c, mesh.unit),
                               about(miss_d, mesh.unit), to[1], from[1], mesh.unit.name,
                               about(mesh.points.cell, mesh.unit));
    });
    return sentence;
}

// Names the edge as the first triangle that uses it runs along it.
[[noreturn]] void refuse_unbalanced(const Mesh& mesh, const std::vector<Use>& uses, const EdgeUses& edge) {
    std::uint32_t n = edge.all[0].triangle;
    for (const Use& use : edge.all) n = std::min(n, use.triangle);
    const std::uint64_t key = undirected(edge.all[0].key);
    for (int k = 0; k < 3; ++k) {
        const std::uint32_t a = mesh.indices[n][k], b = mesh.indices[n][(k + 1) % 3];
        const std::uint64_t along = edge_key(mesh.points.number[a], mesh.points.number[b]);
        if (undirected(along) != key) continue;
        const std::size_t to_low = edge.all.size() - edge.from_low;
        const std::size_t forth = (along & 1) ? to_low : edge.from_low, back = (along & 1) ? edge.from_low : to_low;
        const std::array<std::uint32_t, 2> ends[2] = {{mesh.points.number[a], a}, {mesh.points.number[b], b}};
        const auto& from = ends[forth > back ? 0 : 1];
        const auto& to = ends[forth > back ? 1 : 0];
        throw Error(fmt::format("Input error: the triangle mesh is not closed and consistently wound: the edge "
                                "from vertex {} to vertex {}, in triangle {}, is used {} and the edge from vertex "
                                "{} to vertex {} {}; every edge must be used as often in one direction as in the "
                                "other.{}",
                                a, b, n, times(forth), b, a, times(back), near_miss(mesh, uses, edge, from, to)));
    }
    throw Error("Input error: the triangle mesh is not closed and consistently wound.");
}

// Every use of an edge by a triangle with three different points, sorted.
std::vector<Use> edge_uses(const PointTriangles& corners, const std::vector<std::uint32_t>& live) {
    std::vector<Use> uses;
    uses.reserve(3 * live.size());
    for (const std::uint32_t n : live)
        for (int k = 0; k < 3; ++k) uses.push_back({edge_key(corners[n][k], corners[n][(k + 1) % 3]), n});
    std::sort(uses.begin(), uses.end());
    return uses;
}

// Every edge between two different points must be used as often in one direction as in the other.
void check_balanced(const Mesh& mesh, const std::vector<Use>& uses) {
    for_each_edge(uses, [&](const EdgeUses& edge) {
        if (2 * edge.from_low != edge.all.size()) refuse_unbalanced(mesh, uses, edge);
    });
}

// ------------------------------------------------------------------------------------------------ repeats

void check_given_once(const Mesh& mesh, const std::vector<std::uint32_t>& live) {
    struct Corners {
        std::array<std::uint32_t, 3> sorted;
        bool turned; // its points run the other way round from the sorted order
        std::uint32_t triangle;
    };
    std::vector<Corners> all;
    all.reserve(live.size());
    for (const std::uint32_t n : live) {
        auto c = mesh.corners[n];
        std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
        const bool turned = c[1] > c[2];
        if (turned) std::swap(c[1], c[2]);
        all.push_back({c, turned, n});
    }
    std::sort(all.begin(), all.end(), [](const Corners& a, const Corners& b) {
        return a.sorted != b.sorted ? a.sorted < b.sorted : a.triangle < b.triangle;
    });
    const Corners* first = nullptr;
    const Corners* again = nullptr;
    for (std::size_t k = 1; k < all.size(); ++k)
        if (all[k].sorted == all[k - 1].sorted && (k < 2 || all[k - 2].sorted != all[k].sorted) &&
            (!again || all[k].triangle < again->triangle)) {
            first = &all[k - 1];
            again = &all[k];
        }
    if (!again) return;
    if (first->turned == again->turned)
        throw Error(fmt::format("Input error: the triangle mesh gives triangle {} twice: triangle {} has the same "
                                "three points, wound the same way; every triangle must be given once.",
                                first->triangle, again->triangle));
    throw Error(fmt::format("Input error: the triangle mesh gives triangle {} twice: triangle {} has the same three "
                            "points, wound the other way, a sheet seen from both sides or a face that two pieces "
                            "share; the inside test cannot tell which side is material, so pieces may touch only at "
                            "edges and vertices.",
                            first->triangle, again->triangle));
}

// ------------------------------------------------------------------------------------------------ pieces

[[noreturn]] void refuse_on_each_other(const Mesh& mesh, std::uint32_t i, std::uint32_t j, std::uint64_t edge) {
    const std::uint32_t a = vertex_at(mesh, std::min(i, j), low_point(edge));
    const std::uint32_t b = vertex_at(mesh, std::min(i, j), high_point(edge));
    throw Error(fmt::format("Input error: the triangle mesh has triangles {} and {} on top of each other where they "
                            "meet at the edge from vertex {} to vertex {}: they leave it in the same direction; "
                            "pieces may touch only at edges and vertices, and no triangle may lie on another.",
                            std::min(i, j), std::max(i, j), a, b));
}

// Joins the triangles at one edge into pieces. Seen along the edge from its lower point, a triangle that runs
// along it from the higher point has the material of its piece ahead of it (turning right-handed about the
// edge), one that runs from the lower point behind it; going round, each of the first kind is joined to the one
// of the second kind that closes its material, as brackets match, so that pieces that touch at the edge stay
// apart and never cross there.
void join_at_edge(const Mesh& mesh, const EdgeUses& edge, Unions& unions) {
    if (edge.all.size() == 2) {
        unions.unite(edge.all[0].triangle, edge.all[1].triangle);
        return;
    }
    const std::uint64_t key = undirected(edge.all[0].key);
    const std::uint32_t p = low_point(key), q = high_point(key);
    std::vector<Vec3> thirds;
    for (const Use& use : edge.all)
        for (const std::uint32_t corner : mesh.corners[use.triangle])
            if (corner != p && corner != q) thirds.push_back(mesh.points.where[corner]);
    std::vector<std::uint32_t> order;
    if (const auto tie = order_around_edge(mesh.points.where[p], mesh.points.where[q], thirds, order))
        refuse_on_each_other(mesh, edge.all[(*tie)[0]].triangle, edge.all[(*tie)[1]].triangle, key);
    const auto opens = [&](std::uint32_t k) { return (edge.all[order[k]].key & 1) != 0; };
    // Start where the running count of open brackets is lowest: from there it never falls below zero.
    int depth = 0, lowest = 0;
    std::size_t start = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (depth < lowest) {
            lowest = depth;
            start = k;
        }
        depth += opens(static_cast<std::uint32_t>(k)) ? 1 : -1;
    }
    std::vector<std::uint32_t> open;
    for (std::size_t step = 0; step < order.size(); ++step) {
        const auto k = static_cast<std::uint32_t>((start + step) % order.size());
        if (opens(k)) {
            open.push_back(k);
        } else {
            unions.unite(edge.all[order[open.back()]].triangle, edge.all[order[k]].triangle);
            open.pop_back();
        }
    }
}

struct Pieces {
    std::vector<std::uint32_t> of;      // per triangle, its piece (live ones only)
    std::vector<std::uint32_t> start;   // piece k holds members[start[k]] .. members[start[k + 1] - 1]
    std::vector<std::uint32_t> members; // ascending within each piece, so each piece is named by its first
    std::size_t size() const { return start.size() - 1; }
    std::span<const std::uint32_t> piece(std::size_t k) const {
        return std::span(members).subspan(start[k], start[k + 1] - start[k]);
    }
};

Pieces pieces_of(const Mesh& mesh, const std::vector<Use>& uses, const std::vector<std::uint32_t>& live) {
    Unions unions(mesh.indices.size());
    for_each_edge(uses, [&](const EdgeUses& edge) { join_at_edge(mesh, edge, unions); });
    Pieces pieces;
    pieces.of.assign(mesh.indices.size(), 0);
    std::vector<std::uint32_t> piece_of_root(mesh.indices.size(), std::numeric_limits<std::uint32_t>::max());
    std::vector<std::uint32_t> count;
    for (const std::uint32_t n : live) {
        std::uint32_t& piece = piece_of_root[unions.root(n)];
        if (piece == std::numeric_limits<std::uint32_t>::max()) {
            piece = static_cast<std::uint32_t>(count.size());
            count.push_back(0);
        }
        pieces.of[n] = piece;
        ++count[piece];
    }
    pieces.start.assign(count.size() + 1, 0);
    for (std::size_t k = 0; k < count.size(); ++k) pieces.start[k + 1] = pieces.start[k] + count[k];
    pieces.members.resize(live.size());
    std::vector<std::uint32_t> next(pieces.start.begin(), pieces.start.end() - 1);
    for (const std::uint32_t n : live) pieces.members[next[pieces.of[n]]++] = n;
    return pieces;
}

// ------------------------------------------------------------------------------------------------ volumes

// The volume of a closed piece is the sum over its triangles of a . (b x c) / 6, from any point: from the middle
// of its box in floating point, with a bound on the rounding (the triple products' and the sum's); a sum within
// its bound is redone exactly in integers.
constexpr double ROUNDOFF = std::numeric_limits<double>::epsilon() / 2.0;

int exact_volume_sign(const std::vector<Vec3>& where, const PointTriangles& corners,
                      std::span<const std::uint32_t> piece) {
    // Every coordinate is an integer times 2^lowest.
    int lowest = INT_MAX;
    for (const std::uint32_t n : piece)
        for (const std::uint32_t point : corners[n])
            for (const double x : {where[point].x, where[point].y, where[point].z})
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
    for (const std::uint32_t n : piece) {
        const Vec3 at[3] = {where[corners[n][0]], where[corners[n][1]], where[corners[n][2]]};
        mpz_class* integers[3] = {a, b, c};
        for (int k = 0; k < 3; ++k) {
            load(at[k].x, integers[k][0]);
            load(at[k].y, integers[k][1]);
            load(at[k].z, integers[k][2]);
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

int volume_sign(const std::vector<Vec3>& where, const PointTriangles& corners, std::span<const std::uint32_t> piece) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    Vec3 low{inf, inf, inf}, high{-inf, -inf, -inf};
    for (const std::uint32_t n : piece)
        for (const std::uint32_t point : corners[n]) {
            const Vec3 v = where[point];
            low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
            high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
        }
    const Vec3 middle = low * 0.5 + high * 0.5;
    double sum = 0.0, magnitudes = 0.0, bounds = 0.0;
    for (const std::uint32_t n : piece) {
        const Vec3 a = where[corners[n][0]] - middle, b = where[corners[n][1]] - middle,
                   c = where[corners[n][2]] - middle;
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
    const double n = static_cast<double>(piece.size());
    const double bound = 8.0 * ROUNDOFF * bounds * (1.0 + 4.0 * n * ROUNDOFF) + 2.0 * n * ROUNDOFF * magnitudes +
                         32.0 * n * std::numeric_limits<double>::denorm_min();
    if (sum > bound) return 1;
    if (sum < -bound) return -1;
    return exact_volume_sign(where, corners, piece);
}

// ------------------------------------------------------------------------------------------------ nesting

constexpr std::string_view NESTING_RULE = "a piece inside none or an even number of others bounds material and "
                                          "must be wound outward, its normals (B - A) x (C - A) pointing out of "
                                          "it, and one inside an odd number bounds a cavity and must be wound "
                                          "inward.";

std::string others(std::size_t count) {
    if (count == 0) return "no other piece";
    if (count == 1) return "1 other piece";
    return fmt::format("{} other pieces", count);
}

// Where triangles meet elsewhere than at what they share, pieces touch at a face or pass through each other, and
// the inside test's nearest hit there is a matter of rounding: a triangle struck from behind and one struck from
// the front at the same place.
[[noreturn]] void refuse_meeting(std::uint32_t i, std::uint32_t j) {
    throw Error(fmt::format("Input error: the triangle mesh meets itself: triangles {} and {} meet elsewhere than "
                            "at an edge or corner they share; pieces may touch only at shared edges and vertices, "
                            "and no piece may pass through another or itself.",
                            i, j));
}

[[noreturn]] void refuse_crossing(std::uint32_t piece_triangle) {
    throw Error(fmt::format("Input error: the triangle mesh has a closed piece, the one with triangle {}, that "
                            "passes through itself; pieces may touch only at edges and vertices.",
                            piece_triangle));
}

// Of the triangles that a ray along +x from just behind a triangle strikes, a mesh drawn as it is read strikes
// one more from behind than from the front, and none more from the front than from behind from just before it:
// there the inside test (the nearest hit struck from behind), the ray's parity and the winding agree. Each
// piece is asked once, from a point inside one of its triangles, as the inside test would ask: a piece that lies
// inside no other or inside an even number of others must hold material just behind its triangles (be wound
// outward), one inside an odd number vacuum (be wound inward), and every piece it lies in must count as its
// winding says, once. Triangles that meet elsewhere than at what they share were refused before, unless there
// were too many pairs to look at; then the rays still see such meetings where they go.
void check_nesting(const Mesh& mesh, const Pieces& pieces, const std::vector<int>& winding,
                   const std::vector<std::uint32_t>& live) {
    const RayProbe probe(mesh.points.where, mesh.corners, live, pieces.size());
    std::size_t wrong = 0;
    std::size_t first_wrong = 0, first_wrong_depth = 0;
    std::vector<std::pair<std::uint32_t, int>> counts;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const std::span<const std::uint32_t> piece = pieces.piece(k);
        std::optional<RayProbe::Start> start;
        for (const std::uint32_t n : piece)
            if ((start = probe.start_in(n))) break;
        if (!start)
            throw Error(fmt::format("Input error: the triangle mesh has a closed piece, the one with triangle {}, "
                                    "so thin seen along x that no point inside any of its triangles can be told "
                                    "apart from their edges; every piece must bound a solid.",
                                    piece[0]));
        const RayProbe::Result ray = probe.cast(*start);
        if (ray.holds)
            refuse_meeting(std::min(*ray.holds, start->triangle), std::max(*ray.holds, start->triangle));
        counts.clear();
        counts.emplace_back(static_cast<std::uint32_t>(k), probe.facing(start->triangle) > 0 ? 1 : 0);
        for (const RayProbe::Hit& hit : ray.hits) counts.emplace_back(pieces.of[hit.triangle], hit.facing);
        std::sort(counts.begin(), counts.end());
        std::size_t depth = 0;
        for (std::size_t i = 0; i < counts.size();) {
            const std::uint32_t other = counts[i].first;
            int sum = 0;
            for (; i < counts.size() && counts[i].first == other; ++i) sum += counts[i].second;
            // Just behind its own triangle a piece counts 1 when wound outward, 0 when inward; around a point
            // inside it, another piece counts as its winding says.
            const int expected = other == k ? (winding[other] > 0 ? 1 : 0) : sum == 0 ? 0 : winding[other];
            if (sum != expected) refuse_crossing(pieces.piece(other)[0]);
            if (other != k && sum != 0) ++depth;
        }
        if ((winding[k] > 0) == (depth % 2 == 1)) {
            if (wrong++ == 0) {
                first_wrong = k;
                first_wrong_depth = depth;
            }
        }
    }
    if (wrong == 0) return;
    if (wrong == pieces.size())
        throw Error("Input error: the triangle mesh is wound inward: its normals (B - A) x (C - A) point into the "
                    "material, so the volume they enclose is negative. Reverse the order of every index triple.");
    throw Error(fmt::format("Input error: the triangle mesh has a closed piece, the one with triangle {}, that is "
                            "wound {} but lies inside {}; {}",
                            pieces.piece(first_wrong)[0], winding[first_wrong] > 0 ? "outward" : "inward",
                            others(first_wrong_depth), NESTING_RULE));
}

} // namespace

void check_bounds_solid(const std::vector<Vec3>& vertices, const Indices& indices, std::string_view unit_name,
                        double unit_factor) {
    const Unit unit{unit_name, unit_factor};
    const Points points = gather_points(vertices, indices, unit);
    PointTriangles corners(indices.size());
    std::vector<std::uint32_t> live; // triangles with three different points; the others have no edge
    for (std::uint32_t n = 0; n < indices.size(); ++n) {
        for (int k = 0; k < 3; ++k) corners[n][k] = points.number[indices[n][k]];
        if (corners[n][0] != corners[n][1] && corners[n][1] != corners[n][2] && corners[n][2] != corners[n][0])
            live.push_back(n);
    }
    const Mesh mesh{indices, points, corners, unit};
    const std::vector<Use> uses = edge_uses(corners, live);
    check_balanced(mesh, uses);
    check_given_once(mesh, live);
    const Pieces pieces = pieces_of(mesh, uses, live);

    std::vector<int> winding(pieces.size());
    std::size_t flat = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        winding[k] = volume_sign(points.where, corners, pieces.piece(k));
        flat += winding[k] == 0;
    }
    if (flat == pieces.size())
        throw Error("Input error: the triangle mesh encloses no volume; its triangles must bound a solid, with "
                    "normals (B - A) x (C - A) pointing out of it.");
    for (std::size_t k = 0; k < pieces.size(); ++k)
        if (winding[k] == 0)
            throw Error(fmt::format("Input error: the triangle mesh has a closed piece, the one with triangle {}, "
                                    "that encloses no volume, a sheet seen from both sides, which the inside test "
                                    "cannot read; every piece must bound a solid.",
                                    pieces.piece(k)[0]));
    if (const auto pair = first_meeting(points.where, corners, live)) refuse_meeting((*pair)[0], (*pair)[1]);
    check_nesting(mesh, pieces, winding, live);
}

} // namespace corvane::trimesh
