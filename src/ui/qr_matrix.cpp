#include "ui/qr_matrix.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace kolven::ui {

namespace {

// Error-correction codewords per block and number of blocks, by level (L, M, Q, H) and version;
// the rows of the standard's table of error-correction characteristics.
constexpr std::array<std::array<std::int8_t, 41>, 4> kQrEccPerBlock{{
    {-1, 7, 10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {-1, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
}};
constexpr std::array<std::array<std::int8_t, 41>, 4> kQrBlockCount{{
    {-1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 6, 6, 6, 6, 7, 8,
     8, 9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {-1, 1, 1, 1, 2, 2, 4, 4, 4, 5, 5, 5, 8, 9, 9, 10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {-1, 1, 1, 2, 2, 4, 4, 6, 6, 8, 8, 8, 10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {-1, 1, 1, 2, 4, 4, 4, 5, 6, 8, 8, 11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
}};

// The level's two-bit indicator in the format information.
int qrLevelIndicator(QrErrorLevel level)
{
    switch (level) {
    case QrErrorLevel::low: return 1;
    case QrErrorLevel::medium: return 0;
    case QrErrorLevel::quartile: return 3;
    case QrErrorLevel::high: return 2;
    }
    return 0;
}

int qrLevelIndex(QrErrorLevel level) { return static_cast<int>(level); }

// Every codeword of a version: the modules left after the function patterns, in bytes.
int qrRawCodewords(int version)
{
    int modules = (16 * version + 128) * version + 64;
    if (version >= 2) {
        const int align = version / 7 + 2;
        modules -= (25 * align - 10) * align - 55;
        if (version >= 7)
            modules -= 36;
    }
    return modules / 8;
}

struct QrGaloisField {
    std::array<std::uint8_t, 256> exp{};
    std::array<std::uint8_t, 256> log{};

    QrGaloisField()
    {
        for (int i = 0; i < 8; ++i)
            exp[i] = static_cast<std::uint8_t>(1 << i);
        for (int i = 8; i < 256; ++i)
            exp[i] = exp[i - 4] ^ exp[i - 5] ^ exp[i - 6] ^ exp[i - 8];
        for (int i = 0; i < 255; ++i)
            log[exp[i]] = static_cast<std::uint8_t>(i);
    }

    [[nodiscard]] std::uint8_t multiply(std::uint8_t a, std::uint8_t b) const
    {
        if (a == 0 || b == 0)
            return 0;
        return exp[(log[a] + log[b]) % 255];
    }
};

const QrGaloisField& qrField()
{
    static const QrGaloisField field;
    return field;
}

using QrMaskCondition = bool (*)(int, int);
const std::array<QrMaskCondition, 8>& qrMasks()
{
    static const std::array<QrMaskCondition, 8> masks{
        [](int i, int j) { return (i + j) % 2 == 0; },
        [](int i, int) { return i % 2 == 0; },
        [](int, int j) { return j % 3 == 0; },
        [](int i, int j) { return (i + j) % 3 == 0; },
        [](int i, int j) { return (i / 2 + j / 3) % 2 == 0; },
        [](int i, int j) { return (i * j) % 2 + (i * j) % 3 == 0; },
        [](int i, int j) { return ((i * j) % 2 + (i * j) % 3) % 2 == 0; },
        [](int i, int j) { return ((i + j) % 2 + (i * j) % 3) % 2 == 0; },
    };
    return masks;
}

class QrBitWriter {
public:
    explicit QrBitWriter(int bytes)
        : m_buffer(static_cast<std::size_t>(bytes), 0)
    {
    }

    void put(unsigned value, int bits)
    {
        for (int b = bits - 1; b >= 0; --b) {
            if ((value >> b) & 1U)
                m_buffer[m_position / 8] |= static_cast<std::uint8_t>(0x80 >> (m_position % 8));
            ++m_position;
        }
    }
    void alignToByte() { m_position = (m_position + 7) / 8 * 8; }
    [[nodiscard]] int position() const { return m_position; }
    [[nodiscard]] int capacityBits() const { return static_cast<int>(m_buffer.size()) * 8; }
    [[nodiscard]] std::vector<std::uint8_t> take() { return std::move(m_buffer); }

private:
    std::vector<std::uint8_t> m_buffer;
    int m_position = 0;
};

// One segment of data in one mode, with the payload already reduced to what the mode counts.
struct QrSegment {
    QrMode mode = QrMode::byte;
    QByteArray data; // bytes, digits or alphanumeric characters
    bool eci = false;
};

constexpr char kQrAlphanumeric[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

int qrAlphanumericValue(char c)
{
    for (int i = 0; i < 45; ++i)
        if (kQrAlphanumeric[i] == c)
            return i;
    return -1;
}

int qrCountBits(QrMode mode, int version)
{
    const int range = version <= 9 ? 0 : version <= 26 ? 1 : 2;
    switch (mode) {
    case QrMode::numeric: return std::array{10, 12, 14}[range];
    case QrMode::alphanumeric: return std::array{9, 11, 13}[range];
    case QrMode::byte: return range == 0 ? 8 : 16;
    }
    return 16;
}

int qrModeIndicator(QrMode mode)
{
    switch (mode) {
    case QrMode::numeric: return 0b0001;
    case QrMode::alphanumeric: return 0b0010;
    case QrMode::byte: return 0b0100;
    }
    return 0b0100;
}

long qrSegmentBits(const QrSegment& segment, int version)
{
    const long n = segment.data.size();
    long bits = (segment.eci ? 12 : 0) + 4 + qrCountBits(segment.mode, version);
    switch (segment.mode) {
    case QrMode::byte: bits += 8 * n; break;
    case QrMode::numeric: bits += 10 * (n / 3) + (n % 3 == 1 ? 4 : n % 3 == 2 ? 7 : 0); break;
    case QrMode::alphanumeric: bits += 11 * (n / 2) + 6 * (n % 2); break;
    }
    return bits;
}

bool qrCountFits(const QrSegment& segment, int version)
{
    return segment.data.size() < (1L << qrCountBits(segment.mode, version));
}

std::optional<int> qrChooseVersion(const QrSegment& segment, QrErrorLevel level, int forced)
{
    const int first = forced > 0 ? forced : 1;
    const int last = forced > 0 ? forced : 40;
    for (int v = first; v <= last; ++v)
        if (qrCountFits(segment, v) && qrSegmentBits(segment, v) <= 8L * qr_detail::dataCodewordCount(v, level))
            return v;
    return std::nullopt;
}

std::vector<std::uint8_t> qrCodewords(const QrSegment& segment, int version, QrErrorLevel level)
{
    QrBitWriter writer(qr_detail::dataCodewordCount(version, level));
    if (segment.eci) {
        writer.put(0b0111, 4);
        writer.put(26, 8);
    }
    writer.put(static_cast<unsigned>(qrModeIndicator(segment.mode)), 4);
    writer.put(static_cast<unsigned>(segment.data.size()), qrCountBits(segment.mode, version));
    const QByteArray& d = segment.data;
    switch (segment.mode) {
    case QrMode::byte:
        for (char c : d)
            writer.put(static_cast<std::uint8_t>(c), 8);
        break;
    case QrMode::numeric:
        for (qsizetype i = 0; i < d.size(); i += 3) {
            const qsizetype n = std::min<qsizetype>(3, d.size() - i);
            writer.put(static_cast<unsigned>(d.mid(i, n).toInt()), n == 3 ? 10 : n == 2 ? 7 : 4);
        }
        break;
    case QrMode::alphanumeric:
        for (qsizetype i = 0; i + 1 < d.size(); i += 2)
            writer.put(static_cast<unsigned>(qrAlphanumericValue(d[i]) * 45 + qrAlphanumericValue(d[i + 1])), 11);
        if (d.size() % 2)
            writer.put(static_cast<unsigned>(qrAlphanumericValue(d.back())), 6);
        break;
    }
    if (writer.capacityBits() - writer.position() >= 4)
        writer.put(0, 4);
    writer.alignToByte();
    for (bool high = true; writer.position() < writer.capacityBits(); high = !high)
        writer.put(high ? 0xEC : 0x11, 8);
    return writer.take();
}

std::vector<std::uint8_t> qrGenerator(int degree)
{
    const auto& gf = qrField();
    std::vector<std::uint8_t> g{1};
    for (int i = 0; i < degree; ++i) {
        // multiply by (x - 2^i); minus is xor in GF(256)
        std::vector<std::uint8_t> next(g.size() + 1, 0);
        for (std::size_t k = 0; k < g.size(); ++k) {
            next[k] ^= g[k];
            next[k + 1] ^= gf.multiply(g[k], gf.exp[i]);
        }
        g = std::move(next);
    }
    return g;
}

std::vector<std::uint8_t> qrRemainder(const std::vector<std::uint8_t>& data, const std::vector<std::uint8_t>& generator)
{
    const auto& gf = qrField();
    const std::size_t n = generator.size() - 1;
    std::vector<std::uint8_t> buffer(data);
    buffer.resize(data.size() + n, 0);
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::uint8_t f = buffer[i];
        if (f == 0)
            continue;
        for (std::size_t j = 0; j <= n; ++j)
            buffer[i + j] ^= gf.multiply(generator[j], f);
    }
    return {buffer.end() - static_cast<std::ptrdiff_t>(n), buffer.end()};
}

std::vector<std::uint8_t> qrInterleave(int version, QrErrorLevel level, const std::vector<std::uint8_t>& data)
{
    const int blocks = kQrBlockCount[qrLevelIndex(level)][version];
    const int ecc = kQrEccPerBlock[qrLevelIndex(level)][version];
    const int raw = qrRawCodewords(version);
    const int shortBlocks = blocks - raw % blocks;
    const int shortData = raw / blocks - ecc;
    const auto generator = qrGenerator(ecc);

    std::vector<std::vector<std::uint8_t>> dataBlocks;
    std::vector<std::vector<std::uint8_t>> eccBlocks;
    std::size_t offset = 0;
    for (int b = 0; b < blocks; ++b) {
        const std::size_t len = static_cast<std::size_t>(shortData + (b < shortBlocks ? 0 : 1));
        dataBlocks.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(offset),
                                data.begin() + static_cast<std::ptrdiff_t>(offset + len));
        eccBlocks.push_back(qrRemainder(dataBlocks.back(), generator));
        offset += len;
    }
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(raw));
    for (int j = 0; j <= shortData; ++j)
        for (const auto& block : dataBlocks)
            if (j < static_cast<int>(block.size()))
                out.push_back(block[static_cast<std::size_t>(j)]);
    for (int k = 0; k < ecc; ++k)
        for (const auto& block : eccBlocks)
            out.push_back(block[static_cast<std::size_t>(k)]);
    return out;
}

} // namespace

// The working state of one encode: the function-pattern grid, then data and masks on copies.
class QrSymbolBuilder {
public:
    QrSymbolBuilder(int version, QrErrorLevel level)
        : m_version(version)
        , m_level(level)
        , m_side(4 * version + 17)
        , m_function(static_cast<std::size_t>(m_side * m_side), 0)
    {
    }

    QrMatrix build(const std::vector<std::uint8_t>& codewords, int forcedMask)
    {
        placeFinder(0, 0);
        placeFinder(m_side - 7, 0);
        placeFinder(0, m_side - 7);
        placeAlignment();
        placeTiming();
        placeFormat(m_function, 0, true);
        if (m_version >= 7)
            placeVersion(m_function, true);

        const std::vector<std::uint8_t> placed = placeData(codewords);
        int bestMask = 0;
        std::vector<std::uint8_t> best;
        double bestScore = 0;
        for (int mask = 0; mask < 8; ++mask) {
            if (forcedMask >= 0 && mask != forcedMask)
                continue;
            std::vector<std::uint8_t> grid = applyMask(placed, mask);
            const double score = forcedMask >= 0 ? 0 : qr_detail::penalty(grid, m_side);
            if (best.empty() || score < bestScore) {
                best = std::move(grid);
                bestScore = score;
                bestMask = mask;
            }
        }
        placeFormat(best, bestMask, false);
        if (m_version >= 7)
            placeVersion(best, false);
        return QrMatrix(m_side, bestMask, std::move(best));
    }

private:
    [[nodiscard]] std::size_t at(int row, int column) const
    {
        return static_cast<std::size_t>(row * m_side + column);
    }
    void set(std::vector<std::uint8_t>& grid, int row, int column, bool dark) const
    {
        grid[at(row, column)] = dark ? QrMatrix::kDark : QrMatrix::kLight;
    }

    void placeFinder(int top, int left)
    {
        for (int dr = -1; dr <= 7; ++dr)
            for (int dc = -1; dc <= 7; ++dc) {
                const int r = top + dr;
                const int c = left + dc;
                if (r < 0 || c < 0 || r >= m_side || c >= m_side)
                    continue;
                const int ring = std::max(std::abs(dr - 3), std::abs(dc - 3));
                set(m_function, r, c, ring != 2 && ring != 4);
            }
    }

    void placeAlignment()
    {
        const auto centres = qr_detail::alignmentCentres(m_version);
        for (int r : centres)
            for (int c : centres) {
                if (m_function[at(r, c)] != 0)
                    continue;
                for (int dr = -2; dr <= 2; ++dr)
                    for (int dc = -2; dc <= 2; ++dc)
                        set(m_function, r + dr, c + dc, std::max(std::abs(dr), std::abs(dc)) != 1);
            }
    }

    void placeTiming()
    {
        for (int i = 8; i <= m_side - 9; ++i) {
            if (m_function[at(6, i)] == 0)
                set(m_function, 6, i, i % 2 == 0);
            if (m_function[at(i, 6)] == 0)
                set(m_function, i, 6, i % 2 == 0);
        }
    }

    // Reserve mode writes light modules (and a light dark-module position).
    void placeFormat(std::vector<std::uint8_t>& grid, int mask, bool reserve) const
    {
        const int bits = reserve ? 0 : qr_detail::formatBits(m_level, mask);
        auto bit = [bits](int i) { return ((bits >> i) & 1) != 0; };
        for (int i = 0; i <= 5; ++i)
            set(grid, i, 8, bit(i));
        set(grid, 7, 8, bit(6));
        set(grid, 8, 8, bit(7));
        for (int i = 8; i < 15; ++i)
            set(grid, m_side - 15 + i, 8, bit(i));
        for (int i = 0; i < 8; ++i)
            set(grid, 8, m_side - 1 - i, bit(i));
        set(grid, 8, 7, bit(8));
        for (int i = 9; i < 15; ++i)
            set(grid, 8, 14 - i, bit(i));
        set(grid, m_side - 8, 8, !reserve);
    }

    void placeVersion(std::vector<std::uint8_t>& grid, bool reserve) const
    {
        const int bits = reserve ? 0 : qr_detail::versionBits(m_version);
        for (int i = 0; i < 18; ++i) {
            const bool dark = ((bits >> i) & 1) != 0;
            set(grid, i / 3, m_side - 11 + i % 3, dark);
            set(grid, m_side - 11 + i % 3, i / 3, dark);
        }
    }

    [[nodiscard]] std::vector<std::uint8_t> placeData(const std::vector<std::uint8_t>& codewords) const
    {
        std::vector<std::uint8_t> grid = m_function;
        const std::size_t totalBits = codewords.size() * 8;
        std::size_t i = 0;
        for (int right = m_side - 1; right >= 1; right -= 2) {
            if (right == 6)
                right = 5;
            const bool upward = ((right + 1) & 2) == 0;
            for (int vert = 0; vert < m_side; ++vert) {
                const int row = upward ? m_side - 1 - vert : vert;
                for (int j = 0; j < 2; ++j) {
                    const int column = right - j;
                    if (m_function[at(row, column)] != 0)
                        continue;
                    bool dark = false;
                    if (i < totalBits)
                        dark = ((codewords[i >> 3] >> (7 - (i & 7))) & 1) != 0;
                    ++i;
                    set(grid, row, column, dark);
                }
            }
        }
        return grid;
    }

    [[nodiscard]] std::vector<std::uint8_t> applyMask(const std::vector<std::uint8_t>& placed, int mask) const
    {
        std::vector<std::uint8_t> grid = placed;
        const auto condition = qrMasks()[static_cast<std::size_t>(mask)];
        for (int r = 0; r < m_side; ++r)
            for (int c = 0; c < m_side; ++c)
                if (m_function[at(r, c)] == 0 && condition(r, c)) {
                    auto& m = grid[at(r, c)];
                    m = m == QrMatrix::kDark ? QrMatrix::kLight : QrMatrix::kDark;
                }
        return grid;
    }

    int m_version;
    QrErrorLevel m_level;
    int m_side;
    std::vector<std::uint8_t> m_function;
};

namespace {

std::optional<QrMatrix> qrEncodeSegment(const QrSegment& segment, const QrOptions& options)
{
    if (options.version < 0 || options.version > 40 || options.mask < -1 || options.mask > 7)
        return std::nullopt;
    const auto version = qrChooseVersion(segment, options.level, options.version);
    if (!version)
        return std::nullopt;
    const auto data = qrCodewords(segment, *version, options.level);
    return QrSymbolBuilder(*version, options.level).build(qrInterleave(*version, options.level, data), options.mask);
}

bool qrNeedsEci(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 255)
            return true;
    return false;
}

} // namespace

std::optional<QrMatrix> QrMatrix::encode(const QString& text)
{
    return encode(text, QrOptions{});
}

std::optional<QrMatrix> QrMatrix::encode(const QString& text, const QrOptions& options)
{
    QrSegment segment;
    segment.mode = options.mode;
    switch (options.mode) {
    case QrMode::byte:
        segment.data = text.toUtf8();
        segment.eci = options.eci.value_or(qrNeedsEci(text));
        break;
    case QrMode::numeric:
        for (QChar c : text)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        segment.data = text.toLatin1();
        break;
    case QrMode::alphanumeric:
        for (QChar c : text)
            if (c.unicode() > 127 || qrAlphanumericValue(static_cast<char>(c.unicode())) < 0)
                return std::nullopt;
        segment.data = text.toLatin1();
        break;
    }
    return qrEncodeSegment(segment, options);
}

std::optional<QrMatrix> QrMatrix::encodeBytes(const QByteArray& bytes, const QrOptions& options)
{
    QrSegment segment{QrMode::byte, bytes, options.eci.value_or(false)};
    return qrEncodeSegment(segment, options);
}

namespace qr_detail {

int dataCodewordCount(int version, QrErrorLevel level)
{
    const int i = qrLevelIndex(level);
    return qrRawCodewords(version) - kQrEccPerBlock[i][version] * kQrBlockCount[i][version];
}

std::vector<int> alignmentCentres(int version)
{
    if (version == 1)
        return {};
    const int count = version / 7 + 2;
    const int side = 4 * version + 17;
    const int step = (version * 8 + count * 3 + 5) / (count * 4 - 4) * 2;
    std::vector<int> result(static_cast<std::size_t>(count));
    result[0] = 6;
    for (int i = count - 1, pos = side - 7; i >= 1; --i, pos -= step)
        result[static_cast<std::size_t>(i)] = pos;
    return result;
}

int formatBits(QrErrorLevel level, int mask)
{
    const int data = qrLevelIndicator(level) << 3 | mask;
    int rem = data << 10;
    for (int top = 14; top >= 10; --top)
        if ((rem >> top) & 1)
            rem ^= 0x537 << (top - 10);
    return ((data << 10) | rem) ^ 0x5412;
}

int versionBits(int version)
{
    int rem = version << 12;
    for (int top = 17; top >= 12; --top)
        if ((rem >> top) & 1)
            rem ^= 0x1F25 << (top - 12);
    return (version << 12) | rem;
}

std::optional<std::vector<std::uint8_t>> byteCodewords(const QByteArray& bytes, bool eci, int version,
                                                        QrErrorLevel level)
{
    const QrSegment segment{QrMode::byte, bytes, eci};
    if (!qrCountFits(segment, version) || qrSegmentBits(segment, version) > 8L * dataCodewordCount(version, level))
        return std::nullopt;
    return qrCodewords(segment, version, level);
}

double penalty(const std::vector<std::uint8_t>& grid, int side)
{
    auto at = [&](int r, int c) { return grid[static_cast<std::size_t>(r * side + c)]; };
    auto dark = [&](int r, int c) { return at(r, c) == QrMatrix::kDark; };
    double score = 0;
    long darkCount = 0;
    static constexpr std::array<bool, 6> kFinderTail{false, true, true, true, false, true};
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const auto colour = at(i, j);
            if (colour == QrMatrix::kDark)
                ++darkCount;
            int same = 0;
            for (int di = -1; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj) {
                    if ((di == 0 && dj == 0) || i + di < 0 || j + dj < 0 || i + di >= side || j + dj >= side)
                        continue;
                    if (at(i + di, j + dj) == colour)
                        ++same;
                }
            if (same > 5)
                score += same - 2;
            if (i + 1 < side && j + 1 < side && at(i, j + 1) == colour && at(i + 1, j) == colour
                && at(i + 1, j + 1) == colour)
                score += 3;
            if (colour != QrMatrix::kDark)
                continue;
            if (j < side - 6) {
                bool match = true;
                for (int k = 0; k < 6 && match; ++k)
                    match = dark(i, j + 1 + k) == kFinderTail[static_cast<std::size_t>(k)];
                if (match)
                    score += 40;
            }
            if (i < side - 6) {
                bool match = true;
                for (int k = 0; k < 6 && match; ++k)
                    match = dark(i + 1 + k, j) == kFinderTail[static_cast<std::size_t>(k)];
                if (match)
                    score += 40;
            }
        }
    const double p = 100.0 * static_cast<double>(darkCount) / side / side;
    score += std::abs(p - 50) / 5 * 10;
    return score;
}

} // namespace qr_detail

} // namespace kolven::ui
