#pragma once
// The state that a thread's steps keep from one step to the next: all the per-thread state that the
// transport itself holds (the random state is the generator's, and the geometry memo lives for one cascade).
#include "collision/particle.h"
#include "collision/collision_records.h"

#include <cmath>
#include <vector>

namespace corvane {

// n^(-1/3) with the last answer kept: consecutive steps nearly always see the same total density, and the
// power is one of the dearer operations of a step. A kept answer is the one the power gives.
class AtomicSpacing {
  public:
    double operator()(double n) {
        if (n != last_density_) {
            last_density_ = n;
            last_spacing_ = std::pow(n, EXPONENT);
        }
        return last_spacing_;
    }

  private:
    static constexpr double EXPONENT = -0.3333333333333333;
    double last_density_ = std::nan("");
    double last_spacing_ = std::nan("");
};

// Working lists of a thread's steps, kept so that a step allocates nothing, and the spacing cache. The
// cascade takes the thread's, per_thread<StepScratch>(), and passes it to every step.
struct StepScratch {
    std::vector<Particle> stack;                     // the particles of the cascade waiting for their turn
    std::vector<BinaryCollisionGeometry> geometries; // the step's collision geometries
    std::vector<double> cross_sections;              // electronic stopping cross sections, one per species
    AtomicSpacing atomic_spacing;
};

} // namespace corvane
