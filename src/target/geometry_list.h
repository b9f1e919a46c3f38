#pragma once
// The seven geometry types: the one list from which the simulation's explicit instantiations, the
// command-line dispatch, the top-level input records and the reader's "fits the geometry input of" hint are
// made.
#include "target/ball.h"
#include "target/geometry.h"
#include "target/mesh2d.h"
#include "target/sphere.h"
#include "target/trimesh_target.h"

#include <string_view>

// X(type, the command-line word that selects it, the name of its top-level input record in input/), in the
// order the command line tries the words.
#define CORVANE_FOR_EACH_GEOMETRY(X)                                                                         \
    X(Mesh0D, "0D", Input0D)                                                                                 \
    X(Mesh1D, "1D", Input1D)                                                                                 \
    X(Mesh2D, "2D", Input2D)                                                                                 \
    X(HomogeneousMesh2D, "HOMOGENEOUS2D", InputHomogeneous2D)                                                \
    X(Sphere, "SPHERE", InputSphere)                                                                         \
    X(SolvarBall, "BALL", InputSolvarBall)                                                                   \
    X(SolvarTriMesh, "TRIMESH", InputSolvarTriMesh)

namespace corvane {

[[noreturn]] void refuse_unimplemented_geometry(std::string_view word);

// Calls f.template operator()<G>() for the geometry type G that `word` selects; any other word is refused.
template <class F>
void with_geometry(std::string_view word, F&& f) {
#define CORVANE_SELECT_GEOMETRY(G, selecting_word, ...)                                                      \
    if (word == selecting_word) return f.template operator()<G>();
    CORVANE_FOR_EACH_GEOMETRY(CORVANE_SELECT_GEOMETRY)
#undef CORVANE_SELECT_GEOMETRY
    refuse_unimplemented_geometry(word);
}

} // namespace corvane
