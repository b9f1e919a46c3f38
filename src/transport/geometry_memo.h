#pragma once
// What one cascade remembers of the geometry questions its steps ask.
#include "core/vec3.h"
#include "target/geometry.h"
#include "target/mesh2d.h"
#include "target/ball.h"
#include "target/trimesh_target.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvane {

// Geometries whose point questions cost a polygon walk or a ray cast, and so are worth remembering.
template <Geometry G>
constexpr bool costly_point_questions =
    std::is_same_v<G, Mesh2D> || std::is_same_v<G, HomogeneousMesh2D> || std::is_same_v<G, SolvarTriMesh>;

// The answers for the last two points asked, most recent first, keyed by the points' bits.
template <class T> class PointMemo {
  public:
    template <class Compute> T answer(Vec3 p, Compute compute) {
        const std::uint64_t x = std::bit_cast<std::uint64_t>(p.x);
        const std::uint64_t y = std::bit_cast<std::uint64_t>(p.y);
        const std::uint64_t z = std::bit_cast<std::uint64_t>(p.z);
        for (std::size_t i = 0; i < count_; ++i) {
            const Kept kept = kept_[i];
            if (kept.x == x && kept.y == y && kept.z == z) {
                if (i == 1) std::swap(kept_[0], kept_[1]);
                return kept.value;
            }
        }
        const T value = compute();
        kept_[1] = kept_[0];
        kept_[0] = {x, y, z, value};
        if (count_ < 2) ++count_;
        return value;
    }

  private:
    struct Kept {
        std::uint64_t x, y, z;
        T value;
    };
    Kept kept_[2] = {};
    std::size_t count_ = 0;
};

// The answers to inside() and inside_energy_barrier() for the last two points asked of each, and the cell of
// a mesh for the last two points looked up, so that a step that asks about the same point again (and the next
// step, which starts where this one ended) pays once. It lives for one cascade, during which the material
// stays as it is; the questions are pure, so a kept answer is the one the geometry would give (a lookup that
// fails is never kept, and one that succeeds does so whichever message a failure would have had). Geometries
// with cheap questions are asked directly.
template <Geometry G> class GeometryMemo {
  public:
    explicit GeometryMemo(const G& geometry) : geometry_(geometry) {}

    bool inside(Vec3 p) {
        if constexpr (!costly_point_questions<G>) return geometry_.inside(p);
        else return inside_.answer(p, [&] { return geometry_.inside(p); });
    }
    bool inside_energy_barrier(Vec3 p) {
        if constexpr (!costly_point_questions<G>) return geometry_.inside_energy_barrier(p);
        else if constexpr (std::is_same_v<G, Mesh2D>)
            return barrier_.answer(p, [&] { return geometry_.inside_energy_barrier(p, inside(p)); });
        else return barrier_.answer(p, [&] { return geometry_.inside_energy_barrier(p); });
    }

    const std::vector<double>& densities(Vec3 p) {
        if constexpr (std::is_same_v<G, Mesh2D>) return cell(p, Mesh2D::NoCellMessage::point).densities;
        else return geometry_.get_densities(p);
    }
    const std::vector<double>& concentrations(Vec3 p) {
        if constexpr (std::is_same_v<G, Mesh2D>) return cell(p, Mesh2D::NoCellMessage::boundary).concentrations;
        else return geometry_.get_concentrations(p);
    }
    double ck(Vec3 p) {
        if constexpr (std::is_same_v<G, Mesh2D>)
            return cell(p, Mesh2D::NoCellMessage::point).electronic_stopping_correction_factor;
        else return geometry_.get_ck(p);
    }

    // For a collision partner's point, asked about once: its concentrations (looked up after the species draw
    // that the caller has made) and whether it is inside. The mesh answers both from one inside() question,
    // which cannot fail, so asking it first changes nothing.
    const std::vector<double>& partner_concentrations(Vec3 q, bool& q_inside) {
        if constexpr (std::is_same_v<G, Mesh2D>) {
            q_inside = geometry_.inside(q);
            return geometry_.cell_at(q, Mesh2D::NoCellMessage::boundary, q_inside).concentrations;
        } else {
            const std::vector<double>& concentrations = geometry_.get_concentrations(q);
            q_inside = false; // asked by the caller after the species is chosen
            return concentrations;
        }
    }

  private:
    const Cell2D& cell(Vec3 p, Mesh2D::NoCellMessage message) {
        return *cells_.answer(p, [&] { return &geometry_.cell_at(p, message, inside(p)); });
    }

    const G& geometry_;
    PointMemo<bool> inside_;
    PointMemo<bool> barrier_;
    PointMemo<const Cell2D*> cells_;
};

} // namespace corvane
