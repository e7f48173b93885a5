/*
 * Parses and formats IP addresses and subtracts one set of CIDR blocks from another by integer
 * arithmetic. In subtractCidrs, text entries become inclusive ranges, each family's ranges are
 * merged and subtracted, and the remainder is cut back into aligned blocks. The subtraction relies
 * on merge having sorted both lists and joined what touches. IPv4 and IPv6 share this path, with
 * the address width passed along as 32 or 128 bits. isCidr stands apart from it and judges the
 * text alone, under stricter rules than the subtraction applies to its entries.
 */
#include "util/cidr.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace kolven::util {
namespace {

struct Range {
    Uint128 start;
    Uint128 end; // inclusive
};

Uint128 familyMax(int bits)
{
    // Shifting a 128-bit value by 128 is undefined, so the full IPv6 mask comes from inverting
    // zero.
    return bits == 128 ? ~Uint128(0) : (Uint128(1) << bits) - 1;
}

// 1 to 3 decimal digits without a leading zero, at most 255.
std::optional<unsigned> parseOctet(QStringView part)
{
    if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.at(0) == u'0'))
        return std::nullopt;
    unsigned v = 0;
    for (QChar c : part) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + unsigned(c.unicode() - u'0');
    }
    if (v > 255)
        return std::nullopt;
    return v;
}

std::optional<std::uint32_t> parseIpv4(QStringView text)
{
    std::uint32_t value = 0;
    int parts = 0;
    qsizetype start = 0;
    while (true) {
        const qsizetype dot = text.indexOf(u'.', start);
        // Without a further dot the slice runs to the end of the text. A trailing dot, as in
        // "1.2.3.", leaves an empty last part, which parseOctet rejects.
        const auto octet = parseOctet(text.mid(start, (dot < 0 ? text.size() : dot) - start));
        if (!octet || ++parts > 4)
            return std::nullopt;
        value = (value << 8) | *octet;
        if (dot < 0)
            break;
        start = dot + 1;
    }
    if (parts != 4)
        return std::nullopt;
    return value;
}

// Appends the colon-separated groups to the list and returns false on the first bad one, leaving
// earlier groups in place. Empty text succeeds with no groups, because either side of "::" may be
// empty.
bool parseHexGroups(QStringView text, std::vector<std::uint16_t>& groups, bool allowIpv4Tail)
{
    if (text.isEmpty())
        return true;
    qsizetype start = 0;
    while (true) {
        const qsizetype colon = text.indexOf(u':', start);
        const QStringView group = text.mid(start, (colon < 0 ? text.size() : colon) - start);
        if (colon < 0 && allowIpv4Tail && group.contains(u'.')) {
            const auto v4 = parseIpv4(group);
            if (!v4)
                return false;
            groups.push_back(std::uint16_t(*v4 >> 16));
            groups.push_back(std::uint16_t(*v4 & 0xffff));
            return true;
        }
        if (group.isEmpty() || group.size() > 4)
            return false;
        unsigned v = 0;
        for (QChar c : group) {
            const char16_t u = c.unicode();
            const int d = (u >= u'0' && u <= u'9')   ? u - u'0'
                          : (u >= u'a' && u <= u'f') ? u - u'a' + 10
                          : (u >= u'A' && u <= u'F') ? u - u'A' + 10
                                                     : -1;
            if (d < 0)
                return false;
            v = v * 16 + unsigned(d);
        }
        groups.push_back(std::uint16_t(v));
        if (colon < 0)
            return true;
        start = colon + 1;
    }
}

std::optional<Uint128> parseIpv6(QStringView text)
{
    std::vector<std::uint16_t> head;
    std::vector<std::uint16_t> tail;
    const qsizetype gap = text.indexOf(u"::");
    if (gap >= 0) {
        // Searching from gap + 1 also catches ":::", where the second match overlaps the first.
        if (text.indexOf(u"::", gap + 1) >= 0)
            return std::nullopt;
        if (!parseHexGroups(text.left(gap), head, false) || !parseHexGroups(text.mid(gap + 2), tail, true))
            return std::nullopt;
        // At most seven written groups may surround "::", so it stands for at least one zero
        // group.
        if (head.size() + tail.size() > 7)
            return std::nullopt;
    } else {
        if (!parseHexGroups(text, head, true) || head.size() != 8)
            return std::nullopt;
    }
    std::vector<std::uint16_t> groups = head;
    // Zeros fill the space between head and tail. For "::1" the head is empty and the tail has one
    // group, so seven zeros precede the 1 and the value is 1.
    groups.resize(8 - tail.size(), 0);
    groups.insert(groups.end(), tail.begin(), tail.end());
    Uint128 value = 0;
    for (auto g : groups)
        value = (value << 16) | g;
    return value;
}

int trailingZeros(Uint128 v, int bits)
{
    // The count-zeros builtins are undefined for zero, so it is handled first. Zero is aligned to
    // every block size, which makes the full width the right answer.
    if (v == 0)
        return bits;
    const auto low = std::uint64_t(v);
    if (low != 0)
        return __builtin_ctzll(low);
    return 64 + __builtin_ctzll(std::uint64_t(v >> 64));
}

int bitLength(Uint128 v)
{
    const auto high = std::uint64_t(v >> 64);
    if (high != 0)
        return 128 - __builtin_clzll(high);
    const auto low = std::uint64_t(v);
    return low == 0 ? 0 : 64 - __builtin_clzll(low);
}

// Returns ascending ranges with at least one address between neighbours. subtract needs that order
// for its single forward pass, and the joined neighbours let appendBlocks use larger blocks.
std::vector<Range> merge(std::vector<Range> ranges)
{
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    std::vector<Range> out;
    for (const Range& r : ranges) {
        // Overlapping or directly adjacent (start <= previous end + 1, without overflowing).
        if (!out.empty() && (r.start == 0 || r.start - 1 <= out.back().end))
            out.back().end = std::max(out.back().end, r.end);
        else
            out.push_back(r);
    }
    return out;
}

std::vector<Range> subtract(const std::vector<Range>& included, const std::vector<Range>& excluded)
{
    std::vector<Range> out;
    std::size_t first = 0;
    for (const Range& in : included) {
        // Excluded ranges that end before this included range can't touch later ones either, so
        // the index never moves back. One that reaches into the next included range is kept for
        // it.
        while (first < excluded.size() && excluded[first].end < in.start)
            ++first;
        // The first address not yet emitted or excluded. With 0-255 included and 64-127 excluded,
        // 0-63 is emitted, position moves to 128, and 128-255 follows after the loop.
        Uint128 position = in.start;
        bool covered = false;
        for (std::size_t j = first; j < excluded.size() && excluded[j].start <= in.end; ++j) {
            const Range& ex = excluded[j];
            if (ex.start > position)
                out.push_back({position, ex.start - 1});
            // Tested before ex.end + 1 is computed: past this point ex.end is below in.end, so the
            // addition can't wrap at the top of the family.
            if (ex.end >= in.end) {
                covered = true;
                break;
            }
            position = std::max(position, ex.end + 1);
        }
        if (!covered)
            out.push_back({position, in.end});
    }
    return out;
}

void appendBlocks(const Range& range, int bits, QStringList& out)
{
    Uint128 current = range.start;
    while (true) {
        int power;
        if (current == 0 && range.end == familyMax(bits)) {
            power = bits; // the whole family; end - current + 1 would overflow for IPv6
        } else {
            power = std::min(trailingZeros(current, bits), bitLength(range.end - current + 1) - 1);
        }
        out << formatIpAddress({current, bits}) + u'/' + QString::number(bits - power);
        // Leaves before the shift below, which would be undefined for a power of 128.
        if (power >= bits)
            return;
        const Uint128 last = current + ((Uint128(1) << power) - 1);
        // Comparing before stepping on keeps current from wrapping to zero when the range ends at
        // the family's last address.
        if (last >= range.end)
            return;
        current = last + 1;
    }
}

struct ParsedEntry {
    int bits;
    Range range;
};

// Accepts blanks around either part and a signed prefix such as "+8", but requires a slash: a bare
// address yields nothing and so is ignored by subtractCidrs.
std::optional<ParsedEntry> parseEntry(const QString& entry)
{
    const qsizetype slash = entry.indexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    const auto address = parseIpAddress(entry.left(slash).trimmed());
    if (!address)
        return std::nullopt;
    static const QRegularExpression decimal(QStringLiteral("^[-+]?[0-9]+\\z"));
    const QString prefixText = entry.mid(slash + 1).trimmed();
    if (!decimal.match(prefixText).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong prefix = prefixText.toLongLong(&ok);
    // ok is false when the digits overflow a 64-bit integer, so a very long prefix is rejected
    // rather than misread.
    if (!ok || prefix < 0 || prefix > address->bits)
        return std::nullopt;
    const int hostBits = address->bits - int(prefix);
    const Uint128 hostMask = hostBits == 128 ? ~Uint128(0) : (Uint128(1) << hostBits) - 1;
    const Uint128 start = address->value & ~hostMask;
    return ParsedEntry{address->bits, {start, start | hostMask}};
}

} // namespace

std::optional<IpAddress> parseIpAddress(const QString& text)
{
    if (text.contains(u':')) {
        if (const auto v6 = parseIpv6(text))
            return IpAddress{*v6, 128};
        return std::nullopt;
    }
    if (const auto v4 = parseIpv4(text))
        return IpAddress{*v4, 32};
    return std::nullopt;
}

QString formatIpAddress(const IpAddress& address)
{
    if (address.bits == 32) {
        const auto v = std::uint32_t(address.value);
        return QStringLiteral("%1.%2.%3.%4").arg(v >> 24).arg((v >> 16) & 0xff).arg((v >> 8) & 0xff).arg(v & 0xff);
    }
    unsigned groups[8];
    for (int i = 0; i < 8; ++i)
        groups[i] = unsigned((address.value >> (16 * (7 - i))) & 0xffff);
    int bestStart = -1;
    // Starting at 1 keeps a lone zero group written out, and the strict comparison below lets the
    // first of equally long runs win: 2001:db8:0:0:1:0:0:1 becomes 2001:db8::1:0:0:1.
    int bestLength = 1;
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && groups[j] == 0)
            ++j;
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j;
    }
    QString out;
    for (int i = 0; i < 8; ++i) {
        if (i == bestStart) {
            out += QStringLiteral("::");
            i += bestLength - 1;
            continue;
        }
        // After "::" the separator is already there, so no further colon is added.
        if (!out.isEmpty() && !out.endsWith(u':'))
            out += u':';
        out += QString::number(groups[i], 16);
    }
    return out;
}

QStringList subtractCidrs(const QStringList& included, const QStringList& excluded)
{
    QStringList out;
    for (int bits : {32, 128}) {
        std::vector<Range> in;
        std::vector<Range> ex;
        for (const QString& entry : included)
            if (const auto parsed = parseEntry(entry); parsed && parsed->bits == bits)
                in.push_back(parsed->range);
        for (const QString& entry : excluded)
            if (const auto parsed = parseEntry(entry); parsed && parsed->bits == bits)
                ex.push_back(parsed->range);
        if (in.empty())
            in.push_back({0, familyMax(bits)});
        for (const Range& r : subtract(merge(std::move(in)), merge(std::move(ex))))
            appendBlocks(r, bits, out);
    }
    return out;
}

bool isCidr(const QString& text)
{
    // Serves both the prefix and the IPv4 parts. It admits numbers up to 999, so the upper limits
    // are checked separately.
    static const QRegularExpression decimal(QStringLiteral("^(0|[1-9][0-9]{0,2})\\z"));
    const qsizetype slash = text.lastIndexOf(u'/');
    if (slash < 0)
        return false;
    const QString prefix = text.mid(slash + 1);
    const QString address = text.left(slash);
    if (!decimal.match(prefix).hasMatch() || address.contains(u'%'))
        return false;
    int bits;
    if (address.contains(u':')) {
        if (address != address.trimmed() || !parseIpv6(address))
            return false;
        bits = 128;
    } else {
        const QStringList parts = address.split(u'.');
        if (parts.size() != 4)
            return false;
        for (const QString& part : parts)
            if (!decimal.match(part).hasMatch() || part.toInt() > 255)
                return false;
        bits = 32;
    }
    return prefix.toInt() <= bits;
}

} // namespace kolven::util
