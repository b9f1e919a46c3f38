#pragma once
// Chebyshev-proxy rootfinding.
namespace vorlak {}
