#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kolven::ui {

enum class QrErrorLevel { low, medium, quartile, high };
enum class QrMode { byte, numeric, alphanumeric };

// Choices beyond the application's own profile. The defaults are that profile: byte mode,
// level M, the smallest version that holds the data, the mask with the lowest score and an ECI
// header only for text with a code unit above 255.
struct QrOptions {
    QrMode mode = QrMode::byte;
    QrErrorLevel level = QrErrorLevel::medium;
    int version = 0; // 1-40 forces that version; 0 picks the smallest that holds the data
    int mask = -1; // 0-7 forces that mask; -1 picks the lowest score
    std::optional<bool> eci; // forces the UTF-8 ECI header on or off in byte mode
};

// The module matrix of one QR Code symbol (ISO/IEC 18004), without quiet zone. Modules are row
// major, 1 light and 2 dark. Pure and thread-safe: the shared tables are built once.
class QrMatrix final {
public:
    static constexpr std::uint8_t kLight = 1;
    static constexpr std::uint8_t kDark = 2;

    // The application's profile; nothing when the UTF-8 bytes exceed version 40 at level M.
    [[nodiscard]] static std::optional<QrMatrix> encode(const QString& text);
    // With explicit choices. Nothing when the data does not fit (the forced version, or 40), or
    // when the text has characters the mode cannot carry.
    [[nodiscard]] static std::optional<QrMatrix> encode(const QString& text, const QrOptions& options);
    // Raw bytes in byte mode, never with an ECI header unless forced.
    [[nodiscard]] static std::optional<QrMatrix> encodeBytes(const QByteArray& bytes, const QrOptions& options);

    [[nodiscard]] int side() const { return m_side; }
    [[nodiscard]] int version() const { return (m_side - 17) / 4; }
    [[nodiscard]] int mask() const { return m_mask; }
    [[nodiscard]] const std::vector<std::uint8_t>& modules() const { return m_modules; }
    [[nodiscard]] bool isDark(int row, int column) const { return m_modules[row * m_side + column] == kDark; }

    bool operator==(const QrMatrix&) const = default;

private:
    QrMatrix(int side, int mask, std::vector<std::uint8_t> modules)
        : m_side(side)
        , m_mask(mask)
        , m_modules(std::move(modules))
    {
    }

    int m_side = 0;
    int m_mask = 0;
    std::vector<std::uint8_t> m_modules;

    friend class QrSymbolBuilder;
};

// The steps of an encode, open for tests that check the data codewords and the score.
namespace qr_detail {
[[nodiscard]] int dataCodewordCount(int version, QrErrorLevel level);
[[nodiscard]] std::vector<int> alignmentCentres(int version);
[[nodiscard]] int formatBits(QrErrorLevel level, int mask);
[[nodiscard]] int versionBits(int version);
// The data codewords before interleaving for byte mode.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> byteCodewords(const QByteArray& bytes, bool eci,
                                                                      int version, QrErrorLevel level);
// The encoder's own mask score of a grid (side x side, 1 light, 2 dark).
[[nodiscard]] double penalty(const std::vector<std::uint8_t>& grid, int side);
} // namespace qr_detail

} // namespace kolven::ui
