/*
 * Finds a numerator and denominator for a UART divisor so that clock × denominator / numerator
 * approximates a baud rate, within the camera's maxima. FindBaudDivisor rejects a zero baud, a
 * non-positive clock and a clock / baud ratio above the maximum numerator. It then approximates
 * the ratio by a short decimal fraction when denominators up to 256 or more are allowed, or by
 * trying every denominator otherwise. An empty result from either search becomes the same "Invalid
 * baudRate." error.
 */
#include "io/UARTBaudDivisor.h"

#include "core/Exception.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace CVynUSB3 {

namespace {

constexpr uint32_t kDecimalSearchFrom = 256;

[[noreturn]] void ThrowInvalidBaudRate()
{
    throw InvalidOperationException(L"Invalid baudRate.");
}

bool Fits(uint64_t numerator, uint64_t denominator, uint32_t maxNumerator, uint32_t maxDenominator)
{
    return numerator >= 1 && numerator <= maxNumerator && denominator >= 1 && denominator <= maxDenominator;
}

// Scales the ratio by tens while it has a fraction worth keeping at this
// scale and the numerator stays in range, then reduces the fraction.
std::optional<BaudDivisor> DecimalSearch(double ratio, uint32_t maxNumerator, uint32_t maxDenominator)
{
    // Each scale caps how many decimal places are kept, from three down to none. For example,
    // ratio 12.5 at scale 1000 gives x = 125 and denominator 10, which reduce by 5 to 25/2; a
    // larger scale is tried first and a smaller one only if the reduced denominator exceeds the
    // maximum.
    for (const uint32_t scale : {1000u, 100u, 10u, 1u, 0u}) {
        double x = ratio;
        uint64_t denominator = 1;
        while (denominator < scale && x - std::floor(x) >= 1.0 / scale && x * 10 <= maxNumerator) {
            x *= 10;
            denominator *= 10;
        }
        const auto n = static_cast<uint64_t>(x);
        const uint64_t g = std::gcd(n, denominator); // gcd(0, d) = d
        const uint64_t numerator = n / g;
        denominator /= g;
        if (denominator <= maxDenominator) {
            // The first scale whose denominator fits decides the outcome. If its numerator is then
            // out of range the search gives up. For example, ratio 0.0001 at scale 1000 truncates
            // to n = 0, reduces to 0/1 and fails here.
            if (!Fits(numerator, denominator, maxNumerator, maxDenominator))
                return std::nullopt;
            return BaudDivisor{static_cast<uint32_t>(numerator), static_cast<uint32_t>(denominator)};
        }
    }
    return std::nullopt;
}

// The first pair with the smallest error; numerators of 0 are no pair.
std::optional<BaudDivisor> ExhaustiveSearch(double ratio, uint32_t maxNumerator, uint32_t maxDenominator)
{
    std::optional<BaudDivisor> best;
    double bestError = std::numeric_limits<double>::infinity();
    for (uint32_t d = 1; d <= maxDenominator; ++d) {
        // Each denominator gets its nearest numerator. For ratio 2.5 and a maximum denominator of
        // 4, d = 1 gives 3 with error 0.5 and d = 2 gives 5/2 exactly. The strict < below keeps
        // the smallest denominator among equal errors.
        const double rounded = std::floor(d * ratio + 0.5);
        if (rounded < 1 || rounded > maxNumerator)
            continue;
        const auto n = static_cast<uint32_t>(rounded);
        const double error = std::fabs(ratio - static_cast<double>(n) / d);
        if (error < bestError) {
            bestError = error;
            best = BaudDivisor{n, d};
        }
    }
    return best;
}

} // namespace

BaudDivisor FindBaudDivisor(double clock, uint32_t baud, uint32_t maxNumerator, uint32_t maxDenominator)
{
    // Written as !(clock > 0) so that a NaN clock is rejected along with zero and negatives.
    if (baud == 0 || !(clock > 0))
        ThrowInvalidBaudRate();
    const double ratio = clock / baud;
    if (ratio > maxNumerator)
        ThrowInvalidBaudRate();
    const std::optional<BaudDivisor> pair = maxDenominator >= kDecimalSearchFrom
                                                ? DecimalSearch(ratio, maxNumerator, maxDenominator)
                                                : ExhaustiveSearch(ratio, maxNumerator, maxDenominator);
    if (!pair)
        ThrowInvalidBaudRate();
    return *pair;
}

} // namespace CVynUSB3
