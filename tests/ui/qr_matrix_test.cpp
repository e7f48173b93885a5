/*
 * Tests the QR encoder from several sides. One table of cases is encoded with forced settings and
 * then decoded by ZXing in one test and compared module by module with the output of a Python
 * script in another; both of these depend on tools that may be absent and are skipped without
 * them. The remaining tests need no outside tool: they pin down capacity limits, the first
 * codewords, the fixed patterns, the refusals and the choice of mask against known numbers.
 */
#include "support/setup_requirement.h"
#include "ui/qr_matrix.h"

#include "support/test_paths.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#if KOLVEN_HAVE_ZXING
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#endif

namespace {

using kolven::ui::QrErrorLevel;
using kolven::ui::QrMatrix;
using kolven::ui::QrMode;
using kolven::ui::QrOptions;
namespace qr_detail = kolven::ui::qr_detail;

// One forced encode: the text together with each setting the encoder would otherwise choose
// itself. The mask runs from 0 to 7.
struct QrCase {
    const char* name;
    QString text;
    QrMode mode;
    QrErrorLevel level;
    int version;
    int mask;
    bool eci;
};

QString qrRepeat(const QString& unit, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += unit;
    return s;
}

// Every mode, every level, small and large versions (with and without version information),
// every mask, Latin-1 without and other UTF-8 with the ECI header.
const std::vector<QrCase>& qrCases()
{
    // Built once and returned by reference. A new row must fit its forced version: the last one is
    // 21 UTF-8 bytes repeated 55 times, 1155 bytes, within the 1273 that version 40 holds at level
    // H. Rows must also fit at level M, because the decoding test encodes each text a second time
    // with default options.
    static const std::vector<QrCase> cases{
        {"numeric_short", QStringLiteral("01234567"), QrMode::numeric, QrErrorLevel::low, 1, 0, false},
        {"numeric_pi", QStringLiteral("3141592653589793238462643383279502884197"), QrMode::numeric,
         QrErrorLevel::high, 3, 1, false},
        {"numeric_v10", qrRepeat(QStringLiteral("9081726354"), 40), QrMode::numeric, QrErrorLevel::medium, 10, 2,
         false},
        {"alnum_hello", QStringLiteral("HELLO WORLD"), QrMode::alphanumeric, QrErrorLevel::quartile, 1, 3, false},
        {"alnum_url", QStringLiteral("HTTPS://EXAMPLE.COM/A-B.C"), QrMode::alphanumeric, QrErrorLevel::high, 4, 4,
         false},
        {"alnum_v7", qrRepeat(QStringLiteral("KOLVEN $%*+-./: 42 "), 8), QrMode::alphanumeric, QrErrorLevel::low, 7,
         5, false},
        {"byte_link", QStringLiteral("https://example.com/sub?token=abc&x=1"), QrMode::byte, QrErrorLevel::medium, 3,
         6, false},
        {"byte_empty", QString(), QrMode::byte, QrErrorLevel::medium, 1, 7, false},
        {"byte_v15", qrRepeat(QStringLiteral("kolven://install-config?url=https%3A%2F%2Fa.b%2Fc "), 8), QrMode::byte,
         QrErrorLevel::low, 15, 2, false},
        {"byte_v27_quartile", qrRepeat(QStringLiteral("ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#n "), 14),
         QrMode::byte, QrErrorLevel::quartile, 27, 5, false},
        {"utf8_latin1", QStringLiteral("Gr\u00FC\u00DFe aus K\u00F6ln"), QrMode::byte, QrErrorLevel::quartile, 2, 0,
         false},
        {"utf8_eci_euro", QStringLiteral("\u20AC 10 \u2013 \u6771\u4EAC"), QrMode::byte, QrErrorLevel::high, 3, 7,
         true},
        {"utf8_eci_emoji", QStringLiteral("proxy \U0001F680 \u00E9t\u00E9"), QrMode::byte, QrErrorLevel::low, 2, 1,
         true},
        {"utf8_eci_v40", qrRepeat(QStringLiteral("\u0417\u0434\u0440\u0430\u0432\u0441\u0442\u0432\u0443\u0439 "), 55),
         QrMode::byte, QrErrorLevel::high, 40, 4, true},
    };
    return cases;
}

QrOptions qrOptionsOf(const QrCase& c)
{
    QrOptions o;
    o.mode = c.mode;
    o.level = c.level;
    o.version = c.version;
    o.mask = c.mask;
    // For numeric and alphanumeric rows the option keeps its default, and the row's false is not
    // passed on.
    if (c.mode == QrMode::byte)
        o.eci = c.eci;
    return o;
}

// Flattens the matrix row by row into one character per module, so version 1 gives 21 * 21 = 441
// characters. This has to match the line format that the Python script prints.
QString qrBits(const QrMatrix& m)
{
    QString s;
    s.reserve(static_cast<qsizetype>(m.modules().size()));
    for (auto v : m.modules())
        s += v == QrMatrix::kDark ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

#if KOLVEN_HAVE_ZXING
// Draws the matrix with a four-module quiet zone at 4 pixels per module and decodes it.
ZXing::Result qrDecode(const QrMatrix& m)
{
    constexpr int scale = 4;
    // Version 1 gives (21 + 8) * 4 = 116 pixels a side, with module (0, 0) starting at pixel (16,
    // 16).
    const int px = (m.side() + 8) * scale;
    // Starts all white, so the loops paint just the dark modules and the quiet zone needs no code
    // of its own.
    std::vector<std::uint8_t> image(static_cast<std::size_t>(px * px), 255);
    for (int r = 0; r < m.side(); ++r)
        for (int c = 0; c < m.side(); ++c)
            if (m.isDark(r, c))
                for (int y = 0; y < scale; ++y)
                    for (int x = 0; x < scale; ++x)
                        image[static_cast<std::size_t>(((r + 4) * scale + y) * px + (c + 4) * scale + x)] = 0;
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // No row stride is passed, because the rows lie packed at one byte per pixel.
    return ZXing::ReadBarcode({image.data(), px, px, ZXing::ImageFormat::Lum}, hints);
}

// Spells the level the way ZXing reports it in ecLevel(), so the two can be compared as text.
const char* qrLevelName(QrErrorLevel level)
{
    switch (level) {
    case QrErrorLevel::low: return "L";
    case QrErrorLevel::medium: return "M";
    case QrErrorLevel::quartile: return "Q";
    case QrErrorLevel::high: return "H";
    }
    return "?";
}
#endif

TEST(QrMatrixTest, DecodesBackToTheSameTextInEveryModeLevelVersionAndMask)
{
#if !KOLVEN_HAVE_ZXING
    KOLVEN_SKIP_WITHOUT_SETUP("zxing-cpp is not available");
#else
    for (const auto& c : qrCases()) {
        SCOPED_TRACE(c.name);
        const auto forced = QrMatrix::encode(c.text, qrOptionsOf(c));
        ASSERT_TRUE(forced.has_value());
        // Checks that the forced values were really used; a matrix with another version or mask
        // would still decode to the right text.
        EXPECT_EQ(forced->version(), c.version);
        EXPECT_EQ(forced->mask(), c.mask);
        // The application's own profile for the same text: byte mode, level M, own mask choice.
        const auto own = QrMatrix::encode(c.text);
        ASSERT_TRUE(own.has_value());
        // Holds pointers into the two optionals, so the level check below can tell by address
        // which matrix it is looking at.
        for (const auto* m : {&*forced, &*own}) {
            const auto result = qrDecode(*m);
            ASSERT_TRUE(result.isValid()) << "side " << m->side();
            const QByteArray utf8 = c.text.toUtf8();
            // Compares raw bytes rather than the decoded text, which keeps the reader's guess at a
            // character set out of the result.
            EXPECT_EQ(std::string(result.bytes().begin(), result.bytes().end()), utf8.toStdString());
            EXPECT_EQ(result.ecLevel(), m == &*own ? "M" : qrLevelName(c.level));
        }
    }
#endif
}

TEST(QrMatrixTest, MatchesSegnoWhereVersionAndMaskAreForced)
{
    // The system interpreter first: that is where the Debian package installs segno.
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    // Falls back to whatever python3 the PATH offers.
    if (python.isEmpty())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        KOLVEN_SKIP_WITHOUT_SETUP("python3 is not installed");
    nlohmann::json cases = nlohmann::json::array();
    for (const auto& c : qrCases()) {
        const char* level = c.level == QrErrorLevel::low ? "l"
            : c.level == QrErrorLevel::medium              ? "m"
            : c.level == QrErrorLevel::quartile            ? "q"
                                                           : "h";
        const char* mode = c.mode == QrMode::numeric ? "numeric" : c.mode == QrMode::alphanumeric ? "alphanumeric" : "byte";
        // Each case carries its text twice, as a UTF-8 string and as the hex of the same bytes;
        // the script gets the same forced settings that the encoder gets below.
        cases.push_back({{"text", c.text.toStdString()},
                         {"hex", c.text.toUtf8().toHex().toStdString()},
                         {"mode", mode},
                         {"level", level},
                         {"version", c.version},
                         {"mask", c.mask},
                         {"eci", c.eci}});
    }
    QProcess segno;
    segno.start(python, {QStringLiteral(KOLVEN_SOURCE_DIR "/tests/ui/qr_segno.py")});
    ASSERT_TRUE(segno.waitForStarted());
    segno.write(QByteArray::fromStdString(cases.dump()));
    // Signals end of input. A child that reads its input to the end would otherwise keep waiting,
    // and the wait below would run into its 30 seconds.
    segno.closeWriteChannel();
    ASSERT_TRUE(segno.waitForFinished(30000));
    // Exit code 77 means the Python module is absent and leads to a skip; another nonzero code is
    // a failure and shows the script's error output.
    if (segno.exitCode() == 77)
        KOLVEN_SKIP_WITHOUT_SETUP("python3-segno is not installed");
    ASSERT_EQ(segno.exitCode(), 0) << segno.readAllStandardError().toStdString();
    // Dropping empty parts keeps the final newline from counting as a further line.
    const QStringList lines = QString::fromLatin1(segno.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Fatal, because the loop indexes the lines by case number: line i belongs to row i of the
    // table.
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(qrCases().size()));
    for (std::size_t i = 0; i < qrCases().size(); ++i) {
        const auto& c = qrCases()[i];
        SCOPED_TRACE(c.name);
        const auto m = QrMatrix::encode(c.text, qrOptionsOf(c));
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(qrBits(*m).toStdString(), lines[static_cast<qsizetype>(i)].toStdString());
    }
}

TEST(QrMatrixTest, PicksTheSmallestVersionAtLevelM)
{
    // Each pair straddles a limit. Version 1 at level M holds 16 codewords, 128 bits: less 4 for
    // the mode and 8 for the count, 116 bits remain, enough for 14 bytes. The ECI header costs 12
    // bits more, leaving 104 bits or 13 bytes. From version 10 on the count takes 16 bits, so
    // version 40 ends at (18672 - 20) / 8, rounded down to 2331, or 2330 with ECI.
    const struct {
        int bytes;
        bool eci;
        std::optional<int> version;
    } cases[] = {
        {0, false, 1},     {14, false, 1},  {15, false, 2},  {13, true, 1},   {14, true, 2},
        {180, false, 9},   {181, false, 10}, {2331, false, 40}, {2332, false, std::nullopt},
        {2330, true, 40},  {2331, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << (c.eci ? " with ECI" : ""));
        QrOptions o;
        o.eci = c.eci;
        const auto m = QrMatrix::encodeBytes(QByteArray(c.bytes, 'a'), o);
        // Fatal, so that the version is compared only when both sides have one.
        ASSERT_EQ(m.has_value(), c.version.has_value());
        if (m)
            EXPECT_EQ(m->version(), *c.version);
    }
    // Text of the ECI kind (a code unit above 255) is refused above 2330 UTF-8 bytes.
    EXPECT_TRUE(QrMatrix::encode(QString(2327, QLatin1Char('a')) + QStringLiteral("\u20AC")).has_value());
    // The euro sign takes three bytes: 2327 + 3 = 2330 above still fits, 2328 + 3 = 2331 here does
    // not, although 2331 bytes without the header would.
    EXPECT_FALSE(QrMatrix::encode(QString(2328, QLatin1Char('a')) + QStringLiteral("\u20AC")).has_value());
    // A side is 17 + 4 * version modules, so 177 shows that version 40 was chosen.
    EXPECT_EQ(QrMatrix::encode(QString(2331, QLatin1Char('a')))->side(), 177);
}

TEST(QrMatrixTest, WritesTheEmptyTextAsModeCountTerminatorAndPads)
{
    const auto words = qr_detail::byteCodewords({}, false, 1, QrErrorLevel::medium);
    ASSERT_TRUE(words.has_value());
    ASSERT_EQ(words->size(), 16U);
    // 0100 0000 0000 0000 (mode, count 0, terminator), then 236, 17, ...
    EXPECT_EQ((*words)[0], 0x40);
    EXPECT_EQ((*words)[1], 0x00);
    // The header fills exactly two words (4 + 8 + 4 bits), so padding starts at index 2 and even
    // indexes hold 236.
    for (std::size_t i = 2; i < words->size(); ++i)
        EXPECT_EQ((*words)[i], i % 2 == 0 ? 236 : 17) << i;
    EXPECT_EQ(QrMatrix::encode(QString())->side(), 21);
}

// Compares automatic encodes with ones where the header is forced on or off. The bytes passed are
// UTF-8 in each case: U+00E9 goes out as two bytes without a header, while the euro sign and both
// surrogates of the emoji lie above 255 and bring the header in.
TEST(QrMatrixTest, CarriesTheEciHeaderOnlyAboveLatin1)
{
    const auto plain = [](const QString& t) {
        QrOptions o;
        o.eci = false;
        return QrMatrix::encodeBytes(t.toUtf8(), o);
    };
    const auto withEci = [](const QString& t) {
        QrOptions o;
        o.eci = true;
        return QrMatrix::encodeBytes(t.toUtf8(), o);
    };
    const QString e = QStringLiteral("\u00E9");
    const QString euro = QStringLiteral("\u20AC");
    const QString rocket = QStringLiteral("\U0001F680");
    EXPECT_EQ(QrMatrix::encode(e), plain(e));
    EXPECT_EQ(QrMatrix::encode(euro), withEci(euro));
    EXPECT_EQ(QrMatrix::encode(rocket), withEci(rocket));
    const auto words = qr_detail::byteCodewords(euro.toUtf8(), true, 1, QrErrorLevel::medium);
    // 0111 (ECI), 00011010 (26), 0100 (byte mode)
    EXPECT_EQ((*words)[0], 0x71);
    // The 26 straddles the word boundary: its upper half ends the first word, 0111 0001, and its
    // lower half starts the second, 1010 0100.
    EXPECT_EQ((*words)[1], 0xA4);
}

TEST(QrMatrixTest, PlacesAlignmentAndVersionInformationByVersion)
{
    EXPECT_TRUE(qr_detail::alignmentCentres(1).empty());
    EXPECT_EQ(qr_detail::alignmentCentres(2), (std::vector<int>{6, 18}));
    EXPECT_EQ(qr_detail::alignmentCentres(7), (std::vector<int>{6, 22, 38}));
    // The gaps need not be equal: here the first is 28 and the later ones are 26, so a plain even
    // division would miss these centres.
    EXPECT_EQ(qr_detail::alignmentCentres(32), (std::vector<int>{6, 34, 60, 86, 112, 138}));
    EXPECT_EQ(qr_detail::alignmentCentres(40), (std::vector<int>{6, 30, 58, 86, 114, 142, 170}));
    // The version sits above 12 check bits: 0x07C94 >> 12 is 7.
    EXPECT_EQ(qr_detail::versionBits(7), 0x07C94);
    // Level M and mask 0 are both written as zero bits, so what remains is the fixed pattern that
    // format information is XORed with. Level L has the bits 01, which also changes the check
    // bits.
    EXPECT_EQ(qr_detail::formatBits(QrErrorLevel::medium, 0), 0x5412);
    EXPECT_EQ(qr_detail::formatBits(QrErrorLevel::low, 0), 0x77C4);

    // The one alignment pattern of version 2: dark centre, light ring, dark outer ring at (18, 18).
    QrOptions o;
    // The mask is left to the encoder, since masking doesn't touch the alignment pattern.
    o.version = 2;
    const auto m = QrMatrix::encode(QStringLiteral("alignment"), o);
    ASSERT_EQ(m->side(), 25);
    EXPECT_TRUE(m->isDark(18, 18));
    EXPECT_FALSE(m->isDark(17, 18));
    EXPECT_FALSE(m->isDark(19, 19));
    EXPECT_TRUE(m->isDark(16, 16));
    EXPECT_TRUE(m->isDark(20, 18));

    // Version 6 leaves the version area to data; version 7 writes 0x07C94 there.
    o.version = 7;
    const auto v7 = QrMatrix::encode(QStringLiteral("version"), o);
    // Bit i goes to row i / 3 and column side - 11 + i % 3, and to the transposed place for the
    // second copy. With a side of 45, bit 2 lands at (0, 36) and (36, 0), and it is set in
    // 0x07C94.
    for (int i = 0; i < 18; ++i) {
        const bool bit = ((0x07C94 >> i) & 1) != 0;
        EXPECT_EQ(v7->isDark(i / 3, v7->side() - 11 + i % 3), bit) << i;
        EXPECT_EQ(v7->isDark(v7->side() - 11 + i % 3, i / 3), bit) << i;
    }
}

TEST(QrMatrixTest, RefusesDataTheModeOrVersionCannotCarry)
{
    QrOptions numeric;
    numeric.mode = QrMode::numeric;
    EXPECT_FALSE(QrMatrix::encode(QStringLiteral("12a"), numeric));
    QrOptions alnum;
    alnum.mode = QrMode::alphanumeric;
    EXPECT_FALSE(QrMatrix::encode(QStringLiteral("lower"), alnum));
    QrOptions tiny;
    // Version 1 at level H has 9 codewords, 72 bits; 12 go to the header, and the 60 left hold 7
    // bytes but not 8.
    tiny.version = 1;
    tiny.level = QrErrorLevel::high;
    EXPECT_TRUE(QrMatrix::encode(QString(7, QLatin1Char('x')), tiny));
    EXPECT_FALSE(QrMatrix::encode(QString(8, QLatin1Char('x')), tiny));
    QrOptions bad;
    // The first number past the eight masks, 0 to 7.
    bad.mask = 8;
    EXPECT_FALSE(QrMatrix::encode(QStringLiteral("x"), bad));
}

TEST(QrMatrixTest, SameTextGivesTheSameMatrixAndTheLowestScoringMask)
{
    const QString text = QStringLiteral("https://example.com/subscribe?token=0123456789");
    const auto a = QrMatrix::encode(text);
    const auto b = QrMatrix::encode(text);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    // The chosen mask scores no higher than any other, and strictly lower than every lower mask.
    // Scores are taken before format information is written, so compare on forced encodes with
    // format areas cleared.
    auto scoreOf = [&](int mask) {
        // Fixes the version to the one already chosen, so the scores differ by mask alone.
        QrOptions o;
        o.version = a->version();
        o.mask = mask;
        auto m = QrMatrix::encode(text, o);
        std::vector<std::uint8_t> grid = m->modules();
        const int n = m->side();
        auto light = [&](int r, int c) { grid[static_cast<std::size_t>(r * n + c)] = QrMatrix::kLight; };
        for (int i = 0; i < 9; ++i) {
            // Index 6 is where the timing patterns cross row 8 and column 8; those modules belong
            // to the scored grid and stay as they are.
            if (i != 6) {
                light(i, 8);
                light(8, i);
            }
        }
        // Clears the second copy of the format information. At i = 7 the column part also reaches
        // (n - 8, 8), the module that is dark in every code.
        for (int i = 0; i < 8; ++i) {
            light(8, n - 1 - i);
            light(n - 1 - i, 8);
        }
        return qr_detail::penalty(grid, n);
    };
    const double chosen = scoreOf(a->mask());
    for (int mask = 0; mask < 8; ++mask) {
        // The strict comparison for lower numbers pins down ties: among equal scores the lowest
        // mask has to win.
        if (mask < a->mask())
            EXPECT_GT(scoreOf(mask), chosen) << mask;
        else
            EXPECT_GE(scoreOf(mask), chosen) << mask;
    }
}

} // namespace
