#pragma once

// How a facade's listed member reaches its internal operation: the arguments
// converted in, the call inside the one error translation, the result
// converted out.

#include "api/ErrorTranslation.h"
#include "api/PublicConversions.h"
#include "api/PublicIOConversions.h"

#include <type_traits>

// The arguments of a list entry after the call's own: "(a, b)" gives ", a, b".
#define VYN_ARGUMENTS(...) __VA_OPT__(, ) __VA_ARGS__

namespace VynUSB3::Detail {

template <class Ret, class Call, class... Args>
Ret Forward(Call&& call, Args&&... args)
{
    return CVynUSB3::Translated([&]() -> Ret {
        if constexpr (std::is_void_v<Ret>)
            call(In(args)...);
        else
            return Out(As<Ret>{}, call(In(args)...));
    });
}

} // namespace VynUSB3::Detail

// The forwarder of VYN_MEMBER for class `facade`, whose part `target` is
// Target<target>(state).
#define VYN_FORWARD_MEMBER_ON(facade, state, target, ret, name, params, args)                                   \
    ret facade::name params                                                                                        \
    {                                                                                                              \
        return ::VynUSB3::Detail::Forward<ret>(                                                                    \
            [&](auto&&... in) -> decltype(auto) { return Target##target(state).name(in...); } VYN_ARGUMENTS args);  \
    }

// The same on the facade's own state, *state_.
#define VYN_FORWARD_MEMBER(facade, target, ret, name, params, args)                                            \
    VYN_FORWARD_MEMBER_ON(facade, *state_, target, ret, name, params, args)

// The same for VYN_CUSTOM: the facade's own logic, on `state`.
#define VYN_FORWARD_CUSTOM(facade, state, ret, name, params, args)                                                 \
    ret facade::name params                                                                                        \
    {                                                                                                              \
        return CVynUSB3::Translated([&]() -> ret { return (state).name args; });                                   \
    }
