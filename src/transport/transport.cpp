#include "transport/transport.h"

#include "core/consts.h"
#include "core/error.h"
#include "core/format.h"
#include "collision/interactions.h"
#include "target/mesh2d.h"
#include "core/random.h"
#include "transport/geometry_memo.h"
#include "target/solvar.h"
#include "target/sphere.h"

#include <fmt/format.h>

#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>

namespace corvane {

namespace {

constexpr double ATOMIC_SPACING_EXPONENT = -0.3333333333333333;
constexpr double TWO_PI = 6.283185307179586;
constexpr double SQRT_PI = 1.772453850905516;
constexpr double SCREENING_EXPONENT = -0.6666666666666666;
// The high-energy free-flight path is shortened so that it costs at most this fraction of the energy.
constexpr double HIGH_ENERGY_LOSS_CAP = 0.05;

// A particle that nothing has acted on for this many flights in a row, or whose straight path outside the
// energy-barrier region would not reach the target or the edge of the simulation region within as many atomic
// spacings, will never come back: it counts as gone, or, held in the barrier region, as come to rest.
constexpr std::size_t STRANDED_FLIGHTS = 1000000;

// Working lists of a thread's steps, kept so that a step allocates nothing.
struct StepScratch {
    std::vector<Particle> stack;
    std::vector<BinaryCollisionGeometry> geometries;
    std::vector<double> cross_sections;
};

StepScratch& thread_scratch() {
    thread_local StepScratch scratch;
    return scratch;
}

// n^(-1/3). Consecutive steps nearly always see the same total density, so the last answer of the thread is
// kept: the power is one of the dearer operations of a step.
double atomic_spacing(double n) {
    thread_local double last_density = std::nan("");
    thread_local double last_spacing = std::nan("");
    if (n != last_density) {
        last_density = n;
        last_spacing = std::pow(n, ATOMIC_SPACING_EXPONENT);
    }
    return last_spacing;
}

double firsov_length(double Z1, double Z2) {
    return FIRSOV_PREFACTOR * std::pow(std::sqrt(Z1) + std::sqrt(Z2), SCREENING_EXPONENT);
}

// Reduced energy per joule of a projectile (m1, Z1) on a target atom (m2, Z2) for the screening length a.
double reduced_energy_per_joule(double a, double m1, double Z1, double m2, double Z2) {
    return a * REDUCED_ENERGY_FACTOR * m2 / (m1 + m2) / Z1 / Z2;
}

bool is_gaseous(const MeanFreePathModel& model) {
    return std::holds_alternative<mfp::GASEOUS>(model);
}

void append_trajectory_point(Particle& particle) {
    particle.trajectory.push_back({particle.E, particle.pos.x, particle.pos.y, particle.pos.z});
}

// ---------------------------------------------------------------------------------------------- free flight

template <Geometry G>
void high_energy_collision_geometry(Particle& particle, const Material<G>& material, const Options& options,
                                    double n, double spacing, std::vector<BinaryCollisionGeometry>& out) {
    const Vec3 pos = particle.pos;
    const double m1 = particle.m;
    const double Z1 = particle.Z;
    const double E1 = particle.E;
    const double m2 = material.average_mass(pos);
    const double Z2 = material.average_Z(pos);
    const double a = firsov_length(Z1, Z2);
    const double f = reduced_energy_per_joule(a, m1, Z1, m2, Z2);
    const double eps = E1 * f;
    const double mass_sum = m1 + m2;
    const double x = std::sqrt(particle.Ec * (mass_sum * mass_sum) * 0.25 / m1 / m2 * f * eps);
    double pmax = a / (std::sqrt(x) + x + 0.125 * std::pow(x, 0.1));
    double path = 1.0 / (n * pmax * pmax * PI);

    std::vector<double>& S = thread_scratch().cross_sections;
    material.electronic_stopping_cross_sections(particle, stopping::INTERPOLATED{}, S);
    const std::vector<double>& densities = material.geometry.get_densities(pos);
    const double ck = material.geometry.get_ck(pos);
    const std::size_t species = S.size() < densities.size() ? S.size() : densities.size();
    double stopping_power = 0.0;
    for (std::size_t i = 0; i < species; ++i)
        stopping_power += S[i] * densities[i];
    const double loss = ck * (path * stopping_power);
    if (loss > HIGH_ENERGY_LOSS_CAP * E1) {
        path = path * (HIGH_ENERGY_LOSS_CAP * E1 / loss);
        pmax = std::sqrt(1.0 / (n * PI * path));
    }

    double p;
    const MeanFreePathModel& model = options.mean_free_path_model;
    if (spacing > path) {
        p = (spacing / SQRT_PI) * std::sqrt(rng::uniform());
        double L = spacing;
        if (particle.first_step) {
            L = L * rng::uniform();
            particle.first_step = false;
        }
        if (is_gaseous(model)) {
            L = L * rng::minus_log_uniform();
        } else if (const auto* threshold = std::get_if<mfp::THRESHOLD>(&model)) {
            if (n < threshold->density) L = L * rng::minus_log_uniform();
        }
        path = L;
    } else {
        p = pmax * std::sqrt(rng::minus_log_uniform());
        if (particle.first_step) {
            path = spacing * rng::uniform();
            particle.first_step = false;
        }
        if (is_gaseous(model)) path = path * rng::minus_log_uniform();
    }
    out.resize(1);
    out[0].p = p;
    out[0].mfp = path;
}

// ---------------------------------------------------------------------------------------------- collisions

// The partner is followed only when it is near enough to the surface to matter for sputtering.
template <Geometry G>
bool deep_recoil_followed(const Particle& moving, const Particle& partner, Vec3 at,
                          const Material<G>& material) {
    const double n = material.total_number_density(at);
    const double a = firsov_length(moving.Z, partner.Z);
    const double eps = moving.E * reduced_energy_per_joule(a, moving.m, moving.Z, partner.m, partner.Z);
    const double range = std::pow(std::pow(eps, 0.3) + 0.1, 3.0) / n / a / a;
    if (!(partner.E > partner.Ec)) return false;
    const double depth = norm(material.geometry.closest_point(at) - at);
    return range > depth;
}

bool recoil_followed_by_energy(const Particle& partner) {
    return partner.E > partner.Ec;
}

// ---------------------------------------------------------------------------------------------- surface

// The unit vector from the particle's position toward the nearest surface point, when one can be formed.
template <Geometry G>
bool surface_normal(const Particle& particle, const Material<G>& material, Vec3& normal) {
    const Vec3 toward = material.geometry.closest_point(particle.pos) - particle.pos;
    const double length = norm(toward);
    if (!(length > 0.0) || !std::isfinite(length)) return false;
    normal = toward / length;
    return true;
}

// The inward normal of the surface that a flight crossing the border of the barrier region outward is
// leaving. That is the surface nearest the flight's end when the flight moved away from it. A flight that
// moved toward the surface nearest its end left another part of the target (across a slit, say): the surface
// nearest its start, whose toward-vector is the outward normal when the start lies in the material. A start
// whose nearest surface point is itself (on the surface, or in a polygon) gives no normal there; the flight
// then counts as having left head-on.
template <Geometry G>
bool leaving_normal(const Particle& particle, const Material<G>& material, GeometryMemo<G>& memo, Vec3& normal) {
    if (!surface_normal(particle, material, normal)) return false;
    const Vec3 flight = particle.pos - particle.pos_old;
    if (dot(flight, normal) < 0.0) return true;
    const Vec3 toward = material.geometry.closest_point(particle.pos_old) - particle.pos_old;
    const double length = norm(toward);
    if (length > 0.0 && std::isfinite(length)) {
        normal = memo.inside(particle.pos_old) ? toward / -length : toward / length;
        return true;
    }
    const double flown = norm(flight);
    if (!(flown > 0.0) || !std::isfinite(flown)) return false;
    normal = flight / -flown;
    return true;
}

bool is_planar_barrier(const SurfaceBindingModel& model) {
    return !std::holds_alternative<surface_binding::ISOTROPIC>(model);
}

void reflect(Particle& particle, Vec3 n, double c) {
    particle.dir = {particle.dir.x - 2.0 * c * n.x, particle.dir.y - 2.0 * c * n.y,
                    particle.dir.z - 2.0 * c * n.z};
}

// A refused outward crossing puts the particle back where its flight began, inside the barrier region, and
// the next flight follows its present direction. Left where the flight ended it would lie beyond the border
// unpaid: past an edge or on a convex surface the mirrored path need not come back, and the next flight
// would still follow the old, outward direction.
void send_back(Particle& particle) {
    particle.pos = particle.pos_old;
    particle.dir_old = particle.dir;
}

// ------------------------------------------------------------------------------------- collisions and crossings

template <Geometry G>
CollisionSums collide_with_partners_memo(Particle& particle, const std::vector<BinaryCollisionGeometry>& geometries,
                                         const Material<G>& material, const Options& options,
                                         std::vector<Particle>& stack, GeometryMemo<G>& memo) {
    const G& geometry = material.geometry;
    const Vec3 P = particle.pos;
    CollisionSums sums;
    int projectile_in_barrier = -1; // asked once, when a partner first lies inside the target
    for (std::size_t k = 0; k < geometries.size(); ++k) {
        // A particle drained to its cutoff is done with this step's partners: the weak collisions left would
        // take energy it no longer has (down to 1e-50 eV at high orders) and give huge asymptotic deflections.
        if (k > 0 && !(particle.E > particle.Ec)) break;
        const BinaryCollisionGeometry& collision = geometries[k];
        const double phi = collision.phi_azimuthal;
        const Vec3 u = particle.dir;
        const Vec3 w = perpendicular(u, phi);
        const Vec3 Q = {P.x + collision.mfp * u.x + collision.p * w.x,
                        P.y + collision.mfp * u.y + collision.p * w.y,
                        P.z + collision.mfp * u.z + collision.p * w.z};
        const double draw = rng::uniform(); // made before the lookup, as choose() makes it
        bool Q_inside;
        const std::vector<double>& concentrations_at_Q = memo.partner_concentrations(Q, Q_inside);
        const SpeciesChoice species = material.choose(draw, concentrations_at_Q);
        if constexpr (!std::is_same_v<G, Mesh2D>) Q_inside = geometry.inside(Q);
        if (!Q_inside) continue;
        if (projectile_in_barrier < 0) projectile_in_barrier = memo.inside_energy_barrier(P) ? 1 : 0;
        if (projectile_in_barrier == 0) continue;
        // Made before the particle turns: the recoil starts along the particle's direction before the collision.
        Particle partner = Particle::new_recoil(species.m, species.Z, species.Ec, species.Es, species.Ed,
                                                species.interaction_index, Q, particle, options);

        const Expected<BinaryCollisionResult> result =
            calculate_binary_collision(particle, partner, collision, options);
        if (!result)
            throw Error(result.error())
                .with_context(fmt::format(
                    "Numerical error: binary collision calculation failed at x = {} y = {} with {}", num(P.x),
                    num(P.y), to_string(collision)));
        const BinaryCollisionResult& r = *result;
        if (k == 0) sums.strong = {species.species, partner.Z, r.normalized_closest_approach};

        const double Eb = material.average_bulk_binding_energy_from(concentrations_at_Q);
        partner.E = r.recoil_energy - Eb;
        partner.energy_origin = partner.E;
        particle.E = particle.E - r.recoil_energy;
        // Both atoms turn about the azimuth opposite the partner's.
        const double back = phi + PI;
        const double cos_back = std::cos(back);
        const double sin_back = std::sin(back);
        const Vec3 w_back = perpendicular(u, cos_back, sin_back);
        particle.rotate_toward(r.psi, w_back);
        if (k == 0 && r.psi > 0.0) ++particle.collision_count;
        sums.recoil_energy += r.recoil_energy;
        sums.asymptotic_deflection += r.asymptotic_deflection;
        ++sums.collisions;

        if (!options.track_recoils) continue;
        const bool followed = options.suppress_deep_recoils
                                  ? deep_recoil_followed(particle, partner, Q, material)
                                  : recoil_followed_by_energy(partner);
        if (!followed) continue;
        // Only a recoil that is followed needs its direction. It started as u made unit, nearly always u
        // itself (a division keeps the signs, so equal values are equal doubles), and then shares w_back.
        const Vec3 w_partner = partner.dir == u ? w_back : perpendicular(partner.dir, cos_back, sin_back);
        partner.rotate_toward(-r.psi_recoil, w_partner);
        partner.dir_old = partner.dir;
        stack.push_back(std::move(partner));
    }
    return sums;
}

template <Geometry G>
Crossing surface_crossing_memo(Particle& particle, const Material<G>& material, GeometryMemo<G>& memo) {
    const double Es = material.surface_binding_energy_from(particle, memo.concentrations(particle.pos_old));
    const bool barrier_now = memo.inside_energy_barrier(particle.pos);
    const bool barrier_before = memo.inside_energy_barrier(particle.pos_old);
    const bool planar = is_planar_barrier(material.surface_binding_model);

    if (barrier_now && !barrier_before) {
        const double E = particle.E;
        Vec3 n;
        // Refraction needs the inward normal of the barrier's border; a flight that ended in the material
        // itself or on its surface has none (the nearest surface point is behind it, or is the position
        // itself), and then the particle only gains the energy.
        if (planar && !memo.inside(particle.pos) && surface_normal(particle, material, n)) {
            const double c = dot(particle.dir, n);
            const double along = std::sqrt(E / (E + Es));
            const double normal_part = (std::sqrt(c * c * E + Es) - std::sqrt(E) * c) / std::sqrt(E + Es);
            particle.dir = {along * particle.dir.x + normal_part * n.x,
                            along * particle.dir.y + normal_part * n.y,
                            along * particle.dir.z + normal_part * n.z};
        }
        particle.E = E + Es;
        return Crossing::entered;
    }
    if (!barrier_now && barrier_before) {
        Vec3 n{std::nan(""), std::nan(""), std::nan("")};
        leaving_normal(particle, material, memo, n);
        const double c = dot(particle.dir, n);
        // Not moving away from the surface it is leaving (a collision at the start of the step turned it
        // inward while the flight went out): it has not left, and pays nothing.
        if (!(c < 0.0)) {
            send_back(particle);
            return Crossing::sent_back;
        }
        const double E = particle.E;
        if (!planar) {
            if (E > Es) {
                particle.E = E - Es;
                return Crossing::escaped;
            }
        } else if (E * (c * c) > Es) {
            const double E_out = E - Es;
            const double c_out = -c;
            const double along = std::sqrt(E / E_out);
            const double normal_part =
                (std::sqrt(c_out * c_out * E - Es) - std::sqrt(E) * c_out) / std::sqrt(E_out);
            particle.dir = {along * particle.dir.x + normal_part * -n.x,
                            along * particle.dir.y + normal_part * -n.y,
                            along * particle.dir.z + normal_part * -n.z};
            particle.E = E_out;
            return Crossing::escaped;
        }
        reflect(particle, n, c);
        send_back(particle);
        return Crossing::sent_back;
    }
    return Crossing::none;
}

// ---------------------------------------------------------------------------------------------- the step

template <Geometry G>
double electronic_energy_loss_memo(const Particle& particle, double distance, const StrongCollision& strong,
                                   const Material<G>& material, const Options& options,
                                   std::vector<double>& cross_sections, GeometryMemo<G>& memo);
template <Geometry G>
void sample_collision_geometries_memo(Particle& particle, const Material<G>& material, const Options& options,
                                      std::vector<BinaryCollisionGeometry>& out, GeometryMemo<G>& memo);

// A particle in straight flight outside the energy-barrier region that is not heading for the target, and
// whose nearest surface point lies exactly as it does now far down its path (so it moves along an unbounded
// axis of the target only), can never return nor leave. Comparing the far point's nearest surface point keeps
// a flight that passes one part of the target on its way to another from counting.
template <Geometry G>
bool stranded(const Particle& particle, const Material<G>& material, std::size_t idle_flights,
              GeometryMemo<G>& memo) {
    if (idle_flights >= STRANDED_FLIGHTS) return true;
    const G& geometry = material.geometry;
    if (memo.inside_energy_barrier(particle.pos)) return false;
    const Vec3 toward_surface = geometry.closest_point(particle.pos) - particle.pos;
    if (!(dot(particle.dir, toward_surface) <= 0.0)) return false;
    const double spacing = atomic_spacing(material.total_number_density(particle.pos));
    const Vec3 far = particle.pos + particle.dir * (static_cast<double>(STRANDED_FLIGHTS) * spacing);
    if (!geometry.inside_simulation_boundary(far) || geometry.inside_energy_barrier(far)) return false;
    return geometry.closest_point(far) - far == toward_surface;
}

// The end of a particle that nothing acts on any more: it has gone, unless it lies in the barrier region with
// a barrier to pay. That one never paid its way out, and a particle comes to rest only in the target or
// within one barrier thickness of it: it comes to rest where it is.
template <Geometry G> void end_stranded(Particle& particle, const Material<G>& material, GeometryMemo<G>& memo) {
    const bool held = memo.inside_energy_barrier(particle.pos) &&
                      material.surface_binding_energy_from(particle, memo.concentrations(particle.pos)) > 0.0;
    if (held) particle.stopped = true;
    else particle.left = true;
    if (particle.track_trajectories) append_trajectory_point(particle);
}

// One step; returns whether nothing acted on the particle (no collision, no stopping, no energy gained or paid
// at the barrier).
template <Geometry G>
bool step(Particle& particle, const Material<G>& material, const Options& options,
          std::vector<Particle>& stack, StepScratch& scratch, GeometryMemo<G>& memo) {
    const G& geometry = material.geometry;
    sample_collision_geometries_memo(particle, material, options, scratch.geometries, memo);
    const CollisionSums sums =
        collide_with_partners_memo(particle, scratch.geometries, material, options, stack, memo);
    const double distance = particle.advance(scratch.geometries[0].mfp, sums.asymptotic_deflection);
    if (std::isnan(particle.E)) throw Error("Numerical error: particle energy is NaN following collision.");

    const bool ended_inside = memo.inside(particle.pos);
    const double electronic_loss = ended_inside
                                       ? electronic_energy_loss_memo(particle, distance, sums.strong, material,
                                                                     options, scratch.cross_sections, memo)
                                       : 0.0;
    const double energy_before_loss = particle.E;
    particle.E = energy_before_loss - electronic_loss;
    if (std::isnan(particle.E))
        throw Error("Numerical error: particle energy is NaN following electronic stopping.");
    // A loss larger than the energy left takes all of it, and the record holds what was taken.
    double electronic_loss_taken = electronic_loss;
    if (particle.E < 0.0) {
        particle.E = 0.0;
        electronic_loss_taken = energy_before_loss;
    }

    if (options.track_energy_losses && particle.incident)
        particle.energy_losses.push_back(
            {sums.recoil_energy, electronic_loss_taken, particle.pos.x, particle.pos.y, particle.pos.z});

    // An outward crossing is settled first, also by a flight that ends beyond the simulation region: the
    // particle pays, or is sent back to where the flight began (and may stop there). An inward one comes
    // after the stop test: a particle that stops on its way in gains nothing.
    const bool outward =
        memo.inside_energy_barrier(particle.pos_old) && !memo.inside_energy_barrier(particle.pos);
    Crossing crossing = outward ? surface_crossing_memo(particle, material, memo) : Crossing::none;
    if (!geometry.inside_simulation_boundary(particle.pos)) {
        particle.left = true;
        if (particle.track_trajectories) append_trajectory_point(particle);
    }
    if (memo.inside_energy_barrier(particle.pos) && particle.E < particle.Ec && !particle.left) {
        particle.stopped = true;
        if (particle.track_trajectories) append_trajectory_point(particle);
    }
    if (particle.stopped || particle.left) return false;
    if (!outward) crossing = surface_crossing_memo(particle, material, memo);
    // Being sent back changes no energy: a particle sent back again and again with nothing else acting on
    // it is idle, so that the bound on idle flights ends a path trapped in the barrier region.
    const bool acted = crossing == Crossing::entered || crossing == Crossing::escaped;
    return sums.collisions == 0 && !ended_inside && !acted;
}

} // namespace

// ---------------------------------------------------------------------------------------------- public

double local_stopping_exponent(const InteractionPotential& potential) {
    switch (potential.index()) {
    case 0:
        return 0.278544; // TRIDYN (the Kr-C screening function)
    case 1:
        return 0.3; // MOLIERE
    case 2:
        return 0.278544; // KR_C
    case 3:
        return 0.20162; // ZBL
    case 4:
        return 0.206; // LENZ_JENSEN
    case 9:
        return 0.3; // COULOMB
    default:
        return 1.0;
    }
}

namespace {

template <Geometry G>
void sample_collision_geometries_memo(Particle& particle, const Material<G>& material, const Options& options,
                                      std::vector<BinaryCollisionGeometry>& out, GeometryMemo<G>& memo) {
    const double n = density_total(memo.densities(particle.pos));
    double L = atomic_spacing(n);
    if (options.weak_collision_order >= out.max_size()) [[unlikely]]
        throw Error(
            fmt::format("Input error: weak_collision_order {} is too large.", options.weak_collision_order));
    const std::size_t N = options.weak_collision_order + 1;
    out.resize(N);
    for (std::size_t k = 0; k < N; ++k)
        out[k].phi_azimuthal = TWO_PI * rng::uniform();
    if (options.high_energy_free_flight_paths) {
        high_energy_collision_geometry(particle, material, options, n, L, out);
        return;
    }
    const double pmax = L / SQRT_PI;
    // Collision k covers the ring from pmax sqrt(k) to pmax sqrt(k + 1): every ring has the same area.
    for (std::size_t k = 0; k < N; ++k)
        out[k].p = pmax * std::sqrt(rng::uniform() + static_cast<double>(k));
    if (particle.first_step) {
        L = L * rng::uniform();
        particle.first_step = false;
    }
    if (is_gaseous(options.mean_free_path_model)) L = L * rng::minus_log_uniform();
    for (BinaryCollisionGeometry& geometry : out)
        geometry.mfp = L;
}

} // namespace

template <Geometry G>
void sample_collision_geometries(Particle& particle, const Material<G>& material, const Options& options,
                                 std::vector<BinaryCollisionGeometry>& out) {
    GeometryMemo<G> memo(material.geometry);
    sample_collision_geometries_memo(particle, material, options, out, memo);
}


template <Geometry G>
CollisionSums
collide_with_partners(Particle& particle, const std::vector<BinaryCollisionGeometry>& geometries,
                      const Material<G>& material, const Options& options, std::vector<Particle>& stack) {
    GeometryMemo<G> memo(material.geometry);
    return collide_with_partners_memo(particle, geometries, material, options, stack, memo);
}

namespace {

template <Geometry G>
double electronic_energy_loss_memo(const Particle& particle, double distance, const StrongCollision& strong,
                                   const Material<G>& material, const Options& options,
                                   std::vector<double>& cross_sections, GeometryMemo<G>& memo) {
    const ElectronicStoppingMode& mode = options.electronic_stopping_mode;
    const bool local = std::holds_alternative<stopping::LOW_ENERGY_LOCAL>(mode) ||
                       std::holds_alternative<stopping::LOW_ENERGY_EQUIPARTITION>(mode);
    const bool nonlocal = !std::holds_alternative<stopping::LOW_ENERGY_LOCAL>(mode);

    // The pair's potential is needed only by the local loss, so only then can a short table stop the run.
    const InteractionPotential* potential = nullptr;
    if (local) {
        if (strong.species >= material.interaction_index.size())
            throw Error(
                fmt::format("Input error: species {} has no interaction index; the material lists {}.",
                            strong.species, material.interaction_index.size()));
        const std::size_t row = particle.interaction_index;
        const std::size_t column = material.interaction_index[strong.species];
        if (row >= options.interaction_potential.size() ||
            column >= options.interaction_potential[row].size())
            throw Error(
                fmt::format("Input error: interaction_potential has no entry for interaction indices {} "
                            "and {}.",
                            row, column));
        potential = &options.interaction_potential[row][column];
    }

    // One lookup of the position serves the correction factor, the species present and the densities (the
    // lookups fail alike, so the first failure is the one the separate questions would meet).
    const std::vector<double>& n = memo.densities(particle.pos);
    const double ck = memo.ck(particle.pos);
    material.electronic_stopping_cross_sections(particle, mode, ck, n.size(), cross_sections);
    const std::vector<double>& Se = cross_sections;

    double nonlocal_loss = 0.0;
    if (nonlocal) {
        const std::size_t species = Se.size() < n.size() ? Se.size() : n.size();
        double stopping_power = 0.0;
        for (std::size_t i = 0; i < species; ++i)
            stopping_power += n[i] * Se[i];
        // This step's asymptotic deflection can exceed the free path and the last one's: the flight is then
        // negative, and d S would hand the particle energy.
        const double flown = distance < 0.0 ? 0.0 : distance;
        nonlocal_loss = flown * stopping_power;
    }
    double local_loss = 0.0;
    if (local) {
        if (strong.species >= Se.size())
            throw Error(fmt::format(
                "Input error: no electronic stopping cross section for species {} at x = {} "
                "y = {} z = {}, where {} species are present. Check densities.",
                strong.species, num(particle.pos.x), num(particle.pos.y), num(particle.pos.z), Se.size()));
        const double a = screening_length(particle.Z, strong.Z, *potential);
        const double beta = local_stopping_exponent(*potential);
        local_loss = Se[strong.species] * (beta * beta) / (2.0 * PI * (a * a)) *
                     std::exp(-beta * strong.normalized_closest_approach);
    }

    if (std::holds_alternative<stopping::LOW_ENERGY_LOCAL>(mode)) return local_loss;
    if (std::holds_alternative<stopping::LOW_ENERGY_EQUIPARTITION>(mode))
        return 0.5 * nonlocal_loss + 0.5 * local_loss;
    return nonlocal_loss;
}

} // namespace

template <Geometry G>
double electronic_energy_loss(const Particle& particle, double distance, const StrongCollision& strong,
                              const Material<G>& material, const Options& options,
                              std::vector<double>& cross_sections) {
    GeometryMemo<G> memo(material.geometry);
    return electronic_energy_loss_memo(particle, distance, strong, material, options, cross_sections, memo);
}

template <Geometry G> Crossing surface_crossing(Particle& particle, const Material<G>& material) {
    GeometryMemo<G> memo(material.geometry);
    return surface_crossing_memo(particle, material, memo);
}

template <Geometry G>
std::vector<Particle> single_ion_bca(Particle particle, const Material<G>& material, const Options& options,
                                     const KeepFinished& keep) {
    StepScratch& scratch = thread_scratch();
    GeometryMemo<G> memo(material.geometry);
    return follow_cascade(
        std::move(particle),
        [&](Particle& current, std::vector<Particle>& stack, std::size_t& idle_flights) {
            const bool idle = step(current, material, options, stack, scratch, memo);
            idle_flights = idle ? idle_flights + 1 : 0;
            if (idle && stranded(current, material, idle_flights, memo)) end_stranded(current, material, memo);
        },
        scratch.stack, keep);
}

#define CORVANE_INSTANTIATE_TRANSPORT(G)                                                                     \
    template std::vector<Particle> single_ion_bca<G>(Particle, const Material<G>&, const Options&,           \
                                                     const KeepFinished&);                                   \
    template void sample_collision_geometries<G>(Particle&, const Material<G>&, const Options&,              \
                                                 std::vector<BinaryCollisionGeometry>&);                     \
    template CollisionSums collide_with_partners<G>(Particle&, const std::vector<BinaryCollisionGeometry>&,  \
                                                    const Material<G>&, const Options&,                      \
                                                    std::vector<Particle>&);                                 \
    template double electronic_energy_loss<G>(const Particle&, double, const StrongCollision&,               \
                                              const Material<G>&, const Options&, std::vector<double>&);     \
    template Crossing surface_crossing<G>(Particle&, const Material<G>&);

CORVANE_INSTANTIATE_TRANSPORT(Mesh0D)
CORVANE_INSTANTIATE_TRANSPORT(Mesh1D)
CORVANE_INSTANTIATE_TRANSPORT(Mesh2D)
CORVANE_INSTANTIATE_TRANSPORT(HomogeneousMesh2D)
CORVANE_INSTANTIATE_TRANSPORT(Sphere)
CORVANE_INSTANTIATE_TRANSPORT(SolvarBall)
CORVANE_INSTANTIATE_TRANSPORT(SolvarTriMesh)

} // namespace corvane
