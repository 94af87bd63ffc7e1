/*
 * Pins down the core string, UTF-8, formatting and container types through tables of inputs and
 * expected outputs. String keeps a count that includes the terminator, and a null string (count 0,
 * no text) is kept distinct from an empty one (count 1). Utf8 converts between bytes and wide text
 * and puts U+FFFD in place of bad input. StringUtils::Format is a printf-like formatter that
 * returns an error text instead of raising. Array, List and SharedPtr are checked for bounds, copy
 * independence, order, failed growth and destruction across threads.
 */
#include "core/Array.h"
#include "core/List.h"
#include "core/SharedPtr.h"
#include "core/String.h"
#include "core/StringUtils.h"
#include "core/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using namespace CVynUSB3;

TEST(String, CountRules)
{
    String empty;
    // GetCount includes the terminator, so an empty string has count 1 but length 0.
    EXPECT_EQ(empty.GetCount(), 1u);
    EXPECT_EQ(empty.GetLength(), 0u);

    // A null string holds no text at all: count 0 and a null CStr, and appending to it raises.
    String null(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(null.GetCount(), 0u);
    EXPECT_EQ(null.CStr(), nullptr);
    EXPECT_THROW(null += String(L"x"), InvalidOperationException);
    // Repeats the append to check the message, which EXPECT_THROW cannot inspect.
    try {
        null += String(L"x");
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.GetMessage(), L"Array bound exceeded.");
    }

    String ab(L"ab");
    EXPECT_TRUE(ab == L"ab");
    EXPECT_FALSE(ab == L"abc");
    // A null pointer compares equal only to a null String.
    EXPECT_FALSE(ab == static_cast<const wchar_t*>(nullptr));
    EXPECT_TRUE(null == static_cast<const wchar_t*>(nullptr));

    String sum = ab + L"cd";
    EXPECT_STREQ(sum.CStr(), L"abcd");
    // Count 5: four characters plus the terminator.
    EXPECT_EQ(sum.GetCount(), 5u);

    // Appending a null string leaves a terminated text.
    String kept(L"ab");
    // The result keeps count 3, "ab" plus terminator, so nothing is added for the null side.
    kept += null;
    EXPECT_STREQ(kept.CStr(), L"ab");
    EXPECT_EQ(kept.GetCount(), 3u);

    String resized(L"abcdef");
    // Resize(3) keeps the first three characters, and CStr still ends after them.
    resized.Resize(3);
    EXPECT_EQ(resized.GetCount(), 3u);
    EXPECT_STREQ(resized.CStr(), L"abc");

    // Bytes above 0x7F widen as unsigned.
    String bytes("\xB0" "C");
    // The cast to uint32_t shows sign extension: a signed widening would read as 0xFFFFFFB0
    // instead of 0xB0.
    EXPECT_EQ(static_cast<uint32_t>(bytes.CStr()[0]), 0xB0u);
}

TEST(String, Utf8RoundTripsNonAscii)
{
    const std::wstring text = L"25 \u00B0C \u00B5s \U0001F600";
    // U+1F600 lies beyond 16 bits, so the round trip also covers a four-byte sequence.
    EXPECT_EQ(Utf8::Decode(Utf8::Encode(text)), text);
    EXPECT_EQ(Utf8::Encode(L"\u00B0C"), "\xC2\xB0" "C");
    // The invalid byte 0xFF becomes one U+FFFD, and decoding carries on with the next byte.
    EXPECT_EQ(Utf8::Decode("a\xFF" "b"), L"a\uFFFDb");
    // A three-byte sequence cut short at the end yields a single replacement character.
    EXPECT_EQ(Utf8::Decode("\xE2\x82"), L"\uFFFD");
    EXPECT_EQ(Utf8::Decode("\xC0\xAF"), L"\uFFFD"); // overlong
    // "\xB0C" is not valid UTF-8, and this decoder reads it as Latin-1, where 0xB0 is U+00B0.
    EXPECT_EQ(Utf8::DecodeOrLatin1("\xB0" "C"), L"\u00B0C");
    EXPECT_EQ(String::FromUtf8("\xC2\xB5s").ToUtf8(), "\xC2\xB5s");
}

TEST(String, AppendAsciiStopsAtTheFirstByteAboveAsciiOrStopByteWhereverItFalls)
{
    // Lengths and positions on both sides of a 16-byte step and of the
    // widening buffer's 2048 characters, and a text large enough to ask for
    // huge pages.
    for (const size_t length : {0, 1, 15, 16, 17, 2047, 2048, 2049, 5000, (1 << 20) + 3})
        for (const size_t highAt : {size_t{0}, size_t{15}, size_t{16}, size_t{31}, size_t{2047}, size_t{2048},
                                    size_t{4111}, length}) {
            // highAt equal to length means no high byte is planted and every byte is taken.
            // Positions past the length are skipped.
            if (highAt > length)
                continue;
            std::string bytes(length, 'x');
            for (size_t i = 0; i < length; ++i)
                bytes[i] = static_cast<char>(0x20 + i % 95);
            if (highAt < length)
                bytes[highAt] = '\xB0';
            std::wstring out = L"kept";
            const size_t taken = Utf8::AppendAscii(out, bytes);
            // AppendAscii returns how many bytes it took, which is the index of the first high
            // byte, and appends only those.
            EXPECT_EQ(taken, highAt) << length << ", high byte at " << highAt;
            EXPECT_TRUE(out == L"kept" + std::wstring(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(highAt)))
                << length << ", high byte at " << highAt;

            // A stop byte where the high byte was, the bytes before free of it.
            std::replace(bytes.begin(), bytes.end(), '&', '%');
            // The cyclic fill contains '&', so every '&' is first turned into '%', leaving the
            // planted one as the only stop byte.
            if (highAt < length)
                bytes[highAt] = '&';
            out = L"kept";
            // With a stop byte given, taking ends at it just as it ends at a high byte.
            EXPECT_EQ(Utf8::AppendAscii(out, bytes, '&'), highAt) << length << ", stop at " << highAt;
            EXPECT_TRUE(out == L"kept" + std::wstring(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(highAt)))
                << length << ", stop at " << highAt;
        }
}

TEST(StringUtils, FormatTable)
{
    struct Case {
        String got;
        const wchar_t* expected;
    };
    // Each case is formatted as the table is built, before any check. Worked cases: %u of -1 reads
    // the 32 bits as unsigned, giving 4294967295. %d of 0x1FFFFFFFF keeps the low 32 bits, all
    // ones, giving -1. %.0f rounds halves to even, so 2.5 gives 2 and 3.5 gives 4. With %*d|%.*f,
    // width 4 pads 7 and precision 1 turns 2.25 into 2.2. A narrow %s argument is decoded as
    // UTF-8, and extra arguments are ignored.
    const Case cases[] = {
        {StringUtils::Format(L"%d", 42), L"42"},
        {StringUtils::Format(L"%d", -7), L"-7"},
        {StringUtils::Format(L"%5d|%-5d|%05d", 42, 42, -42), L"   42|42   |-0042"},
        {StringUtils::Format(L"%+d % d", 3, 3), L"+3  3"},
        {StringUtils::Format(L"%u", -1), L"4294967295"},
        {StringUtils::Format(L"%d", 0x1FFFFFFFFLL), L"-1"},
        {StringUtils::Format(L"%08X", 0xF0F00000u), L"F0F00000"},
        {StringUtils::Format(L"%04x-%04x", 0x1a2bu, 0x3u), L"1a2b-0003"},
        {StringUtils::Format(L"0x%0lX", 0xFFFFFFFFu), L"0xFFFFFFFF"},
        {StringUtils::Format(L"%llu", 18446744073709551615ull), L"18446744073709551615"},
        {StringUtils::Format(L"%I64X", 0x123456789ABCull), L"123456789ABC"},
        {StringUtils::Format(L"%#x %#o", 255u, 8u), L"0xff 010"},
        {StringUtils::Format(L"%.3d", 7), L"007"},
        {StringUtils::Format(L"%f", 2.5), L"2.500000"},
        {StringUtils::Format(L"%.3f * %s", 2.5, L"1 s"), L"2.500 * 1 s"},
        {StringUtils::Format(L"%8.2f|%-8.2f|%08.2f", -3.14159, 3.14159, 3.14159), L"   -3.14|3.14    |00003.14"},
        {StringUtils::Format(L"%.0f %.0f", 2.5, 3.5), L"2 4"},
        {StringUtils::Format(L"%e", 12345.678), L"1.234568e+04"},
        {StringUtils::Format(L"%g %g", 0.0001, 1e20), L"0.0001 1e+20"},
        {StringUtils::Format(L"%f", std::numeric_limits<double>::infinity()), L"inf"},
        {StringUtils::Format(L"%s s/n %s", L"VYN-CAM", String(L"AB12")), L"VYN-CAM s/n AB12"},
        {StringUtils::Format(L"%s", L"\u00B0C \u00B5s"), L"\u00B0C \u00B5s"},
        {StringUtils::Format(L"[%5s|%-5s|%.2s]", L"ab", L"ab", L"abcdef"), L"[   ab|ab   |ab]"},
        {StringUtils::Format(L"%s", L"100% %d"), L"100% %d"},
        {StringUtils::Format(L"%s", "utf8 \xC2\xB0"), L"utf8 \u00B0"},
        {StringUtils::Format(L"%c%c", L'x', 0x263A), L"x\u263A"},
        {StringUtils::Format(L"%*d|%.*f", 4, 7, 1, 2.25), L"   7|2.2"},
        {StringUtils::Format(L"100%%"), L"100%"},
        {StringUtils::Format(L"%d %d", 1, 2, 3), L"1 2"},
        // Failures never raise.
        {StringUtils::Format(L"%d %d", 1), L"[StringUtils::Format Error]"},
        {StringUtils::Format(L"%s", 5), L"[StringUtils::Format Error]"},
        {StringUtils::Format(L"%d", L"text"), L"[StringUtils::Format Error]"},
        {StringUtils::Format(L"%f", 1), L"[StringUtils::Format Error]"},
        {StringUtils::Format(L"%q", 1), L"[StringUtils::Format Error]"},
        {StringUtils::Format(L"trailing %"), L"[StringUtils::Format Error]"},
        {StringUtils::Format(static_cast<const wchar_t*>(nullptr)), L"[StringUtils::Format Error]"},
    };
    // A missing argument, a type that does not fit its conversion, an unknown conversion, a lone
    // trailing % and a null format all come back as the same error text instead of an exception.
    for (const Case& c : cases)
        EXPECT_STREQ(c.got.CStr(), c.expected);
}

// A width or precision, written out or given by '*', is bounded: one beyond
// the bound is a format error (never a string of gigabytes, and INT_MIN is
// never negated); a negative '*' width left-justifies and a negative '*'
// precision counts as none, as in printf.
TEST(StringUtils, FieldSizesAreBoundedHoweverGiven)
{
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    const wchar_t* const error = L"[StringUtils::Format Error]";
    struct Case {
        const char* what;
        String got;
        const wchar_t* expected;
    };
    // The limit for both width and precision is 1,000,000. 1,000,001 is an error whether it is
    // written in the format or passed through '*'. A 64-bit '*' argument of 0x100000005 is
    // expected to be an error, not read as its low 32 bits, 5.
    const Case cases[] = {
        {"INT_MIN width", StringUtils::Format(L"%*d", kMin, 42), error},
        {"INT_MAX width", StringUtils::Format(L"%*d", kMax, 42), error},
        {"width past the bound", StringUtils::Format(L"%*d", 1'000'001, 42), error},
        {"negative width past the bound", StringUtils::Format(L"%*s", -1'000'001, L"x"), error},
        {"written width past the bound", StringUtils::Format(L"%1000001d", 42), error},
        {"64-bit width", StringUtils::Format(L"%*d", 0x100000005LL, 42), error},
        {"negative width", StringUtils::Format(L"[%*d]", -5, 42), L"[42   ]"},
        {"negative width with zero flag", StringUtils::Format(L"[%0*d]", -5, 42), L"[42   ]"},
        {"INT_MAX precision", StringUtils::Format(L"%.*f", kMax, 1.5), error},
        {"INT_MAX text precision", StringUtils::Format(L"%.*s", kMax, L"abc"), error},
        {"precision past the bound", StringUtils::Format(L"%.*d", 1'000'001, 7), error},
        {"written precision past the bound", StringUtils::Format(L"%.1000001d", 7), error},
        {"INT_MIN precision", StringUtils::Format(L"%.*d", kMin, 7), L"7"},
        {"negative precision", StringUtils::Format(L"%.*f", -1, 1.5), L"1.500000"},
    };
    // A negative '*' width left-justifies and overrides the zero flag, giving "[42   ]". INT_MIN
    // as precision counts as no precision, giving plain "7".
    for (const Case& c : cases)
        EXPECT_STREQ(c.got.CStr(), c.expected) << c.what;

    // The bound itself is a width like any other.
    EXPECT_EQ(StringUtils::Format(L"%*d", 1'000'000, 42).GetLength(), 1'000'000u);
    EXPECT_EQ(StringUtils::Format(L"%*d", -1'000'000, 42).GetLength(), 1'000'000u);
}

TEST(StringUtils, FormatIgnoresTheProcessLocale)
{
    const char* previous = setlocale(LC_ALL, nullptr);
    // The name is copied, since the next setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string saved = previous ? previous : "C";
    // Tries two locales whose decimal separator is a comma, and skips the test if neither is
    // installed.
    if (setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && setlocale(LC_ALL, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    // Under such a locale the C library would write 1,500, but Format must still write a point.
    EXPECT_STREQ(StringUtils::Format(L"%.3f", 1.5).CStr(), L"1.500");
    setlocale(LC_ALL, saved.c_str());
}

TEST(StringUtils, SplitAndJoin)
{
    // Split keeps the empty piece between adjacent separators but drops a trailing empty piece, so
    // "a  b " gives a, an empty piece and b.
    Array<String> pieces = StringUtils::Split(String(L"a  b "), L" ");
    ASSERT_EQ(pieces.Count(), 3u);
    EXPECT_STREQ(pieces[0].CStr(), L"a");
    EXPECT_STREQ(pieces[1].CStr(), L"");
    EXPECT_STREQ(pieces[2].CStr(), L"b");

    // Empty input gives no pieces. A leading separator gives an empty first piece (" x" gives 2).
    // An empty separator leaves the text whole (1 piece).
    EXPECT_EQ(StringUtils::Split(String(L""), L" ").Count(), 0u);
    EXPECT_EQ(StringUtils::Split(String(L" x"), L" ").Count(), 2u);
    EXPECT_EQ(StringUtils::Split(String(L"abc"), L"").Count(), 1u);

    Array<String> numbers{String(L"1"), String(L"2"), String(L"3")};
    EXPECT_STREQ(StringUtils::Join(numbers, L" ").CStr(), L"1 2 3");
    // Joining nothing gives an empty, non-null string with count 1.
    EXPECT_STREQ(StringUtils::Join(Array<String>(), L" ").CStr(), L"");
    EXPECT_EQ(StringUtils::Join(Array<String>(), L" ").GetCount(), 1u);
}

TEST(Containers, ArrayBoundsAndCopies)
{
    // Array(3) value-initialises, so elements start at 0, and index 3 is past the end and raises.
    Array<int> values(3);
    EXPECT_EQ(values[0], 0);
    values[2] = 5;
    EXPECT_THROW(values[3], InvalidOperationException);
    // The copy is deep, so writing copy[2] leaves values[2] at 5. Resize keeps the existing
    // elements, and assignment replaces both count and contents.
    Array<int> copy(values);
    copy[2] = 6;
    EXPECT_EQ(values[2], 5);
    copy.Resize(5);
    EXPECT_EQ(copy.Count(), 5u);
    EXPECT_EQ(copy[2], 6);
    copy = values;
    EXPECT_EQ(copy.Count(), 3u);
    EXPECT_EQ(copy[2], 5);
}

TEST(Containers, AFailedGrowthLeavesTheValueAsItWas)
{
    // Sizes whose byte count does not fit: the allocation fails before any
    // memory is asked for.
    constexpr size_t kHuge = std::numeric_limits<size_t>::max() / 2;
    constexpr size_t kMax = std::numeric_limits<size_t>::max();

    // Growth that cannot be sized raises OutOfMemoryException, and String and Array both keep
    // their old count and contents and stay usable afterwards.
    String text(L"ab");
    EXPECT_THROW(text.Resize(kHuge), OutOfMemoryException);
    EXPECT_THROW(text.Resize(kMax), OutOfMemoryException);
    EXPECT_EQ(text.GetCount(), 3u);
    EXPECT_STREQ(text.CStr(), L"ab");
    text += String(L"c");
    EXPECT_STREQ(text.CStr(), L"abc");
    EXPECT_THROW(String{kMax}, OutOfMemoryException);

    Array<int> values{1, 2, 3};
    EXPECT_THROW(values.Resize(kHuge), OutOfMemoryException);
    ASSERT_EQ(values.Count(), 3u);
    EXPECT_EQ(values[2], 3);
}

TEST(Containers, ListOrderAndEmptyPop)
{
    List<int> list;
    int out = 0;
    // Popping an empty list raises.
    EXPECT_THROW(list.PopFront(out), InvalidOperationException);
    list.PushBack(1);
    list.PushBack(3);
    // Builds 0, 1, 2, 3: 0 goes before the head, and an iterator moved twice from the new head
    // stands on 3, before which 2 is inserted.
    list.InsertBefore(list.begin(), 0);
    auto second = ++list.begin();
    ++second;
    list.InsertBefore(second, 2);
    // An Array built from the List holds the elements in list order.
    Array<int> ordered(list);
    ASSERT_EQ(ordered.Count(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ordered[i], i);

    // Popping the only element must clear both head and tail. The later PushBack and Front check
    // that the tail no longer refers to the removed node.
    List<int> single;
    single.PushBack(9);
    single.PopFront(out);
    EXPECT_EQ(out, 9);
    EXPECT_EQ(single.Count(), 0u);
    EXPECT_TRUE(single.begin() == single.end());
    single.PushBack(4); // head and tail were both cleared
    EXPECT_EQ(single.Front(), 4);
}

namespace {
struct Counted {
    static inline std::atomic<int> destroyed{0};
    // Virtual destructor. destroyed is atomic because in the threaded part any thread may drop the
    // last owner.
    virtual ~Counted() { ++destroyed; }
};
} // namespace

TEST(Containers, SharedPtrDestroysOnceAcrossThreads)
{
    Counted::destroyed = 0;
    {
        SharedPtr<Counted> a(new Counted);
        SharedPtr<Counted> b(a);
        SharedPtr<Counted> c;
        c = b;
        // a, b and c own one object, three owners.
        EXPECT_EQ(a.UseCount(), 3u);
        a.Release();
        b.Release();
        EXPECT_EQ(Counted::destroyed, 0);
        c.Release();
        EXPECT_EQ(Counted::destroyed, 1);
        // A released pointer tests false.
        EXPECT_FALSE(c);
    }
    EXPECT_EQ(Counted::destroyed, 1);

    SharedPtr<Counted> shared(new Counted);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([copy = shared]() mutable {
            for (int i = 0; i < 10000; ++i) {
                SharedPtr<Counted> local(copy);
                local.Release();
            }
        });
    shared.Release();
    for (auto& t : threads)
        t.join();
    // One more destruction only: whichever owner goes last destroys the object, and it is never
    // destroyed twice.
    EXPECT_EQ(Counted::destroyed, 2);
}
