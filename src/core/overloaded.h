#pragma once
// A visitor made of lambdas, one per alternative of a variant.

namespace corvane {

template <class... F> struct Overloaded : F... {
    using F::operator()...;
};

} // namespace corvane
