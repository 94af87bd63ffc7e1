/*
 * Keeps the camera's colour-correction matrix in step with three caches: the control word, the
 * decoded coefficients and offsets, and the twelve raw words. InquireAvailable fills them with
 * forced reads after the presence test. The getters and setters then use ReadControlWord and
 * ReadValues, which go to the camera only when forced or when the register cache is off. Setters
 * validate first and skip writes that change nothing. Otherwise they write the whole value block
 * built from the raw words, then set the update request bit.
 */
#include "controls/MatrixCoefficients.h"

#include "controls/PeripheralRegisters.h"
#include "core/Exception.h"
#include "core/GlobalOptions.h"
#include "device/IMessenger.h"

#include <cmath>

namespace CVynUSB3 {

namespace {

// These are byte offsets within the peripheral block: the control word at +0 and the twelve 16-bit
// values from +8.
constexpr uint32_t kControlWord = 0;
constexpr uint32_t kValues = 8;
constexpr uint32_t kVersionShift = 24;
constexpr uint32_t kEnabled = 1u << 1;
constexpr uint32_t kUpdateRequest = 1u << 0;

bool InRange(float value) noexcept
{
    // Written so that NaN, which compares false, lies outside.
    return value >= MatrixCoefficients::kMinCoefficient && value <= MatrixCoefficients::kMaxCoefficient;
}

// Compares over a's length; callers pass arrays that CheckValues has already matched to the
// cache's length. Floats compare exactly, so a value that differs only below one step still counts
// as a change.
bool SameValues(const Array<float>& a, const Array<float>& b)
{
    for (size_t i = 0; i < a.Count(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

MatrixCoefficients::MatrixCoefficients(IMessenger* device)
    : CustomPeripheral(device, PeripheralRegisters::Index::Matrix, PeripheralRegisters::PeripheralName(PeripheralRegisters::Index::Matrix))
{
}

// For any value CheckValues admits, the product lies within -32768..32767, so the cast does not
// wrap. Example: 1.5 gives 6144, and half a step below zero (-1/8192) gives -0.5, which rounds to
// -1.
int16_t MatrixCoefficients::Encode(float value) noexcept
{
    // To the nearest step, halves away from zero: adding a half and
    // truncating would move every negative value a step towards zero (-1.0
    // stored as -4095), and a value read back and written again would drift.
    return static_cast<int16_t>(std::lround(static_cast<double>(value) * 4096.0));
}

// Exact for every raw word: -32768 decodes to -8.0 and 4096 to 1.0.
float MatrixCoefficients::Decode(int16_t raw) noexcept
{
    return static_cast<float>(raw) * (1.0f / 4096.0f);
}

void MatrixCoefficients::InquireAvailable()
{
    // The reads below are forced, so the caches are filled whether or not the register cache is
    // on.
    auto lock = device_->Lock(true);
    CustomPeripheral::InquireAvailable();
    if (!available_)
        return;
    ReadControlWord(true);
    // Only version 0's layout is known here; any other version raises before the values are read.
    if ((controlWord_ >> kVersionShift) != 0)
        throw Exception(L"Matrix coefficient version not supported.");
    ReadValues(true);
}

void MatrixCoefficients::ReadControlWord(bool force)
{
    // With the cache on, only a forced read reaches the camera; otherwise controlWord_ keeps the
    // word from refresh or from the last write.
    if (force || !GlobalOptions::GetRegisterCacheEnabled())
        controlWord_ = device_->ReadQuadlet(GetBaseAddress() + kControlWord);
}

void MatrixCoefficients::ReadValues(bool force)
{
    if (!force && GlobalOptions::GetRegisterCacheEnabled())
        return;
    // One block read of twelve 16-bit words: the first nine are coefficients and the next three
    // offsets.
    const Array<uint16_t> raw = device_->ReadBlock<uint16_t>(GetBaseAddress() + kValues,
                                                             kCoefficientCount + kOffsetCount);
    Array<float> coefficients(kCoefficientCount);
    Array<float> offsets(kOffsetCount);
    for (uint32_t i = 0; i < kCoefficientCount; ++i)
        coefficients[i] = Decode(static_cast<int16_t>(raw[i]));
    for (uint32_t i = 0; i < kOffsetCount; ++i)
        offsets[i] = Decode(static_cast<int16_t>(raw[kCoefficientCount + i]));
    // The caches change only after every word has decoded, so a failing read leaves them as they
    // were.
    coefficients_ = std::move(coefficients);
    offsets_ = std::move(offsets);
    stored_ = raw;
}

bool MatrixCoefficients::GetEnabled()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    ReadControlWord(false);
    return (controlWord_ & kEnabled) != 0;
}

void MatrixCoefficients::SetEnabled(bool enabled)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    ReadControlWord(false);
    // The request bit is set in both cases. Example: a cache of 0x3 being enabled, or 0x1 being
    // disabled, yields the same word and no write, while 0x0 being disabled becomes 0x1 and is
    // written.
    const uint32_t word = enabled ? (controlWord_ | kEnabled | kUpdateRequest)
                                  : ((controlWord_ & ~kEnabled) | kUpdateRequest);
    if (word == controlWord_)
        return;
    device_->WriteQuadlet(GetBaseAddress() + kControlWord, word);
    controlWord_ = word;
}

Array<float> MatrixCoefficients::GetCoefficients()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    ReadValues(false);
    return coefficients_;
}

Array<float> MatrixCoefficients::GetOffsets()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    ReadValues(false);
    return offsets_;
}

void MatrixCoefficients::CheckValues(const Array<float>& values, uint32_t count, const wchar_t* argument,
                                     const wchar_t* lengthMessage)
{
    // Length is checked before the values, so SameValues and WriteValues never index past a short
    // array.
    if (values.Count() != count)
        throw ArgumentException(argument, lengthMessage);
    for (float value : values)
        if (!InRange(value))
            throw ArgumentOutOfRangeException(argument, L"One or more coefficients are out of range.");
}

void MatrixCoefficients::SetCoefficients(const Array<float>& matrix)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    CheckValues(matrix, kCoefficientCount, L"matrix", L"matrix must be a 9-element array.");
    // The comparison needs the current values, which is a fresh read when the register cache is
    // off.
    ReadValues(false);
    if (SameValues(matrix, coefficients_))
        return;
    // Coefficients occupy raw words 0..8.
    WriteValues(matrix, 0);
}

void MatrixCoefficients::SetOffsets(const Array<float>& offset)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    CheckValues(offset, kOffsetCount, L"offset", L"offset must be a 3-element array.");
    ReadValues(false);
    if (SameValues(offset, offsets_))
        return;
    // Offsets start after the nine coefficients, at raw word 9.
    WriteValues(offset, kCoefficientCount);
}

void MatrixCoefficients::WriteValues(const Array<float>& values, uint32_t first)
{
    // Works on a copy, so stored_ still matches the camera if the block write throws.
    Array<uint16_t> raw = stored_;
    for (uint32_t i = 0; i < values.Count(); ++i)
        raw[first + i] = static_cast<uint16_t>(Encode(values[i]));
    device_->WriteBlock(GetBaseAddress() + kValues, raw);
    // The request makes the camera take the new values; our copy of the
    // control word does not change with it.
    ReadControlWord(false);
    device_->WriteQuadlet(GetBaseAddress() + kControlWord, controlWord_ | kUpdateRequest);
    // The caches take the new values only after both writes have returned.
    stored_ = std::move(raw);
    (first == 0 ? coefficients_ : offsets_) = values;
}

} // namespace CVynUSB3
