// Error bounds the mesh store's floating-point filters share.
#pragma once

// Bound on the relative rounding error of a difference of two products of
// coordinate differences (about 4 * 2^-53, with room for evaluating the
// bound itself), and an absolute floor that covers underflow.
constexpr double kErr = 1e-15;
constexpr double kTiny = 1e-290;
