/*
 * Checks how text, bytes and files become documents, and how ropes and line lists avoid repeated
 * native work. Short text is passed on directly and kept by the document, while long text is
 * converted to bytes, which are uploaded in chunks once they exceed one chunk. Line breaks are
 * normalised on the way in, and native failures surface as editor errors at document level.
 * Counters in the fixture show which path was taken and whether each upload was released.
 */
#include "edrovin/document_lines.h"
#include "edrovin/editor_errors.h"
#include "editor_test_support.h"
#include "platform/runtime/atomic_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

using namespace kolven::edrovin;
using namespace kolven::edrovin::test;
using kolven::runtime::blockOn;

namespace {

// Each test gets a new fixture and with it new counters. SetUp runs before every test, so the
// initialisation has to tolerate being repeated.
class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override { ensureVelkarInit(); }
    CountingNatives natives;
};

TEST_F(DocumentTest, ShortTextIsNormalisedAndKept)
{
    // 131071 units stay on the direct path.
    QString text = QStringLiteral("a\r\nb");
    text += QString(131071 - text.size(), QLatin1Char('x'));
    EdrovinDocument doc = blockOn(EdrovinDocument::fromText(text));
    ASSERT_TRUE(doc.text().has_value());
    EXPECT_TRUE(doc.text()->startsWith(QStringLiteral("a\nb")));
    // One less than the input, because the CRLF shrinks to a single LF.
    EXPECT_EQ(doc.rope().length(), 131070);
    EXPECT_EQ(natives.fromUtf8Calls, 0);
}

TEST_F(DocumentTest, LargeTextGoesThroughBytesAndIsNotKept)
{
    QString text = QStringLiteral("a\r\nb");
    // The limit applies to the length before normalisation: the 132072 - 1000 = 131072 units
    // shrink to 131071 afterwards, yet the text takes the byte path.
    text += QString(131072 - text.size(), QLatin1Char('x'));
    EdrovinDocument doc = blockOn(EdrovinDocument::fromText(text));
    EXPECT_FALSE(doc.text().has_value());
    EXPECT_EQ(natives.fromUtf8Calls, 1);
    EXPECT_EQ(doc.rope().getLineText(0), QStringLiteral("a"));
}

TEST_F(DocumentTest, ImportsBytesInChunksAboveTheLimit)
{
    const QByteArray exact(Rope::kUploadChunk, 'a');
    Rope one = blockOn(Rope::fromUtf8(exact));
    EXPECT_EQ(natives.fromUtf8Calls, 1);
    EXPECT_TRUE(natives.pushes.empty());
    EXPECT_EQ(one.length(), Rope::kUploadChunk);

    // A multi-byte character cut between the two chunks still decodes as one.
    QByteArray over(Rope::kUploadChunk - 1, 'a');
    // The character has two bytes, so the total is one byte over a chunk: the first push ends with
    // its first byte and the second push carries only the other.
    over += QStringLiteral("é").toUtf8();
    Rope two = blockOn(Rope::fromUtf8(over));
    EXPECT_EQ(natives.pushes, (std::vector<qsizetype>{Rope::kUploadChunk, 1}));
    EXPECT_EQ(natives.finishes, 1);
    EXPECT_EQ(natives.uploadsReleased, 1);
    // The length counts UTF-16 units, not bytes, so the two-byte character adds 1 to the
    // kUploadChunk - 1 letters.
    EXPECT_EQ(two.length(), Rope::kUploadChunk);
    EXPECT_EQ(two.substring(Rope::kUploadChunk - 1), QStringLiteral("é"));
}

TEST_F(DocumentTest, FailingPushReleasesTheUploadAndReportsAFormatError)
{
    // One byte more than a chunk needs two pushes, so the failure comes when part of the data is
    // already uploaded.
    natives.failPush = 2;
    const QByteArray bytes(Rope::kUploadChunk + 1, 'a');
    // The rope lets the native error through; the document call further down turns it into an
    // EditorFormatError.
    EXPECT_THROW(blockOn(Rope::fromUtf8(bytes)), kolven::velkar::EditorOpenFailure);
    EXPECT_EQ(natives.uploadsReleased, 1);
    EXPECT_EQ(natives.finishes, 0);

    // Gives the second import an empty log like the first one had; failPush is still 2.
    natives.pushes.clear();
    try {
        blockOn(EdrovinDocument::fromUtf8(bytes));
        FAIL() << "no error";
    } catch (const EditorFormatError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("bad chunk"));
    }
    // The counter runs on from the first import, so 2 means one release for each failed upload.
    EXPECT_EQ(natives.uploadsReleased, 2);
}

TEST_F(DocumentTest, OpenFileErrorsByKind)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.yaml"));
    try {
        blockOn(EdrovinDocument::openFile(missing));
        FAIL() << "no error";
    } catch (const kolven::runtime::FileSystemException& e) {
        EXPECT_EQ(e.path(), missing);
        EXPECT_EQ(e.osError(), ENOENT);
    }

    const QString latin1 = dir.filePath(QStringLiteral("latin1.yaml"));
    QFile f(latin1);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The byte E9 is a letter in Latin-1, but in UTF-8 it must be followed by continuation bytes,
    // and a line feed is not one.
    f.write("caf\xe9\n");
    f.close();
    EXPECT_THROW(blockOn(EdrovinDocument::openFile(latin1)), EditorFormatError);

    // A directory cannot be read as a document.
    try {
        blockOn(EdrovinDocument::openFile(dir.path()));
        FAIL() << "no error";
    } catch (const kolven::runtime::FileSystemException& e) {
        EXPECT_EQ(e.path(), dir.path());
        // Only excludes "not found", since the exact code for reading a directory depends on the
        // platform.
        EXPECT_NE(e.osError(), ENOENT);
    }

    const QString good = dir.filePath(QStringLiteral("good.yaml"));
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("a: 1\r\nb: 2\n");
    g.close();
    EdrovinDocument doc = blockOn(EdrovinDocument::openFile(good));
    // Even a short file is not kept as text, unlike a short string passed to fromText().
    EXPECT_FALSE(doc.text().has_value());
    EXPECT_EQ(doc.rope().getText(), QStringLiteral("a: 1\nb: 2\n"));
}

TEST_F(DocumentTest, RopeCachesLengthAndLineCountUntilAnEdit)
{
    Rope rope = Rope::fromText(QStringLiteral("ab\ncd"));
    const int before = natives.calls->reads;
    EXPECT_EQ(rope.length(), 5);
    EXPECT_EQ(rope.lineCount(), 2);
    EXPECT_EQ(rope.length(), 5);
    EXPECT_EQ(rope.lineCount(), 2);
    // Four queries cost two native reads, one for the length and one for the line count.
    EXPECT_EQ(natives.calls->reads - before, 2);
    rope.insert(5, QStringLiteral("\n"));
    // A trailing line break opens a new empty line, hence 3, and the edit makes the cached count
    // invalid, which costs one more read.
    EXPECT_EQ(rope.lineCount(), 3);
    EXPECT_EQ(natives.calls->reads - before, 3);
}

TEST_F(DocumentTest, DocumentLinesFetchWholeChunksOnce)
{
    QStringList lines;
    for (int i = 0; i < 600; ++i)
        lines << QString::number(i);
    std::vector<std::pair<std::int64_t, std::int64_t>> fetched;
    const DocumentLines doc(600, [&](std::int64_t start, std::int64_t end) {
        fetched.emplace_back(start, end);
        // The end is exclusive, so end - start is the number of lines to return.
        return lines.mid(start, end - start);
    });
    EXPECT_EQ(doc[599], QStringLiteral("599"));
    EXPECT_EQ(doc[513], QStringLiteral("513"));
    // Chunks have 256 lines; 513 and 599 both lie in the last one, which is cut off at 600, so a
    // single fetch serves both.
    EXPECT_EQ(fetched, (std::vector<std::pair<std::int64_t, std::int64_t>>{{512, 600}}));
    EXPECT_THROW((void)doc[600], EditorRangeError);
    EXPECT_THROW((void)doc[-1], EditorRangeError);
}

TEST_F(DocumentTest, DocumentLinesScansBothWaysAndCopiesShareChunks)
{
    QStringList lines;
    for (int i = 0; i < 600; ++i)
        lines << QString::number(i);
    int fetches = 0;
    const DocumentLines doc(600, [&](std::int64_t start, std::int64_t end) {
        ++fetches;
        return lines.mid(start, end - start);
    });
    for (int i = 599; i >= 0; --i)
        ASSERT_EQ(doc[i], lines[i]);
    const DocumentLines copy = doc;
    // Reads from opposite ends through both objects, so keeping only the latest chunk, or separate
    // chunks per copy, would cause more fetches.
    for (int i = 0; i < 600; i += 7) {
        ASSERT_EQ(copy[i], lines[i]);
        ASSERT_EQ(doc[599 - i], lines[599 - i]);
    }
    // 600 lines in chunks of 256 make three: 0 to 256, 256 to 512 and 512 to 600.
    EXPECT_EQ(fetches, 3);
}

} // namespace
