/*
 * Compares the rope, used through RopeBridge, with a plain list of code points that is simple
 * enough to trust by reading. Seeded random edits go to both, and after a set number of steps
 * expectSame compares text, lines and slices; the run repeats with the vector scans switched off.
 * The other tests pin small texts, snapshots, refusals of malformed UTF-8, file opening, chunked
 * uploads and CRLF handling. The scan switch is shared by the process, so the tests that change it
 * put it back at the end.
 */
#include "platform/velkar/rope.h"
#include "platform/velkar/rope_bridge.h"
#include "support/case_names.h"
#include "support/test_paths.h"
#include "velkar_test_init.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace kolven::velkar;
using kolven::runtime::blockOn;

namespace {

// Plain model: the text as code points, lines split at "\n" only.
struct Model {
    // One element per code point, so indexes match the rope's offsets. A QString would count 😀 as
    // two.
    std::u32string text;

    static std::u32string decode(const QString& s)
    {
        const auto ucs4 = s.toUcs4();
        return {reinterpret_cast<const char32_t*>(ucs4.constData()), static_cast<std::size_t>(ucs4.size())};
    }
    static QString encode(std::u32string_view s) { return QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size())); }

    // Offset 0 is in the list even for empty text, so there is at least one line. "a\nb\n" gives
    // 0, 2 and 4: a final line feed opens an empty last line.
    std::vector<std::size_t> lineStarts() const
    {
        std::vector<std::size_t> starts{0};
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == U'\n')
                starts.push_back(i + 1);
        return starts;
    }
};

// Random joins put a "\r" piece before a "\n" piece too. Text given to create or insert keeps its
// carriage returns, so "a\r\n" has the line "a\r".
const QString kPieces[] = {
    QStringLiteral("a"), QStringLiteral("word "), QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r"),
    QString::fromUtf8("é"), QString::fromUtf8("日本"), QString::fromUtf8("😀"), QString::fromUtf8("x😀y\n"),
    QStringLiteral("\tindent: 1\n"),
};

QString randomText(std::mt19937& rng, int pieces)
{
    QString out;
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
    for (int i = 0; i < pieces; ++i)
        out += kPieces[pick(rng)];
    return out;
}

// Compares the sizes first, since the random offsets and line numbers below are drawn from the
// model and must be valid in the rope too. An ASSERT here leaves this helper, not the calling
// test.
void expectSame(const RopeBridge& rope, const Model& model, std::mt19937& rng)
{
    ASSERT_EQ(rope.lenChars(), model.text.size());
    const auto starts = model.lineStarts();
    ASSERT_EQ(rope.lenLines(), starts.size());
    ASSERT_EQ(rope.getText(), Model::encode(model.text));
    // The upper bound is included, so the offset just past the last character is probed as well.
    std::uniform_int_distribution<std::size_t> offset(0, model.text.size());
    std::uniform_int_distribution<std::size_t> lineIndex(0, starts.size() - 1);
    for (int probe = 0; probe < 8; ++probe) {
        const std::size_t c = offset(rng);
        const auto expectedLine = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), c) - starts.begin()) - 1;
        ASSERT_EQ(rope.charToLine(c), expectedLine) << "offset " << c;
        const std::size_t l = lineIndex(rng);
        ASSERT_EQ(rope.lineToChar(l), starts[l]);
        const std::size_t lineEnd = l + 1 < starts.size() ? starts[l + 1] - 1 : model.text.size();
        ASSERT_EQ(rope.line(l), Model::encode(std::u32string_view(model.text).substr(starts[l], lineEnd - starts[l])));
        const std::size_t a = offset(rng);
        const std::size_t b = offset(rng);
        // Puts the two offsets in order; equal ones ask for an empty slice.
        const auto [s, e] = std::minmax(a, b);
        ASSERT_EQ(rope.slice(s, e), Model::encode(std::u32string_view(model.text).substr(s, e - s)));
    }
    const std::size_t first = lineIndex(rng);
    // The end is exclusive and clamped, so near the end of the text fewer than five lines are
    // compared.
    const std::size_t last = std::min(starts.size(), first + 5);
    QStringList expectedLines;
    for (std::size_t l = first; l < last; ++l) {
        const std::size_t lineEnd = l + 1 < starts.size() ? starts[l + 1] - 1 : model.text.size();
        expectedLines.append(Model::encode(std::u32string_view(model.text).substr(starts[l], lineEnd - starts[l])));
    }
    ASSERT_EQ(rope.cachedLinesRange(first, last), expectedLines);
}

} // namespace

// Random edits and queries against the model; the whole text is compared every checkEvery steps.
void runAgainstModel(std::uint32_t seed, int initialPieces, int steps, int checkEvery, int minDepth)
{
    test_support::ensureVelkarInit();
    // The fixed seed makes a failing step repeatable.
    std::mt19937 rng(seed);
    const QString initial = randomText(rng, initialPieces);
    auto rope = RopeBridge::create(initial);
    Model model{Model::decode(initial)};

    // A snapshot with the text it must still have after all later edits.
    struct Frozen {
        std::shared_ptr<RopeBridge> rope;
        QString text;
    };
    std::vector<Frozen> snapshots;

    // Makes sure the starting text is big enough to reach the inner levels this run is meant to
    // cover.
    EXPECT_GE(rope->read().depth(), minDepth);
    for (int step = 0; step < steps; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Built anew in each step because the text length changes. The end is included, so
        // appending happens too.
        std::uniform_int_distribution<std::size_t> offset(0, model.text.size());
        // Values 0 to 4 insert, with 0 adding 200 pieces instead of 3. Values 5 to 8 remove, with
        // 5 taking up to 2000 characters instead of 20. A 9 takes a snapshot until there are six,
        // then does nothing.
        const int action = std::uniform_int_distribution<int>(0, 9)(rng);
        if (action < 5) {
            const std::size_t at = offset(rng);
            const QString piece = randomText(rng, action == 0 ? 200 : 3);
            rope->insert(at, piece);
            model.text.insert(at, Model::decode(piece));
        } else if (action < 9) {
            const std::size_t a = offset(rng);
            const std::size_t len = std::uniform_int_distribution<std::size_t>(0, action == 5 ? 2000 : 20)(rng);
            // Clamped to the end of the text; a equal to b is an empty removal and must change
            // nothing.
            const std::size_t b = std::min(model.text.size(), a + len);
            rope->remove(a, b);
            model.text.erase(a, b - a);
        } else if (snapshots.size() < 6) {
            snapshots.push_back({rope->snapshot(), Model::encode(model.text)});
        }
        // Step 0 is checked in every run. With 25 and 600 steps, 24 steps are compared.
        if (step % checkEvery != 0)
            continue;
        expectSame(*rope, model, rng);

        // The live rope with a pending one-line edit spliced in against a rope of the result.
        const std::size_t s = std::uniform_int_distribution<std::size_t>(0, model.text.size())(rng);
        const std::size_t len = std::min<std::size_t>(model.text.size() - s, 4);
        const QString splice = randomText(rng, 1);
        std::u32string edited = model.text;
        edited.replace(s, len, Model::decode(splice));
        auto other = RopeBridge::create(Model::encode(edited));
        // Asks whether the live rope, with len characters at s replaced by the splice, equals the
        // other one, without changing it.
        ASSERT_TRUE(rope->sameText(*other, s, len, splice));
        // With no edit the ropes may still be equal, as when "a" at the end is replaced by "a", so
        // the expected answer comes from the model.
        ASSERT_EQ(rope->sameText(*other, 0, 0, {}), edited == model.text);
    }
    // The last steps may have fallen between two checks.
    expectSame(*rope, model, rng);
    for (const Frozen& f : snapshots)
        EXPECT_EQ(f.rope->getText(), f.text);
    // Bounds the height after all the splitting and removing, so edits cannot make the tree ever
    // deeper.
    EXPECT_LE(rope->read().depth(), 6);
}

TEST(Rope, RandomEditsMatchAPlainStringModel)
{
    runAgainstModel(20261216, 3000, 2500, 1, 2);
    // Large enough for several inner levels, where counts are read through the parents.
    runAgainstModel(7, 150000, 600, 25, 3);
}

TEST(Rope, PortableScansMatchAPlainStringModel)
{
    // The same edits and queries with the leaf scans that run where there is no vector unit.
    const bool vector = Rope::useVectorScans(true);
    Rope::useVectorScans(false);
    runAgainstModel(99, 3000, 1500, 1, 2);
    runAgainstModel(11, 150000, 300, 25, 3);
    Rope::useVectorScans(vector);
}

TEST(Rope, LargeBytesDecodeToTheirNormalisedText)
{
    test_support::ensureVelkarInit();
    // Many leaves and many 32-byte blocks, with CRLF, lone CR and multi-byte characters
    // falling on every kind of cut.
    std::mt19937 rng(5);
    std::string bytes;
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
    while (bytes.size() < 300000)
        bytes += kPieces[pick(rng)].toStdString();
    // The raw bytes go to the rope, which must drop the CR of each pair by itself and arrive at
    // this text.
    const std::string expected = normalizeCrlf(bytes);
    const auto lines = static_cast<std::uint64_t>(std::count(expected.begin(), expected.end(), '\n')) + 1;
    const bool vector = Rope::useVectorScans(true);
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "vector scans" : "portable scans");
        Rope::useVectorScans(on);
        auto rope = RopeBridge::fromUtf8Now(bytes);
        EXPECT_EQ(rope->getText(), QString::fromStdString(expected));
        EXPECT_EQ(rope->lenLines(), lines);
        EXPECT_EQ(rope->lenChars(), static_cast<std::uint64_t>(QString::fromStdString(expected).toUcs4().size()));

        // A bad byte is reported where it is, near the start, past the first checked stretch
        // and at the very end.
        for (std::size_t want : {std::size_t{10}, std::size_t{70001}, bytes.size() - 1}) {
            std::size_t at = want;
            // Steps back until this byte and the one before it are ASCII. Overwriting a byte
            // inside é or 😀 would break that character, and the error could be reported at its
            // start instead of here.
            while (static_cast<unsigned char>(bytes[at]) >= 0x80 || static_cast<unsigned char>(bytes[at - 1]) >= 0x80)
                --at;
            std::string bad = bytes;
            // The byte 0xFF occurs nowhere in valid UTF-8.
            bad[at] = '\xff';
            try {
                (void)RopeBridge::fromUtf8Now(bad);
                ADD_FAILURE() << "accepted a bad byte at " << at;
            } catch (const EditorOpenFailure& f) {
                EXPECT_EQ(f.error().kind, EditorOpenErrorKind::notUtf8);
                // The position counts bytes of the input as given, before CRLF pairs shrink.
                EXPECT_EQ(f.error().message, QStringLiteral("Invalid UTF-8 at byte %1").arg(at));
            }
        }
    }
    Rope::useVectorScans(vector);
}

TEST(Rope, SmallTextsLinesAndEnds)
{
    test_support::ensureVelkarInit();
    auto empty = RopeBridge::create({});
    EXPECT_EQ(empty->lenChars(), 0u);
    // Empty text still has one line, and offset 0 is valid in it.
    EXPECT_EQ(empty->lenLines(), 1u);
    EXPECT_EQ(empty->charToLine(0), 0u);
    EXPECT_EQ(empty->line(0), QString());

    auto two = RopeBridge::create(QStringLiteral("a\nb"));
    EXPECT_EQ(two->lenChars(), 3u);
    EXPECT_EQ(two->lenLines(), 2u);
    EXPECT_EQ(two->lineToChar(1), 2u);
    EXPECT_EQ(two->line(0), QStringLiteral("a"));
    // Offset 3 is the end of the text and belongs to the last line.
    EXPECT_EQ(two->charToLine(3), 1u);

    auto trailing = RopeBridge::create(QString::fromUtf8("😀\n"));
    // The emoji is one character here, although it takes two UTF-16 units and four UTF-8 bytes.
    EXPECT_EQ(trailing->lenChars(), 2u);
    EXPECT_EQ(trailing->lenLines(), 2u);
    EXPECT_EQ(trailing->line(1), QString());
    EXPECT_EQ(trailing->cachedLinesRange(0, 2), (QStringList{QString::fromUtf8("😀"), QString()}));

    auto snap = two->snapshot();
    two->insert(1, QStringLiteral("zz"));
    EXPECT_EQ(two->getText(), QStringLiteral("azz\nb"));
    EXPECT_EQ(snap->getText(), QStringLiteral("a\nb"));
    EXPECT_TRUE(snap->sameText(*RopeBridge::create(QStringLiteral("a\nb")), 0, 0, {}));
    EXPECT_FALSE(snap->sameText(*two, 0, 0, {}));

    two->dispose();
    // Disposing ends the use of this rope alone. The snapshot stands on its own and must still
    // answer.
    EXPECT_THROW((void)two->lenChars(), VelkarStateError);
    EXPECT_EQ(snap->lenChars(), 3u);
}

namespace {

// The kind of a failed open, or nothing when it opened.
template<typename Task>
std::optional<EditorOpenErrorKind> openError(Task task)
{
    try {
        blockOn(std::move(task));
    } catch (const EditorOpenFailure& f) {
        EXPECT_FALSE(f.error().message.isEmpty());
        return f.error().kind;
    }
    return std::nullopt;
}

struct NotUtf8 {
    const char* name;
    QByteArray bytes;
    friend void PrintTo(const NotUtf8& c, std::ostream* os) { *os << c.name; }
};

class RopeNotUtf8 : public ::testing::TestWithParam<NotUtf8> { };

} // namespace

TEST_P(RopeNotUtf8, BytesAreRefused)
{
    test_support::ensureVelkarInit();
    EXPECT_EQ(openError(RopeBridge::fromUtf8(GetParam().bytes)), EditorOpenErrorKind::notUtf8);
}

// The overlong case spells "/" in two bytes, and the surrogate case encodes U+D800. Both have
// well-formed lead and continuation bytes, so a check of the bit patterns alone would let them
// through. The last case lacks the third byte its lead announces.
INSTANTIATE_TEST_SUITE_P(Rope, RopeNotUtf8,
                         ::testing::Values(NotUtf8{"invalid byte", QByteArray("ok\xff")},
                                           NotUtf8{"overlong", QByteArray("\xc0\xaf")},
                                           NotUtf8{"encoded surrogate", QByteArray("\xed\xa0\x80")},
                                           NotUtf8{"cut sequence", QByteArray("\xe2\x82")}),
                         kolven::case_tables::CaseName());

TEST(Rope, BytesFilesAndUploads)
{
    test_support::ensureVelkarInit();
    // CRLF from outside becomes one line break; a lone CR stays a character.
    auto rope = blockOn(RopeBridge::fromUtf8(QByteArray("a\r\nb\rc\n")));
    EXPECT_EQ(rope->getText(), QStringLiteral("a\nb\rc\n"));
    // The lines are "a", "b\rc" and the empty one after the final line feed.
    EXPECT_EQ(rope->lenLines(), 3u);
    EXPECT_EQ(blockOn(rope->utf8Bytes()), QByteArray("a\nb\rc\n"));

    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.yaml"));
    const QString latin = dir.filePath(QStringLiteral("latin.yaml"));
    for (const auto& [path, bytes] : {std::pair{good, QByteArray("mode: rule\r\n")}, std::pair{latin, QByteArray("caf\xe9")}}) {
        // The file object closes at the end of each round, so the bytes are on disk before
        // openFile reads them.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    EXPECT_EQ(blockOn(RopeBridge::openFile(good))->getText(), QStringLiteral("mode: rule\n"));
    EXPECT_EQ(openError(RopeBridge::openFile(latin)), EditorOpenErrorKind::notUtf8);
    EXPECT_EQ(openError(RopeBridge::openFile(dir.filePath(QStringLiteral("missing.yaml")))), EditorOpenErrorKind::notFound);
    // A directory exists but cannot be read as a file, so its kind differs from that of a missing
    // path.
    EXPECT_EQ(openError(RopeBridge::openFile(dir.path())), EditorOpenErrorKind::unreadable);

    // A character straddling the transfer cut decodes as one.
    constexpr int kTransfer = 262144;
    // After 262143 letters, the first push ends with the lead byte of the emoji and the second
    // begins with its other three.
    QByteArray big(kTransfer - 1, 'x');
    big += QByteArray("\xf0\x9f\x98\x80") + "\nend";
    auto upload = RopeUpload::create(static_cast<std::uint64_t>(big.size()));
    blockOn(upload->push(big.left(kTransfer)));
    blockOn(upload->push(big.mid(kTransfer)));
    auto joined = blockOn(upload->finish());
    upload->dispose();
    // 262143 letters, one emoji and the four characters of "\nend" make 262148.
    EXPECT_EQ(joined->lenChars(), static_cast<std::uint64_t>(kTransfer - 1 + 1 + 4));
    EXPECT_EQ(joined->slice(kTransfer - 1, kTransfer), QString::fromUtf8("😀"));
    EXPECT_EQ(joined->line(1), QStringLiteral("end"));

    // The three bytes end inside a character. The push accepts that, since more could follow, and
    // finish is where it becomes an error.
    auto broken = RopeUpload::create(4);
    blockOn(broken->push(QByteArray("ab\xe2")));
    EXPECT_EQ(openError(broken->finish()), EditorOpenErrorKind::notUtf8);
}

namespace {

struct CrlfCase {
    const char* name;
    std::string in;
    std::string out;
    friend void PrintTo(const CrlfCase& c, std::ostream* os) { *os << c.name; }
};

class RopeCrlf : public ::testing::TestWithParam<CrlfCase> { };

} // namespace

TEST_P(RopeCrlf, BecomesLfAndEveryOtherCarriageReturnStays)
{
    EXPECT_EQ(kolven::velkar::normalizeCrlf(GetParam().in), GetParam().out);
}

// A carriage return goes only when a line feed follows directly: in "a\r\r\nb" the second one is
// dropped and the first stays. The cases with pairs and returns at the very start or end cover the
// places where looking at a neighbour could run off the text.
INSTANTIATE_TEST_SUITE_P(Rope, RopeCrlf,
                         ::testing::Values(CrlfCase{"empty", "", ""},
                                           CrlfCase{"line feeds only", "plain\nlines\n", "plain\nlines\n"},
                                           CrlfCase{"one pair", "\r\n", "\n"},
                                           CrlfCase{"pairs and an empty line", "a\r\nb\r\n\r\nc", "a\nb\n\nc"},
                                           CrlfCase{"lone returns stay", "lone\rcr\r", "lone\rcr\r"},
                                           CrlfCase{"return before a pair", "a\r\r\nb", "a\r\nb"},
                                           CrlfCase{"pair first, return last", "\r\nx\r", "\nx\r"},
                                           CrlfCase{"feed, pair and return mixed", "a\n\r\n\rb\r\n", "a\n\n\rb\n"}),
                         kolven::case_tables::CaseName());
