#pragma once

// Arguments for the members of the operation lists, when a table runs them:
// one value per parameter type.

#include "VynUSB3/VynUSB3.h"

#include <tuple>
#include <type_traits>
#include <vector>

namespace VynHostTest {

template <class T>
T Sample()
{
    if constexpr (std::is_same_v<T, VynUSB3::ColorCoding>)
        return VynUSB3::ColorCoding::Mono8;
    else if constexpr (std::is_same_v<T, VynUSB3::Matrix<float>>)
        return VynUSB3::Matrix<float>{3, 3, std::vector<float>(9)}; // the one shape that reaches the camera
    else
        return T{};
}

template <class Signature>
struct Samples;
template <class... Params>
struct Samples<void(Params...)> {
    static auto Make() { return std::tuple<std::decay_t<Params>...>{Sample<std::decay_t<Params>>()...}; }
};

} // namespace VynHostTest
