#pragma once
// Records a particle collects on its way.

namespace corvane {

struct TrajectoryElement {
    double E; // J
    double x; // m
    double y;
    double z;
};

struct EnergyLoss {
    double En; // nuclear loss of the step (sum of its recoil energies), J
    double Ee; // electronic loss of the step, J
    double x;  // position after the step, m
    double y;
    double z;
};

} // namespace corvane
