#include "platform/velkar/rope.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
#include <immintrin.h>
#define KOLVEN_ROPE_X86 1
#define KOLVEN_AVX2 __attribute__((target("avx2,popcnt")))
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kolven::velkar {

namespace {

// A leaf is one 2 KB allocation holding its text inline after a one-line head, so a descent
// reaches the text with the loads that reach the leaf; big leaves keep the inner levels small
// enough to stay in cache. Built leaves are filled to kBuildLeaf and inner nodes to
// kBuildKids, leaving room for edits before anything splits.
constexpr std::size_t kLeafBytes = 2048;
constexpr std::size_t kLeafHeader = 64;
constexpr std::size_t kLeafCap = kLeafBytes - kLeafHeader;
constexpr std::size_t kBuildLeaf = 1792;
constexpr std::size_t kMinLeaf = 496;
// A leaf keeps the counts of each block of its text in its head, so a lookup scans one block.
constexpr std::size_t kBlock = 256;
constexpr std::size_t kLeafBlocks = 8;
constexpr std::size_t kMaxBlock = 512;
static_assert(kLeafBlocks * kBlock >= kLeafCap);
constexpr std::size_t kMaxKids = 64;
constexpr std::size_t kBuildKids = 56;
constexpr std::size_t kMinKids = 16;
// Builds of at least this many leaves carve their nodes from one block.
constexpr std::size_t kArenaLeaves = 16;

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

struct Counts {
    std::size_t bytes = 0;
    std::size_t chars = 0;
    std::size_t newlines = 0;

    Counts& operator+=(const Counts& o)
    {
        bytes += o.bytes;
        chars += o.chars;
        newlines += o.newlines;
        return *this;
    }
};

// Where a code point lies in a piece of text: its byte and the line breaks before it.
struct At {
    std::size_t byte;
    std::size_t newlines;
};

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// ---- Portable scans, eight bytes at a time ----

// Continuation bytes (10xxxxxx) among eight bytes, one high bit each.
std::uint64_t continuationMask(std::uint64_t w) { return w & ~(w << 1) & 0x8080808080808080ULL; }

// "\n" bytes among eight bytes, one high bit each (exact: no borrow between bytes).
std::uint64_t newlineMask(std::uint64_t w)
{
    const std::uint64_t x = w ^ 0x0A0A0A0A0A0A0A0AULL;
    return ~(((x & 0x7F7F7F7F7F7F7F7FULL) + 0x7F7F7F7F7F7F7F7FULL) | x | 0x7F7F7F7F7F7F7F7FULL);
}

std::size_t popcount(std::uint64_t w) { return static_cast<std::size_t>(__builtin_popcountll(w)); }

Counts countGeneric(const char* s, std::size_t n)
{
    Counts c{n, n, 0};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s + i, 8);
        c.chars -= popcount(continuationMask(w));
        c.newlines += popcount(newlineMask(w));
    }
    for (; i < n; ++i) {
        c.chars -= isContinuation(s[i]);
        c.newlines += s[i] == '\n';
    }
    return c;
}

At atCharGeneric(const char* s, std::size_t n, std::size_t c)
{
    std::size_t chars = 0;
    std::size_t lines = 0;
    std::size_t i = 0;
    // Whole words whose character starts all lie before c are skipped at once.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s + i, 8);
        const std::size_t starts = 8 - popcount(continuationMask(w));
        if (chars + starts > c)
            break;
        chars += starts;
        lines += popcount(newlineMask(w));
    }
    for (; i < n; ++i) {
        if (!isContinuation(s[i])) {
            if (chars == c)
                return {i, lines};
            ++chars;
        }
        lines += s[i] == '\n';
    }
    return {n, lines};
}

std::size_t charsThroughNewlineGeneric(const char* s, std::size_t n, std::size_t target)
{
    std::size_t chars = 0;
    std::size_t seen = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s + i, 8);
        const std::size_t breaks = popcount(newlineMask(w));
        if (seen + breaks >= target)
            break;
        seen += breaks;
        chars += 8 - popcount(continuationMask(w));
    }
    for (; i < n; ++i) {
        chars += !isContinuation(s[i]);
        if (s[i] == '\n' && ++seen == target)
            return chars;
    }
    return kNone;
}

// Length of the valid UTF-8 sequence that starts with the non-ASCII byte at s[i], or 0.
std::size_t sequenceAt(const unsigned char* s, std::size_t n, std::size_t i)
{
    const unsigned char c = s[i];
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    }
    if (len == 0 || i + len > n || s[i + 1] < lo || s[i + 1] > hi)
        return 0;
    for (std::size_t k = 2; k < len; ++k)
        if ((s[i + k] & 0xC0) != 0x80)
            return 0;
    return len;
}

// Checks the sequences of s (n bytes) that start in [from, until), from at a sequence start;
// *reached receives where the next one starts, or *bad the first bad one.
bool validGeneric(const unsigned char* s, std::size_t n, std::size_t from, std::size_t until, std::size_t* reached, std::size_t* bad)
{
    std::size_t i = from;
    while (i < until) {
        // ASCII runs go eight bytes at a time.
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = sequenceAt(s, n, i);
        if (len == 0) {
            *bad = i;
            return false;
        }
        i += len;
    }
    *reached = i;
    return true;
}

// Copies src into dst until at least `want` bytes are written or the source ends, dropping
// each "\r" that precedes "\n" when crlfToLf. Never writes past dst + want + 64; *used
// receives the source bytes consumed.
std::size_t copyGeneric(char* dst, std::size_t want, const char* src, std::size_t n, bool crlfToLf, std::size_t* used)
{
    if (!crlfToLf) {
        const std::size_t len = std::min(want, n);
        std::memcpy(dst, src, len);
        *used = len;
        return len;
    }
    std::size_t i = 0;
    std::size_t w = 0;
    while (w < want && i < n) {
        const std::size_t run = std::min(want - w, n - i);
        const void* cr = std::memchr(src + i, '\r', run);
        const std::size_t len = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - (src + i)) : run;
        std::memcpy(dst + w, src + i, len);
        w += len;
        i += len;
        if (cr) {
            if (i + 1 < n && src[i + 1] == '\n')
                ++i;
            else
                dst[w++] = src[i++];
        }
    }
    *used = i;
    return w;
}

// ---- Vector scans, 32 bytes at a time ----

#if KOLVEN_ROPE_X86

const bool g_hasVector = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}();
std::atomic<bool> g_vector{g_hasVector};

// Character starts and line breaks among 32 bytes, one bit each.
struct Masks {
    std::uint32_t starts;
    std::uint32_t newlines;
};

KOLVEN_AVX2 inline Masks masksAt(const char* p)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    // Continuation bytes 0x80-0xBF are the signed bytes below -64.
    const auto cont = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_set1_epi8(-64), v)));
    const auto nl = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n'))));
    return {~cont, nl};
}

// Masks of the last n - i (< 32) bytes: an overlapping load where the text is long enough.
KOLVEN_AVX2 inline Masks tailMasks(const char* s, std::size_t n, std::size_t i)
{
    const std::size_t rest = n - i;
    if (n >= 32) {
        Masks m = masksAt(s + n - 32);
        m.starts >>= 32 - rest;
        m.newlines >>= 32 - rest;
        return m;
    }
    Masks m{0, 0};
    for (std::size_t k = 0; k < rest; ++k) {
        m.starts |= static_cast<std::uint32_t>(!isContinuation(s[i + k])) << k;
        m.newlines |= static_cast<std::uint32_t>(s[i + k] == '\n') << k;
    }
    return m;
}

// Position of the set bit of m that has n set bits below it, found by halves without a
// branch on the data.
KOLVEN_AVX2 inline unsigned nthBit(std::uint32_t m, std::size_t n)
{
    auto k = static_cast<unsigned>(n);
    unsigned pos = 0;
    for (const unsigned width : {16u, 8u, 4u, 2u, 1u}) {
        const auto low = static_cast<unsigned>(__builtin_popcount(m & ((1u << width) - 1)));
        const unsigned take = 0u - static_cast<unsigned>(k >= low);
        k -= low & take;
        m >>= width & take;
        pos += width & take;
    }
    return pos;
}

KOLVEN_AVX2 Counts countVector(const char* s, std::size_t n)
{
    std::size_t chars = 0;
    std::size_t lines = 0;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const Masks m = masksAt(s + i);
        chars += static_cast<std::size_t>(__builtin_popcount(m.starts));
        lines += static_cast<std::size_t>(__builtin_popcount(m.newlines));
    }
    if (i < n) {
        const Masks m = tailMasks(s, n, i);
        chars += static_cast<std::size_t>(__builtin_popcount(m.starts));
        lines += static_cast<std::size_t>(__builtin_popcount(m.newlines));
    }
    return {n, chars, lines};
}

KOLVEN_AVX2 inline bool atCharStep(const Masks& m, std::size_t base, std::size_t c, std::size_t& chars, std::size_t& lines, At& out)
{
    const auto k = static_cast<std::size_t>(__builtin_popcount(m.starts));
    if (chars + k > c) {
        const unsigned p = nthBit(m.starts, c - chars);
        out = {base + p, lines + static_cast<std::size_t>(__builtin_popcount(m.newlines & ((1u << p) - 1)))};
        return true;
    }
    chars += k;
    lines += static_cast<std::size_t>(__builtin_popcount(m.newlines));
    return false;
}

KOLVEN_AVX2 At atCharVector(const char* s, std::size_t n, std::size_t c)
{
    std::size_t chars = 0;
    std::size_t lines = 0;
    At out{};
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32)
        if (atCharStep(masksAt(s + i), i, c, chars, lines, out))
            return out;
    if (i < n && atCharStep(tailMasks(s, n, i), i, c, chars, lines, out))
        return out;
    return {n, lines};
}

KOLVEN_AVX2 inline bool throughStep(const Masks& m, std::size_t target, std::size_t& chars, std::size_t& seen)
{
    const auto k = static_cast<std::size_t>(__builtin_popcount(m.newlines));
    if (seen + k >= target) {
        const unsigned p = nthBit(m.newlines, target - seen - 1);
        // Starts up to and including the break (2u << 31 wraps to 0: all bits).
        chars += static_cast<std::size_t>(__builtin_popcount(m.starts & ((2u << p) - 1)));
        return true;
    }
    seen += k;
    chars += static_cast<std::size_t>(__builtin_popcount(m.starts));
    return false;
}

KOLVEN_AVX2 std::size_t charsThroughNewlineVector(const char* s, std::size_t n, std::size_t target)
{
    std::size_t chars = 0;
    std::size_t seen = 0;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32)
        if (throughStep(masksAt(s + i), target, chars, seen))
            return chars;
    if (i < n && throughStep(tailMasks(s, n, i), target, chars, seen))
        return chars;
    return kNone;
}

KOLVEN_AVX2 bool validVector(const unsigned char* s, std::size_t n, std::size_t from, std::size_t until, std::size_t* reached,
                             std::size_t* bad)
{
    std::size_t i = from;
    while (i < until) {
        if (i + 32 <= until) {
            const auto high = static_cast<std::uint32_t>(
                _mm256_movemask_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i))));
            if (high == 0) {
                i += 32;
                continue;
            }
            i += static_cast<std::size_t>(__builtin_ctz(high));
        } else if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = sequenceAt(s, n, i);
        if (len == 0) {
            *bad = i;
            return false;
        }
        i += len;
    }
    *reached = i;
    return true;
}

KOLVEN_AVX2 std::size_t copyVector(char* dst, std::size_t want, const char* src, std::size_t n, bool crlfToLf, std::size_t* used)
{
    if (!crlfToLf)
        return copyGeneric(dst, want, src, n, false, used);
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    std::size_t i = 0;
    std::size_t w = 0;
    // Blocks whose overlapping loads stay inside the source; each dropped "\r" closes a piece
    // stored whole at the write position, the next piece overwriting its excess.
    while (w < want && i + 64 <= n) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 1));
        auto drop = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, cr)))
            & static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(next, lf)));
        if (drop == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + w), v);
            w += 32;
            i += 32;
            continue;
        }
        std::size_t from = 0;
        while (drop != 0) {
            const auto p = static_cast<std::size_t>(__builtin_ctz(drop));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + w),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + from)));
            w += p - from;
            from = p + 1;
            drop &= drop - 1;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + w), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + from)));
        w += 32 - from;
        i += 32;
    }
    if (w < want && i < n) {
        std::size_t rest = 0;
        w += copyGeneric(dst + w, want - w, src + i, n - i, true, &rest);
        i += rest;
    }
    *used = i;
    return w;
}

bool vectorOn() { return g_vector.load(std::memory_order_relaxed); }

#endif

Counts countText(const char* s, std::size_t n)
{
#if KOLVEN_ROPE_X86
    if (n >= 32 && vectorOn())
        return countVector(s, n);
#endif
    return countGeneric(s, n);
}

Counts countText(std::string_view s) { return countText(s.data(), s.size()); }

At atChar(const char* s, std::size_t n, std::size_t c)
{
#if KOLVEN_ROPE_X86
    if (vectorOn())
        return atCharVector(s, n, c);
#endif
    return atCharGeneric(s, n, c);
}

// Code points of s up to and including its target-th line break (target >= 1); kNone when
// s has fewer breaks.
std::size_t charsThroughNewline(const char* s, std::size_t n, std::size_t target)
{
#if KOLVEN_ROPE_X86
    if (vectorOn())
        return charsThroughNewlineVector(s, n, target);
#endif
    return charsThroughNewlineGeneric(s, n, target);
}

bool validRange(const unsigned char* s, std::size_t n, std::size_t from, std::size_t until, std::size_t* reached, std::size_t* bad)
{
#if KOLVEN_ROPE_X86
    if (vectorOn())
        return validVector(s, n, from, until, reached, bad);
#endif
    return validGeneric(s, n, from, until, reached, bad);
}

std::size_t copyText(char* dst, std::size_t want, const char* src, std::size_t n, bool crlfToLf, std::size_t* used)
{
#if KOLVEN_ROPE_X86
    if (vectorOn())
        return copyVector(dst, want, src, n, crlfToLf, used);
#endif
    return copyGeneric(dst, want, src, n, crlfToLf, used);
}

// Cut position near want that does not split a character.
std::size_t charBoundaryBefore(std::string_view s, std::size_t want)
{
    std::size_t at = std::min(want, s.size());
    while (at > 0 && at < s.size() && isContinuation(s[at]))
        --at;
    return at;
}

} // namespace

// ---- Nodes ----

namespace {
struct Arena;
}

struct Rope::Node {
    explicit Node(bool isLeaf) : leaf(isLeaf) { }
    std::atomic<std::uint32_t> refs{1};
    std::uint16_t count = 0; // a leaf's bytes, an inner node's kids
    bool leaf;
    std::uint8_t height = 0; // 0 for a leaf, 1 for a parent of leaves, ...
    Arena* arena = nullptr;  // the block the node was carved from, if any
};

namespace {

using Node = Rope::Node;

struct Leaf final : Node {
    // An empty text in empty blocks; the text itself is left unwritten.
    Leaf() : Node(true), blockEnd{}, blockChars{}, blockLines{} { }
    // The text in kLeafBlocks blocks, each with its end and counts: a lookup scans one block
    // and an insert adds to one block's counts. Blocks start 256 bytes long and grow with
    // inserts; one grown past kMaxBlock has the leaf cut into fresh blocks again.
    std::uint16_t blockEnd[kLeafBlocks];
    std::uint16_t blockChars[kLeafBlocks];
    std::uint16_t blockLines[kLeafBlocks];
    char text[kLeafCap];

    [[nodiscard]] std::string_view view() const { return {text, count}; }
    [[nodiscard]] std::size_t blockStart(std::size_t b) const { return b == 0 ? 0 : blockEnd[b - 1]; }

    // Cuts the text into fresh blocks and counts them; returns the leaf's counts.
    Counts recount()
    {
        Counts total{count, 0, 0};
        for (std::size_t b = 0; b < kLeafBlocks; ++b) {
            const std::size_t from = std::min<std::size_t>(b * kBlock, count);
            const std::size_t to = b + 1 == kLeafBlocks ? count : std::min<std::size_t>(from + kBlock, count);
            const Counts c = countText(text + from, to - from);
            blockEnd[b] = static_cast<std::uint16_t>(to);
            blockChars[b] = static_cast<std::uint16_t>(c.chars);
            blockLines[b] = static_cast<std::uint16_t>(c.newlines);
            total.chars += c.chars;
            total.newlines += c.newlines;
        }
        return total;
    }
    // The block holding code point c (the last block when c is at or past the end), with the
    // code points and line breaks before it.
    [[nodiscard]] std::size_t blockOfChar(std::size_t& c, std::size_t& lines) const
    {
        std::size_t b = 0;
        while (b + 1 < kLeafBlocks && c >= blockChars[b]) {
            c -= blockChars[b];
            lines += blockLines[b];
            ++b;
        }
        return b;
    }
    // Code point c of the text (the end when c is past it).
    [[nodiscard]] At at(std::size_t c) const
    {
        std::size_t lines = 0;
        const std::size_t b = blockOfChar(c, lines);
        const std::size_t from = blockStart(b);
        const At in = atChar(text + from, blockEnd[b] - from, c);
        return {from + in.byte, lines + in.newlines};
    }
    // Code points up to and including the target-th line break (target >= 1), or kNone.
    [[nodiscard]] std::size_t throughNewline(std::size_t target) const
    {
        std::size_t b = 0;
        std::size_t chars = 0;
        while (b + 1 < kLeafBlocks && target > blockLines[b]) {
            target -= blockLines[b];
            chars += blockChars[b];
            ++b;
        }
        const std::size_t from = blockStart(b);
        const std::size_t in = charsThroughNewline(text + from, blockEnd[b] - from, target);
        return in == kNone ? kNone : chars + in;
    }
    // Inserts text (with counts add) before code point c; the caller has checked the room.
    void insertAt(std::size_t c, std::string_view t, const Counts& add)
    {
        std::size_t lines = 0;
        const std::size_t b = blockOfChar(c, lines);
        const std::size_t from = blockStart(b);
        const std::size_t at = from + atChar(text + from, blockEnd[b] - from, c).byte;
        std::memmove(text + at + t.size(), text + at, count - at);
        std::memcpy(text + at, t.data(), t.size());
        count = static_cast<std::uint16_t>(count + t.size());
        for (std::size_t k = b; k < kLeafBlocks; ++k)
            blockEnd[k] = static_cast<std::uint16_t>(blockEnd[k] + t.size());
        blockChars[b] = static_cast<std::uint16_t>(blockChars[b] + add.chars);
        blockLines[b] = static_cast<std::uint16_t>(blockLines[b] + add.newlines);
        if (blockEnd[b] - from > kMaxBlock)
            recount();
    }
};
static_assert(sizeof(Node) + 3 * sizeof(std::uint16_t) * kLeafBlocks == kLeafHeader && sizeof(Leaf) == kLeafBytes);

// The kids' counts sit in arrays of their own: a descent scans only the array it compares.
// A parent of leaves counts in 16 bits (a leaf holds under 2 KB), so the level every lookup
// crosses last before its leaf takes half the cache it would.
template <class C>
struct InnerOf final : Node {
    InnerOf() : Node(false) { }
    C chars[kMaxKids];
    C newlines[kMaxKids];
    Node* kids[kMaxKids];
    C bytes[kMaxKids];

    [[nodiscard]] Counts countsAt(std::size_t i) const { return {bytes[i], chars[i], newlines[i]}; }
    void set(std::size_t i, Node* kid, const Counts& c)
    {
        kids[i] = kid;
        bytes[i] = static_cast<C>(c.bytes);
        chars[i] = static_cast<C>(c.chars);
        newlines[i] = static_cast<C>(c.newlines);
    }
    [[nodiscard]] Counts total() const
    {
        Counts t;
        for (std::size_t i = 0; i < count; ++i)
            t += countsAt(i);
        return t;
    }
};
using Inner = InnerOf<std::uint64_t>;
using Bottom = InnerOf<std::uint16_t>;
static_assert(kLeafCap <= UINT16_MAX);

// One block holding the nodes of a large build, leaves first; freed when its last node goes.
struct Arena {
    std::atomic<std::size_t> live{0};
    char* memory = nullptr;
    std::size_t room = 0;
    std::size_t used = 0;

    // Room for `leaves` leaves and the inner nodes above them.
    static Arena* make(std::size_t leaves)
    {
        const std::size_t bytes = leaves * sizeof(Leaf) + (leaves / (kBuildKids - 1) + 8) * sizeof(Inner);
        void* memory = nullptr;
#if defined(__linux__)
        // Huge pages: the build writes the whole block once, so fewer page faults pay for it.
        constexpr std::size_t kHuge = std::size_t{2} << 20;
        if (bytes >= 2 * kHuge) {
            const std::size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
            memory = std::aligned_alloc(kHuge, rounded);
            if (memory)
                madvise(memory, rounded, MADV_HUGEPAGE);
        }
#endif
        if (!memory)
            memory = std::malloc(bytes);
        if (!memory)
            throw std::bad_alloc();
        auto* a = new Arena;
        a->memory = static_cast<char*>(memory);
        a->room = bytes;
        return a;
    }
    // Frees a block no node was taken from.
    void discard()
    {
        std::free(memory);
        delete this;
    }
    template <class T>
    T* take()
    {
        static_assert(sizeof(T) % 8 == 0);
        if (used + sizeof(T) > room)
            return new T;
        T* n = new (memory + used) T;
        used += sizeof(T);
        n->arena = this;
        live.fetch_add(1, std::memory_order_relaxed);
        return n;
    }
    void release()
    {
        if (live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::free(memory);
            delete this;
        }
    }
};

Leaf* asLeaf(Node* n) { return static_cast<Leaf*>(n); }
const Leaf* asLeaf(const Node* n) { return static_cast<const Leaf*>(n); }
// Calls f with the inner node n as what it is: a parent of leaves or a node further up.
template <class N, class F>
decltype(auto) withInner(N* n, F&& f)
{
    constexpr bool kConst = std::is_const_v<N>;
    if (n->height == 1)
        return f(*static_cast<std::conditional_t<kConst, const Bottom*, Bottom*>>(n));
    return f(*static_cast<std::conditional_t<kConst, const Inner*, Inner*>>(n));
}

Node* firstKid(const Node* n)
{
    return withInner(n, [](const auto& in) { return in.kids[0]; });
}

void retain(Node* n) { n->refs.fetch_add(1, std::memory_order_relaxed); }

void release(Node* n)
{
    if (n->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (n->leaf) {
        Leaf* l = asLeaf(n);
        if (Arena* a = l->arena) {
            l->~Leaf();
            a->release();
        } else {
            delete l;
        }
        return;
    }
    withInner(n, [](auto& in) {
        using T = std::remove_reference_t<decltype(in)>;
        for (std::size_t i = 0; i < in.count; ++i)
            release(in.kids[i]);
        if (Arena* a = in.arena) {
            in.~T();
            a->release();
        } else {
            delete &in;
        }
    });
}

// A node and its counts, as levels are built and rebuilt.
struct Kid {
    Node* node;
    Counts counts;
};

void releaseAll(const std::vector<Kid>& kids)
{
    for (const Kid& k : kids)
        release(k.node);
}

// Copy-on-write: a node shared with a snapshot is copied before it is edited.
Node* mut(Node*& slot)
{
    if (slot->refs.load(std::memory_order_acquire) == 1)
        return slot;
    Node* copy;
    if (slot->leaf) {
        const Leaf* from = asLeaf(slot);
        Leaf* l = new Leaf;
        l->count = from->count;
        std::memcpy(l->blockEnd, from->blockEnd, sizeof l->blockEnd);
        std::memcpy(l->blockChars, from->blockChars, sizeof l->blockChars);
        std::memcpy(l->blockLines, from->blockLines, sizeof l->blockLines);
        std::memcpy(l->text, from->text, from->count);
        copy = l;
    } else {
        copy = withInner(static_cast<const Node*>(slot), [](const auto& from) -> Node* {
            auto* in = new std::remove_cvref_t<decltype(from)>;
            in->count = from.count;
            in->height = from.height;
            for (std::size_t i = 0; i < from.count; ++i) {
                in->set(i, from.kids[i], from.countsAt(i));
                retain(from.kids[i]);
            }
            return in;
        });
    }
    release(slot);
    slot = copy;
    return copy;
}

Kid makeLeaf(std::string_view text)
{
    Leaf* l = new Leaf;
    std::memcpy(l->text, text.data(), text.size());
    l->count = static_cast<std::uint16_t>(text.size());
    return {l, l->recount()};
}

// Splits text into leaves of at most `piece` bytes, never inside a character.
void appendLeaves(std::string_view text, std::size_t piece, std::vector<Kid>& out)
{
    std::size_t pos = 0;
    do {
        std::size_t end = pos + piece >= text.size() ? text.size() : charBoundaryBefore(text, pos + piece);
        if (end <= pos)
            end = std::min(text.size(), pos + piece); // cannot happen with valid UTF-8
        out.push_back(makeLeaf(text.substr(pos, end - pos)));
        pos = end;
    } while (pos < text.size());
}

// Leaves of text, as even as kBuildLeaf allows.
std::vector<Kid> evenLeaves(std::string_view text)
{
    const std::size_t pieces = (text.size() + kBuildLeaf - 1) / kBuildLeaf;
    std::vector<Kid> out;
    out.reserve(pieces + 1);
    appendLeaves(text, (text.size() + pieces - 1) / pieces, out);
    return out;
}

template <class T>
Kid fillInner(T* in, const Kid* kids, std::size_t n)
{
    in->count = static_cast<std::uint16_t>(n);
    in->height = static_cast<std::uint8_t>(kids[0].node->height + 1);
    Counts total;
    for (std::size_t i = 0; i < n; ++i) {
        in->set(i, kids[i].node, kids[i].counts);
        total += kids[i].counts;
    }
    return {in, total};
}

Kid makeInner(const Kid* kids, std::size_t n, Arena* arena = nullptr)
{
    if (kids[0].node->leaf)
        return fillInner(arena ? arena->take<Bottom>() : new Bottom, kids, n);
    return fillInner(arena ? arena->take<Inner>() : new Inner, kids, n);
}

// Groups same-height nodes into parents of at most kBuildKids, spreading them evenly.
std::vector<Kid> groupUp(const std::vector<Kid>& nodes, Arena* arena = nullptr)
{
    std::vector<Kid> out;
    const std::size_t groups = (nodes.size() + kBuildKids - 1) / kBuildKids;
    out.reserve(groups);
    std::size_t pos = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        const std::size_t take = (nodes.size() - pos) / (groups - g);
        out.push_back(makeInner(nodes.data() + pos, take, arena));
        pos += take;
    }
    return out;
}

Kid buildTree(std::vector<Kid> level, Arena* arena = nullptr)
{
    while (level.size() > 1)
        level = groupUp(level, arena);
    return level.front();
}

// Leaves of src, filled to kBuildLeaf and cut between characters; *arenaOut receives the
// block they came from, with room for their parents. With badOffset, src is checked as UTF-8
// a little ahead of the copy, while it is still in cache; on a bad sequence no leaves are
// returned and *badOffset tells where it starts. Without, src must be valid UTF-8.
std::vector<Kid> buildLeaves(std::string_view src, bool crlfToLf, Arena** arenaOut, std::size_t* badOffset)
{
    std::vector<Kid> leaves;
    const std::size_t n = src.size();
    *arenaOut = nullptr;
    if (n == 0)
        return leaves;
    constexpr std::size_t kCheckAhead = 16 * 1024;
    std::size_t checked = badOffset ? 0 : n;
    const auto* bytes = reinterpret_cast<const unsigned char*>(src.data());
    // A leaf takes at least kBuildLeaf - 3 bytes of the source, the last excepted.
    const std::size_t most = n / (kBuildLeaf - 3) + 1;
    leaves.reserve(most);
    Arena* arena = most >= kArenaLeaves ? Arena::make(most) : nullptr;
    try {
        std::size_t pos = 0;
        char carry[4];
        std::size_t carried = 0;
        while (pos < n) {
            while (checked < n && checked < pos + 2 * kBuildLeaf) {
                if (!validRange(bytes, n, checked, std::min(n, checked + kCheckAhead), &checked, badOffset)) {
                    if (leaves.empty() && arena)
                        arena->discard();
                    releaseAll(leaves);
                    return {};
                }
            }
            Leaf* leaf = arena ? arena->take<Leaf>() : new Leaf;
            leaves.push_back({leaf, {}});
            std::memcpy(leaf->text, carry, carried);
            std::size_t used = 0;
            std::size_t w = carried + copyText(leaf->text + carried, kBuildLeaf - carried, src.data() + pos, n - pos, crlfToLf, &used);
            pos += used;
            carried = 0;
            // A character cut at the end moves to the next leaf.
            if (pos < n && isContinuation(src[pos])) {
                std::size_t start = w;
                while (start > 0 && isContinuation(leaf->text[start - 1]))
                    --start;
                if (start > 0) {
                    --start;
                    carried = w - start;
                    std::memcpy(carry, leaf->text + start, carried);
                    w = start;
                }
            }
            leaf->count = static_cast<std::uint16_t>(w);
            leaves.back().counts = leaf->recount();
        }
    } catch (...) {
        // The last leaf frees the block; a block no leaf came from is freed here.
        if (leaves.empty() && arena)
            arena->discard();
        releaseAll(leaves);
        throw;
    }
    *arenaOut = arena;
    return leaves;
}

// Asks for a whole leaf at once, for an edit: the head, the block it lands in and the text
// it moves arrive together instead of one miss after another.
void prefetchLeaf(const Node* n)
{
    const char* p = reinterpret_cast<const char*>(n);
    for (std::size_t k = 0; k < kLeafBytes; k += 64)
        __builtin_prefetch(p + k);
}

// The same for a parent of leaves: its counts and kid pointers, so the pointer a descent
// picks is there when the counts have been scanned.
void prefetchBottom(const Node* n)
{
    const char* p = reinterpret_cast<const char*>(n);
    // Counts and kid pointers lead the node; the byte counts after them are for edits only.
    constexpr std::size_t kLookedAt = sizeof(Node) + kMaxKids * (2 * sizeof(std::uint16_t) + sizeof(Node*));
    for (std::size_t k = 0; k < kLookedAt; k += 64)
        __builtin_prefetch(p + k);
}

void prefetchKid(const Node* parent, const Node* kid)
{
    if (parent->height == 1)
        prefetchLeaf(kid);
    else if (parent->height == 2)
        prefetchBottom(kid);
}

// For a lookup: the leaf's head with its block counts, and the block that likely holds the
// part `part` of `whole` of the leaf's text; fewer lines than the whole leaf to keep the
// tree's upper levels in cache.
void prefetchNear(const Node* parent, const Node* kid, std::size_t part, std::size_t whole)
{
    if (parent->height != 1) {
        prefetchKid(parent, kid);
        return;
    }
    const char* p = reinterpret_cast<const char*>(kid);
    __builtin_prefetch(p);
    const std::size_t guess = whole == 0 ? 0 : std::min(part, whole) * kBuildLeaf / whole;
    const std::size_t from = kLeafHeader + guess / kBlock * kBlock;
    for (std::size_t k = from; k < std::min(kLeafBytes, kLeafHeader + guess + 128); k += 64)
        __builtin_prefetch(p + k);
}

// Before a lookup scans one of the two lowest inner levels: asks for the kid that holds part
// `part` of the node's `whole` if its text were spread evenly, so the fetch overlaps the scan
// instead of following it; the kid the scan picks is asked for again after it, which costs
// nothing when the guess was right. Below two levels `whole` is a few MB, so no overflow.
template <class T>
void prefetchGuess(const T& in, std::size_t part, std::size_t whole)
{
    if (in.height > 2 || whole == 0 || in.count == 0)
        return;
    const std::size_t q = std::min(part, whole) * in.count * kBuildLeaf / whole;
    const std::size_t g = std::min<std::size_t>(q / kBuildLeaf, in.count - 1u);
    if (in.height == 2) {
        prefetchBottom(in.kids[g]);
        return;
    }
    const char* p = reinterpret_cast<const char*>(in.kids[g]);
    __builtin_prefetch(p);
    const std::size_t guess = q % kBuildLeaf;
    const std::size_t from = kLeafHeader + guess / kBlock * kBlock;
    for (std::size_t k = from; k < std::min(kLeafBytes, kLeafHeader + guess + 128); k += 64)
        __builtin_prefetch(p + k);
}

// Inserts at code point c of the node in slot. Returns nothing when the node took the text
// in place, else the nodes that replace it.
std::vector<Kid> insertInto(Node*& slot, std::size_t c, std::string_view text, const Counts& add)
{
    Node* node = mut(slot);
    if (node->leaf) {
        Leaf* l = asLeaf(node);
        if (l->count + text.size() <= kLeafCap) {
            l->insertAt(c, text, add);
            return {};
        }
        const std::size_t at = l->at(c).byte;
        std::string joined;
        joined.reserve(l->count + text.size());
        joined.append(l->text, at).append(text).append(l->text + at, l->count - at);
        auto leaves = evenLeaves(joined);
        release(slot);
        slot = nullptr;
        return leaves;
    }
    return withInner(node, [&](auto& in) -> std::vector<Kid> {
        std::size_t i = 0;
        for (; i + 1 < in.count; ++i) {
            if (c <= in.chars[i])
                break;
            c -= in.chars[i];
        }
        prefetchKid(&in, in.kids[i]);
        auto parts = insertInto(in.kids[i], c, text, add);
        if (parts.empty()) {
            in.set(i, in.kids[i], in.countsAt(i) += add);
            return {};
        }
        const std::size_t grown = in.count - 1 + parts.size();
        if (grown <= kMaxKids) {
            const std::size_t tail = in.count - i - 1;
            const std::size_t shift = parts.size() - 1;
            std::memmove(in.chars + i + 1 + shift, in.chars + i + 1, tail * sizeof in.chars[0]);
            std::memmove(in.newlines + i + 1 + shift, in.newlines + i + 1, tail * sizeof in.newlines[0]);
            std::memmove(in.bytes + i + 1 + shift, in.bytes + i + 1, tail * sizeof in.bytes[0]);
            std::memmove(in.kids + i + 1 + shift, in.kids + i + 1, tail * sizeof in.kids[0]);
            for (std::size_t k = 0; k < parts.size(); ++k)
                in.set(i + k, parts[k].node, parts[k].counts);
            in.count = static_cast<std::uint16_t>(grown);
            return {};
        }
        std::vector<Kid> all;
        all.reserve(grown);
        for (std::size_t k = 0; k < in.count; ++k) {
            if (k == i)
                all.insert(all.end(), parts.begin(), parts.end());
            else
                all.push_back({in.kids[k], in.countsAt(k)});
        }
        // The kids now belong to the new parents.
        in.count = 0;
        release(slot);
        slot = nullptr;
        return groupUp(all);
    });
}

[[nodiscard]] bool underfull(const Node* n) { return n->leaf ? n->count < kMinLeaf : n->count < kMinKids; }

// Joins two neighbours of one height; gives one node, or two when the join is too big.
std::vector<Kid> joinNodes(const Kid& a, const Kid& b)
{
    if (a.node->leaf) {
        std::string text;
        text.reserve(a.counts.bytes + b.counts.bytes);
        text.append(asLeaf(a.node)->view()).append(asLeaf(b.node)->view());
        std::vector<Kid> out;
        if (text.size() <= kLeafCap) {
            out.push_back(makeLeaf(text));
        } else {
            const std::size_t cut = charBoundaryBefore(text, text.size() / 2);
            out.push_back(makeLeaf(std::string_view(text).substr(0, cut)));
            out.push_back(makeLeaf(std::string_view(text).substr(cut)));
        }
        return out;
    }
    std::vector<Kid> kids;
    for (const Kid& k : {a, b}) {
        withInner(static_cast<const Node*>(k.node), [&](const auto& in) {
            for (std::size_t i = 0; i < in.count; ++i) {
                retain(in.kids[i]);
                kids.push_back({in.kids[i], in.countsAt(i)});
            }
        });
    }
    if (kids.size() <= kMaxKids)
        return {makeInner(kids.data(), kids.size())};
    const std::size_t half = kids.size() / 2;
    return {makeInner(kids.data(), half), makeInner(kids.data() + half, kids.size() - half)};
}

template <class T>
void eraseKids(T& n, std::size_t at, std::size_t k)
{
    const std::size_t tail = n.count - at - k;
    std::memmove(n.chars + at, n.chars + at + k, tail * sizeof n.chars[0]);
    std::memmove(n.newlines + at, n.newlines + at + k, tail * sizeof n.newlines[0]);
    std::memmove(n.bytes + at, n.bytes + at + k, tail * sizeof n.bytes[0]);
    std::memmove(n.kids + at, n.kids + at + k, tail * sizeof n.kids[0]);
    n.count = static_cast<std::uint16_t>(n.count - k);
}

template <class T>
void rebalanceKids(T& n)
{
    for (std::size_t i = 0; i < n.count && n.count > 1;) {
        if (!underfull(n.kids[i])) {
            ++i;
            continue;
        }
        const std::size_t left = i + 1 < n.count ? i : i - 1;
        const auto joined = joinNodes({n.kids[left], n.countsAt(left)}, {n.kids[left + 1], n.countsAt(left + 1)});
        release(n.kids[left]);
        release(n.kids[left + 1]);
        // Two entries become one or two; a lone one closes the gap.
        n.set(left, joined[0].node, joined[0].counts);
        if (joined.size() == 2)
            n.set(left + 1, joined[1].node, joined[1].counts);
        else
            eraseKids(n, left + 1, 1);
        // A split join leaves both halves at least half full; move on past them.
        i = joined.size() == 1 ? left : left + 2;
    }
}

// Removes [s, e) from the node in slot; returns the counts removed.
Counts removeFrom(Node*& slot, std::size_t s, std::size_t e)
{
    Node* node = mut(slot);
    if (node->leaf) {
        Leaf* l = asLeaf(node);
        const At from = l->at(s);
        const At to = l->at(e);
        std::memmove(l->text + from.byte, l->text + to.byte, l->count - to.byte);
        l->count = static_cast<std::uint16_t>(l->count - (to.byte - from.byte));
        l->recount();
        return {to.byte - from.byte, e - s, to.newlines - from.newlines};
    }
    return withInner(node, [&](auto& in) {
        Counts gone;
        std::size_t acc = 0;
        std::size_t w = 0;
        const std::size_t count = in.count;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t ks = acc;
            const std::size_t ke = acc + in.chars[i];
            acc = ke;
            Counts kept = in.countsAt(i);
            if (ke > s && ks < e) {
                if (s <= ks && ke <= e) {
                    gone += kept;
                    release(in.kids[i]);
                    continue;
                }
                const Counts r = removeFrom(in.kids[i], std::max(s, ks) - ks, std::min(e, ke) - ks);
                kept.bytes -= r.bytes;
                kept.chars -= r.chars;
                kept.newlines -= r.newlines;
                gone += r;
            }
            in.set(w++, in.kids[i], kept);
        }
        in.count = static_cast<std::uint16_t>(w);
        rebalanceKids(in);
        return gone;
    });
}

// Pieces of [s, e) of node n, which holds `chars` code points.
void chunksOf(const Node* n, std::size_t chars, std::size_t s, std::size_t e, const std::function<void(std::string_view)>& fn)
{
    if (n->leaf) {
        const Leaf* l = asLeaf(n);
        const std::string_view t = l->view();
        if (s == 0 && e >= chars) {
            if (!t.empty())
                fn(t);
            return;
        }
        const std::size_t bs = l->at(s).byte;
        const std::size_t be = l->at(e).byte;
        if (be > bs)
            fn(t.substr(bs, be - bs));
        return;
    }
    withInner(n, [&](const auto& in) {
        std::size_t acc = 0;
        for (std::size_t i = 0; i < in.count; ++i) {
            const std::size_t ks = acc;
            const std::size_t ke = acc + in.chars[i];
            acc = ke;
            if (ke <= s)
                continue;
            if (ks >= e)
                break;
            chunksOf(in.kids[i], in.chars[i], std::max(s, ks) - ks, std::min(e, ke) - ks, fn);
        }
    });
}

Node* emptyLeaf() { return new Leaf; }


} // namespace

Rope::Rope() : m_root(emptyLeaf()) { }

Rope::Rope(Node* root, std::size_t bytes, std::size_t chars, std::size_t newlines)
    : m_root(root), m_bytes(bytes), m_chars(chars), m_newlines(newlines)
{
}

Rope::Rope(std::string_view utf8) : Rope()
{
    Arena* arena = nullptr;
    auto leaves = buildLeaves(utf8, false, &arena, nullptr);
    if (leaves.empty())
        return;
    const Kid root = buildTree(std::move(leaves), arena);
    release(m_root);
    m_root = root.node;
    m_bytes = root.counts.bytes;
    m_chars = root.counts.chars;
    m_newlines = root.counts.newlines;
}

Rope::Rope(const Rope& other)
    : m_root(other.m_root), m_bytes(other.m_bytes), m_chars(other.m_chars), m_newlines(other.m_newlines)
{
    retain(m_root);
}

Rope::Rope(Rope&& other) noexcept
    : m_root(std::exchange(other.m_root, nullptr)), m_bytes(other.m_bytes), m_chars(other.m_chars), m_newlines(other.m_newlines)
{
}

Rope& Rope::operator=(const Rope& other)
{
    if (this != &other) {
        retain(other.m_root);
        if (m_root)
            release(m_root);
        m_root = other.m_root;
        m_bytes = other.m_bytes;
        m_chars = other.m_chars;
        m_newlines = other.m_newlines;
    }
    return *this;
}

Rope& Rope::operator=(Rope&& other) noexcept
{
    if (this != &other) {
        if (m_root)
            release(m_root);
        m_root = std::exchange(other.m_root, nullptr);
        m_bytes = other.m_bytes;
        m_chars = other.m_chars;
        m_newlines = other.m_newlines;
    }
    return *this;
}

Rope::~Rope()
{
    if (m_root)
        release(m_root);
}

std::optional<Rope> Rope::fromUtf8(std::string_view bytes, bool crlfToLf, std::size_t* badOffset)
{
    Arena* arena = nullptr;
    std::size_t bad = 0;
    auto leaves = buildLeaves(bytes, crlfToLf, &arena, &bad);
    if (leaves.empty() && !bytes.empty()) {
        if (badOffset)
            *badOffset = bad;
        return std::nullopt;
    }
    if (leaves.empty())
        return Rope();
    const Kid root = buildTree(std::move(leaves), arena);
    return Rope(root.node, root.counts.bytes, root.counts.chars, root.counts.newlines);
}

std::size_t Rope::lenBytes() const { return m_bytes; }
std::size_t Rope::lenChars() const { return m_chars; }
std::size_t Rope::lenLines() const { return m_newlines + 1; }

std::size_t Rope::charToLine(std::size_t offset) const
{
    std::size_t c = std::min(offset, m_chars);
    std::size_t lines = 0;
    std::size_t whole = m_chars;
    const Node* n = m_root;
    while (!n->leaf) {
        n = withInner(n, [&](const auto& in) {
            prefetchGuess(in, c, whole);
            const std::size_t last = in.count - 1u;
            std::size_t i = 0;
            while (i < last && c >= in.chars[i]) {
                c -= in.chars[i];
                lines += in.newlines[i];
                ++i;
            }
            whole = in.chars[i];
            prefetchNear(&in, in.kids[i], c, in.chars[i]);
            return static_cast<const Node*>(in.kids[i]);
        });
    }
    return lines + asLeaf(n)->at(c).newlines;
}

std::size_t Rope::lineToChar(std::size_t line) const
{
    std::size_t target = std::min(line, m_newlines); // position just after the target-th line break
    if (target == 0)
        return 0;
    std::size_t chars = 0;
    std::size_t whole = m_newlines;
    const Node* n = m_root;
    while (!n->leaf) {
        n = withInner(n, [&](const auto& in) {
            prefetchGuess(in, target, whole);
            const std::size_t last = in.count - 1u;
            std::size_t i = 0;
            while (i < last && target > in.newlines[i]) {
                target -= in.newlines[i];
                chars += in.chars[i];
                ++i;
            }
            whole = in.newlines[i];
            prefetchNear(&in, in.kids[i], target, in.newlines[i]);
            return static_cast<const Node*>(in.kids[i]);
        });
    }
    const Leaf* l = asLeaf(n);
    const std::size_t through = l->throughNewline(target);
    if (through != kNone)
        return chars + through;
    return chars + countText(l->text, l->count).chars; // counts disagree: cannot happen
}

std::string Rope::line(std::size_t line) const
{
    const std::size_t start = lineToChar(line);
    const std::size_t end = line + 1 < lenLines() ? lineToChar(line + 1) - 1 : lenChars();
    return slice(start, end);
}

std::string Rope::slice(std::size_t start, std::size_t end) const
{
    std::string out;
    forEachChunk(start, end, [&out](std::string_view piece) { out.append(piece); });
    return out;
}

std::vector<std::string> Rope::lines(std::size_t startLine, std::size_t endLine) const
{
    std::vector<std::string> out;
    endLine = std::min(endLine, lenLines());
    if (startLine >= endLine)
        return out;
    const std::size_t start = lineToChar(startLine);
    const std::size_t end = endLine < lenLines() ? lineToChar(endLine) - 1 : lenChars();
    const std::string block = slice(start, end);
    std::size_t pos = 0;
    for (;;) {
        const std::size_t nl = block.find('\n', pos);
        if (nl == std::string::npos) {
            out.push_back(block.substr(pos));
            break;
        }
        out.push_back(block.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return out;
}

std::string Rope::text() const
{
    std::string out;
    out.reserve(m_bytes);
    forEachChunk(0, m_chars, [&out](std::string_view piece) { out.append(piece); });
    return out;
}

void Rope::forEachChunk(std::size_t start, std::size_t end, const std::function<void(std::string_view)>& fn) const
{
    end = std::min(end, m_chars);
    if (start >= end)
        return;
    chunksOf(m_root, m_chars, start, end, fn);
}

bool Rope::sameText(const Rope& other, std::size_t spliceStart, std::size_t spliceLength, std::string_view spliceText) const
{
    spliceStart = std::min(spliceStart, lenChars());
    spliceLength = std::min(spliceLength, lenChars() - spliceStart);
    if (spliceLength == 0 && spliceText.empty() && m_root == other.m_root)
        return true;
    std::vector<std::string_view> mine;
    const auto collect = [&mine](std::string_view piece) { mine.push_back(piece); };
    forEachChunk(0, spliceStart, collect);
    if (!spliceText.empty())
        mine.push_back(spliceText);
    forEachChunk(spliceStart + spliceLength, lenChars(), collect);
    std::size_t total = 0;
    for (auto piece : mine)
        total += piece.size();
    if (total != other.lenBytes())
        return false;

    std::size_t index = 0;
    std::size_t at = 0;
    bool equal = true;
    other.forEachChunk(0, other.lenChars(), [&](std::string_view theirs) {
        while (equal && !theirs.empty()) {
            const std::string_view cur = mine[index].substr(at);
            const std::size_t n = std::min(cur.size(), theirs.size());
            if (std::memcmp(cur.data(), theirs.data(), n) != 0) {
                equal = false;
                return;
            }
            theirs.remove_prefix(n);
            at += n;
            if (at == mine[index].size()) {
                ++index;
                at = 0;
            }
        }
    });
    return equal;
}

void Rope::insert(std::size_t offset, std::string_view utf8)
{
    if (utf8.empty())
        return;
    offset = std::min(offset, lenChars());
    const Counts add = countText(utf8);
    auto parts = insertInto(m_root, offset, utf8, add);
    m_bytes += add.bytes;
    m_chars += add.chars;
    m_newlines += add.newlines;
    if (parts.empty())
        return;
    m_root = buildTree(std::move(parts)).node;
}

void Rope::remove(std::size_t start, std::size_t end)
{
    end = std::min(end, lenChars());
    if (start >= end)
        return;
    const Counts gone = removeFrom(m_root, start, end);
    m_bytes -= gone.bytes;
    m_chars -= gone.chars;
    m_newlines -= gone.newlines;
    while (!m_root->leaf && m_root->count == 1) {
        Node* kid = firstKid(m_root);
        retain(kid);
        release(m_root);
        m_root = kid;
    }
    if (!m_root->leaf && m_root->count == 0) {
        release(m_root);
        m_root = emptyLeaf();
    }
}

int Rope::depth() const
{
    int d = 1;
    for (const Node* n = m_root; !n->leaf; n = firstKid(n))
        ++d;
    return d;
}

bool Rope::useVectorScans(bool on)
{
#if KOLVEN_ROPE_X86
    g_vector.store(on && g_hasVector, std::memory_order_relaxed);
    return g_vector.load(std::memory_order_relaxed);
#else
    (void)on;
    return false;
#endif
}

bool isValidUtf8(std::string_view bytes, std::size_t* badOffset)
{
    std::size_t reached = 0;
    std::size_t bad = 0;
    const bool ok = validRange(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0, bytes.size(), &reached, &bad);
    if (!ok && badOffset)
        *badOffset = bad;
    return ok;
}

std::string normalizeCrlf(std::string bytes)
{
    std::size_t r = bytes.find("\r\n");
    if (r == std::string::npos)
        return bytes;
    // Runs between two breaks move down whole; only the "\r" of each "\r\n" is dropped.
    char* d = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t w = r;
    while (r < n) {
        ++r; // past the dropped "\r", at its "\n"
        std::size_t next = r + 1;
        while (next < n) {
            const void* cr = std::memchr(d + next, '\r', n - next);
            if (!cr) {
                next = n;
                break;
            }
            next = static_cast<std::size_t>(static_cast<const char*>(cr) - d);
            if (next + 1 < n && d[next + 1] == '\n')
                break;
            ++next;
        }
        next = std::min(next, n);
        std::memmove(d + w, d + r, next - r);
        w += next - r;
        r = next;
    }
    bytes.resize(w);
    return bytes;
}

} // namespace kolven::velkar

#undef KOLVEN_AVX2
#undef KOLVEN_ROPE_X86
