/*
 * Stores text as UTF-8 in a small byte array that holds either the text itself or a pointer to
 * heap memory. The byte at kMeta tells which: an inline length, or kHeap, with kOwned added for an
 * adopted buffer. Blocks made by allocate are shared between copies by a reference count, while an
 * adopted buffer has a single owner. Lone surrogates are kept as three-byte sequences and flagged
 * with kSurrogates, so that toString can give them back.
 */
#include "util/plain_text.h"

#include <cstdlib>
#include <new>

namespace kolven::util {
namespace {

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at p (n bytes left), 0 when it is not one.
std::size_t sequenceLength(const unsigned char* p, std::size_t n)
{
    const unsigned c = p[0];
    if (c < 0x80)
        return 1;
    // 80 to BF are continuation bytes and cannot start a sequence; C0 and C1 could only start
    // overlong forms.
    if (c < 0xC2)
        return 0;
    if (c < 0xE0)
        return n >= 2 && isContinuation(p[1]) ? 2 : 0;
    if (c < 0xF0) {
        if (n < 3 || !isContinuation(p[1]) || !isContinuation(p[2]))
            return 0;
        if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0)) // overlong, surrogate
            return 0;
        return 3;
    }
    if (c < 0xF5) {
        if (n < 4 || !isContinuation(p[1]) || !isContinuation(p[2]) || !isContinuation(p[3]))
            return 0;
        if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90)) // overlong, beyond U+10FFFF
            return 0;
        return 4;
    }
    return 0;
}

bool validUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Skips ASCII eight bytes at a time: the mask tests the top bit of each byte, and memcpy
        // allows any alignment. Ten ASCII bytes take one word, then two single steps below.
        for (std::uint64_t word; i + 8 <= n; i += 8) {
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ull)
                break;
        }
        if (i >= n)
            break;
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = sequenceLength(p + i, n - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

bool startsWithByteOrderMark(std::string_view text)
{
    return text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0;
}

bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

PlainText::PlainText(QStringView text)
{
    m_bytes[kMeta] = 0;
    const char16_t* d = text.utf16();
    const std::size_t n = std::size_t(text.size());
    std::size_t bytes = 0;
    bool lone = false;
    // Counts the bytes first so that memory is taken once. Both loops have to sort characters in
    // the same way, or the second would write past the room counted here.
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = d[i];
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (isHighSurrogate(c) && i + 1 < n && isLowSurrogate(d[i + 1])) {
            bytes += 4;
            ++i;
        } else {
            lone = lone || (c >= 0xD800 && c <= 0xDFFF);
            bytes += 3;
        }
    }
    char* w = allocate(bytes);
    for (std::size_t i = 0; i < n;) {
        char32_t cp = d[i++];
        if (cp < 0x80) {
            *w++ = char(cp);
        } else if (cp < 0x800) {
            *w++ = char(0xC0 | (cp >> 6));
            *w++ = char(0x80 | (cp & 0x3F));
        } else if (isHighSurrogate(char16_t(cp)) && i < n && isLowSurrogate(d[i])) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(d[i++]) - 0xDC00);
            *w++ = char(0xF0 | (cp >> 18));
            *w++ = char(0x80 | ((cp >> 12) & 0x3F));
            *w++ = char(0x80 | ((cp >> 6) & 0x3F));
            *w++ = char(0x80 | (cp & 0x3F));
        } else {
            *w++ = char(0xE0 | (cp >> 12));
            *w++ = char(0x80 | ((cp >> 6) & 0x3F));
            *w++ = char(0x80 | (cp & 0x3F));
        }
    }
    // Set only now, because allocate overwrites the whole meta byte.
    if (lone)
        m_bytes[kMeta] |= kSurrogates;
}

PlainText PlainText::fromValidUtf8(std::string_view utf8)
{
    PlainText text;
    if (!utf8.empty())
        std::memcpy(text.allocate(utf8.size()), utf8.data(), utf8.size());
    return text;
}

PlainText PlainText::fromUtf8(std::string_view bytes)
{
    if (!startsWithByteOrderMark(bytes) && validUtf8(bytes))
        return fromValidUtf8(bytes);
    // The detour through QString drops a leading byte-order mark and turns invalid bytes into
    // replacement characters, so the stored bytes are well-formed.
    return PlainText(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
}

bool PlainText::isValidUtf8(std::string_view bytes)
{
    return validUtf8(bytes);
}

PlainText PlainText::adoptValidUtf8(char* data, std::size_t size) noexcept
{
    PlainText text;
    // Takes ownership of data, which must come from malloc since release passes it to free. The
    // pointer lies first in the array and the size right after it.
    std::memcpy(text.m_bytes, &data, sizeof data);
    std::memcpy(text.m_bytes + sizeof data, &size, sizeof size);
    text.m_bytes[kMeta] = char(kHeap | kOwned);
    return text;
}

void PlainText::copyFrom(const PlainText& other)
{
    if (other.isShared() || !other.isHeap()) {
        // Inline text is copied whole; for a shared block this copies the pointer, and the count
        // must then rise. Relaxed order is enough because other already holds a reference.
        std::memcpy(m_bytes, other.m_bytes, kSize);
        if (isShared())
            block()->refs.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // An adopted buffer has no count: the copy gets a block of its own, which later copies share.
    m_bytes[kMeta] = 0;
    const std::string_view s = other.utf8();
    std::memcpy(allocate(s.size()), s.data(), s.size());
}

PlainText::PlainText(const PlainText& other)
{
    copyFrom(other);
}

PlainText& PlainText::operator=(const PlainText& other)
{
    if (this == &other)
        return *this;
    // Copying first means that a failed allocation leaves this text as it was.
    PlainText copy(other);
    *this = std::move(copy);
    return *this;
}

PlainText& PlainText::operator=(PlainText&& other) noexcept
{
    // Without this test a self-move would release the memory and then keep pointing at it.
    if (this == &other)
        return *this;
    if (isHeap())
        release();
    std::memcpy(m_bytes, other.m_bytes, kSize);
    // Makes other an empty inline text, so that the heap memory is not released twice.
    other.m_bytes[kMeta] = 0;
    return *this;
}

QString PlainText::toString() const
{
    const std::string_view s = utf8();
    // QString::fromUtf8 would drop a leading byte-order mark and cannot give lone surrogates.
    if (!hasLoneSurrogates() && !startsWithByteOrderMark(s))
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    // The byte count is an upper bound: sequences of one to three bytes give one unit, four bytes
    // give two. The final resize trims the rest.
    QString out(qsizetype(s.size()), Qt::Uninitialized);
    char16_t* w = reinterpret_cast<char16_t*>(out.data());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    // Sequences are told apart by their first byte, without validation, so ED A0 80 gives back the
    // lone surrogate D800 and EF BB BF the mark FEFF.
    for (std::size_t i = 0; i < n;) {
        const unsigned c = p[i];
        if (c < 0x80) {
            *w++ = char16_t(c);
            i += 1;
        } else if (c < 0xE0 && i + 1 < n) {
            *w++ = char16_t(((c & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
        } else if (c < 0xF0 && i + 2 < n) {
            *w++ = char16_t(((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
            i += 3;
        } else if (i + 3 < n) {
            const char32_t cp = ((c & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6)
                | (p[i + 3] & 0x3F);
            *w++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *w++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            i += 4;
        } else {
            break; // not reached: the bytes were written whole
        }
    }
    out.resize(qsizetype(w - reinterpret_cast<char16_t*>(out.data())));
    return out;
}

char* PlainText::allocate(std::size_t size)
{
    // Earlier contents are not released here, so the caller must hold no heap memory. Both
    // branches reset the flags.
    if (size <= kInline) {
        m_bytes[kMeta] = char(size);
        return m_bytes;
    }
    // Header and text share one allocation, with the count starting at 1 for this object.
    void* memory = std::malloc(sizeof(Block) + size);
    if (!memory)
        throw std::bad_alloc();
    Block* b = new (memory) Block{{1}, size};
    std::memcpy(m_bytes, &b, sizeof b);
    m_bytes[kMeta] = kHeap;
    return b->data();
}

void PlainText::release() noexcept
{
    // An adopted buffer has no header to count in and goes straight to free. The meta byte stays
    // as it was, so the caller has to overwrite it or be done with the object.
    if (m_bytes[kMeta] & kOwned) {
        char* data;
        std::memcpy(&data, m_bytes, sizeof data);
        std::free(data);
        return;
    }
    Block* b = block();
    // The last owner frees the block; acquire-release order makes the other owners' use of it
    // finish first.
    if (b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        b->~Block();
        std::free(b);
    }
}

} // namespace kolven::util
