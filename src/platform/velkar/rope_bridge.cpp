/*
 * Puts a mutex and a disposable lifetime around a Rope and converts between QString's UTF-16 and
 * the rope's UTF-8. Edits and queries run on the calling thread under the lock; loading,
 * validating and exporting whole texts go to a worker. Work that leaves the lock takes a copy of
 * the rope through read(), so later edits or disposal can't disturb it. Uploads gather raw bytes
 * under their own lock and become a rope once, in finish(). Offsets pass through unconverted as
 * code points, not QString indices: an emoji outside the BMP counts as 1 here but 2 in a QString.
 */
#include "platform/velkar/rope_bridge.h"

#include "platform/runtime/task.h"
#include "platform/velkar/editor_helpers.h"
#include "platform/velkar/velkar_lib.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace kolven::velkar {

namespace {

std::string toUtf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString textOf(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

VelkarStateError disposedError() { return VelkarStateError(QStringLiteral("The rope has been disposed")); }

} // namespace

RopeBridgeImpl::RopeBridgeImpl(Rope rope) : m_rope(std::move(rope)) { }

// Line breaks are kept as given: unlike the byte loaders, this path doesn't turn "\r\n" into "\n".
std::shared_ptr<RopeBridge> RopeBridge::create(const QString& text)
{
    VelkarLib::requireInitialized();
    return std::make_shared<RopeBridgeImpl>(Rope(toUtf8(text)));
}

// Runs on whichever thread calls it and makes no initialization check; the coroutines here check
// before they start the worker. The bytes 61 FF 62 fail with "Invalid UTF-8 at byte 1", a
// zero-based offset into the input before any "\r\n" is shortened.
std::shared_ptr<RopeBridge> RopeBridge::fromUtf8Now(std::string_view bytes)
{
    std::size_t bad = 0;
    auto rope = Rope::fromUtf8(bytes, true, &bad);
    if (!rope)
        throw EditorOpenFailure({EditorOpenErrorKind::notUtf8, QStringLiteral("Invalid UTF-8 at byte %1").arg(bad)});
    return std::make_shared<RopeBridgeImpl>(std::move(*rope));
}

QCoro::Task<std::shared_ptr<RopeBridge>> RopeBridge::fromUtf8(QByteArray bytes)
{
    VelkarLib::requireInitialized();
    // The lambda owns the array, so the view built inside it stays valid for the whole parse.
    auto task = runtime::runInWorker([bytes = std::move(bytes)] {
        return fromUtf8Now(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    });
    co_return co_await std::move(task);
}

QCoro::Task<std::shared_ptr<RopeBridge>> RopeBridge::openFile(QString path)
{
    VelkarLib::requireInitialized();
    auto task = runtime::runInWorker([path = std::move(path)] {
        const QFileInfo info(path);
        if (!info.exists())
            throw EditorOpenFailure({EditorOpenErrorKind::notFound, QStringLiteral("No such file: %1").arg(path)});
        QFile file(path);
        // The directory test comes first, so open() isn't tried on a directory and the message
        // gives the reason without relying on errorString().
        if (info.isDir() || !file.open(QIODevice::ReadOnly))
            throw EditorOpenFailure({EditorOpenErrorKind::unreadable,
                                     QStringLiteral("Cannot read %1: %2").arg(path, info.isDir() ? QStringLiteral("is a directory") : file.errorString())});
        const QByteArray bytes = file.readAll();
        // readAll() can't report failure through its result, so without this check a read that
        // broke off would load as a shorter or empty file.
        if (file.error() != QFileDevice::NoError)
            throw EditorOpenFailure({EditorOpenErrorKind::unreadable, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString())});
        return fromUtf8Now(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    });
    co_return co_await std::move(task);
}

// Call only with m_mutex held, and drop the reference before unlocking: dispose() destroys the
// rope it points to.
const Rope& RopeBridgeImpl::live() const
{
    if (!m_rope)
        throw disposedError();
    return *m_rope;
}

std::uint64_t RopeBridgeImpl::lenChars() const
{
    VelkarLib::requireInitialized();
    std::lock_guard lock(m_mutex);
    return live().lenChars();
}

std::uint64_t RopeBridgeImpl::lenLines() const
{
    VelkarLib::requireInitialized();
    std::lock_guard lock(m_mutex);
    return live().lenLines();
}

std::uint64_t RopeBridgeImpl::charToLine(std::uint64_t offset) const
{
    VelkarLib::requireInitialized();
    std::lock_guard lock(m_mutex);
    return live().charToLine(offset);
}

std::uint64_t RopeBridgeImpl::lineToChar(std::uint64_t line) const
{
    VelkarLib::requireInitialized();
    std::lock_guard lock(m_mutex);
    return live().lineToChar(line);
}

QString RopeBridgeImpl::line(std::uint64_t line) const
{
    VelkarLib::requireInitialized();
    std::lock_guard lock(m_mutex);
    return textOf(live().line(line));
}

QString RopeBridgeImpl::slice(std::uint64_t start, std::uint64_t end) const
{
    VelkarLib::requireInitialized();
    std::lock_guard lock(m_mutex);
    return textOf(live().slice(start, end));
}

QStringList RopeBridgeImpl::cachedLinesRange(std::uint64_t startLine, std::uint64_t endLine) const
{
    VelkarLib::requireInitialized();
    std::lock_guard lock(m_mutex);
    QStringList out;
    for (const std::string& l : live().lines(startLine, endLine))
        out.append(textOf(l));
    return out;
}

QString RopeBridgeImpl::getText() const
{
    VelkarLib::requireInitialized();
    std::lock_guard lock(m_mutex);
    return textOf(live().text());
}

bool RopeBridgeImpl::sameText(const RopeBridge& other, std::uint64_t spliceStart, std::uint64_t spliceLength,
                          const QString& spliceText) const
{
    VelkarLib::requireInitialized();
    // Copy the other rope before locking this one. The two locks are never held together, so
    // a.sameText(b) beside b.sameText(a) can't deadlock, and comparing a bridge with itself
    // doesn't lock one mutex twice.
    const Rope theirs = other.read();
    std::lock_guard lock(m_mutex);
    return live().sameText(theirs, spliceStart, spliceLength, toUtf8(spliceText));
}

// The new bridge has its own lock and lifetime: editing or disposing either one leaves the other
// as it was.
std::shared_ptr<RopeBridge> RopeBridgeImpl::snapshot() const
{
    VelkarLib::requireInitialized();
    return std::make_shared<RopeBridgeImpl>(read());
}

void RopeBridgeImpl::insert(std::uint64_t offset, const QString& text)
{
    VelkarLib::requireInitialized();
    // Typing inserts a few ASCII characters at a time: those are narrowed on the stack.
    char ascii[64];
    // Declared outside the branches because bytes may point into it until the insert is done.
    std::string wide;
    std::string_view bytes;
    // Below 0x80 one UTF-16 unit is exactly one UTF-8 byte, so 64 units fit the buffer; 65 units,
    // or a single "é", take the general path. Empty text passes too and gives an empty view.
    if (text.size() <= qsizetype(sizeof ascii) && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        for (qsizetype i = 0; i < text.size(); ++i)
            ascii[i] = static_cast<char>(text[i].unicode());
        bytes = std::string_view(ascii, static_cast<std::size_t>(text.size()));
    } else {
        wide = toUtf8(text);
        bytes = wide;
    }
    // Locked only after the conversion, so a large paste doesn't hold up readers while it is
    // encoded.
    std::lock_guard lock(m_mutex);
    if (!m_rope)
        throw disposedError();
    m_rope->insert(offset, bytes);
}

void RopeBridgeImpl::remove(std::uint64_t start, std::uint64_t end)
{
    VelkarLib::requireInitialized();
    std::lock_guard lock(m_mutex);
    if (!m_rope)
        throw disposedError();
    m_rope->remove(start, end);
}

QCoro::Task<QByteArray> RopeBridgeImpl::utf8Bytes() const
{
    VelkarLib::requireInitialized();
    // read() runs before the worker starts, so the export shows the text at that moment and the
    // worker never touches this object.
    auto task = runtime::runInWorker([rope = read()] {
        QByteArray out;
        out.reserve(static_cast<qsizetype>(rope.lenBytes()));
        rope.forEachChunk(0, rope.lenChars(), [&out](std::string_view piece) {
            out.append(piece.data(), static_cast<qsizetype>(piece.size()));
        });
        return out;
    });
    co_return co_await std::move(task);
}

// The copy is made under the lock, as an edit could otherwise change the root and counts halfway
// through; after that the caller needs no lock.
Rope RopeBridgeImpl::read() const
{
    std::lock_guard lock(m_mutex);
    return live();
}

// May be repeated. Copies handed out by read() or snapshot() stay usable.
void RopeBridgeImpl::dispose()
{
    std::lock_guard lock(m_mutex);
    m_rope.reset();
}

bool RopeBridgeImpl::isDisposed() const
{
    std::lock_guard lock(m_mutex);
    return !m_rope;
}

QCoro::Task<QStringList> RopeBridge::wordsExtract() const
{
    // The qualifier is needed: inside the class the plain name finds this member, not the free
    // function.
    return velkar::wordsExtract(read());
}

QCoro::Task<std::vector<NativeFoldRange>> RopeBridge::foldsComputeAll(int tabSize) const
{
    return velkar::foldsComputeAll(read(), tabSize);
}

std::optional<std::uint64_t> RopeBridge::findMatchingBracket(std::uint64_t offset) const
{
    return foldsFindMatchingBracket(*this, offset);
}

std::vector<GuideBlock> RopeBridge::guidesComputeViewport(std::uint64_t firstLine, std::uint64_t lastLine, int tabSize) const
{
    return velkar::guidesComputeViewport(*this, firstLine, lastLine, tabSize);
}

std::shared_ptr<RopeUpload> RopeUpload::create(std::uint64_t expectedBytes)
{
    VelkarLib::requireInitialized();
    return std::make_shared<RopeUploadImpl>(expectedBytes);
}

// The reservation stops at 1 GiB, so a huge announced size can't claim that much memory up front;
// append() still grows past it.
RopeUploadImpl::RopeUploadImpl(std::uint64_t expectedBytes)
{
    // The announced size is only a hint; a wrong one costs a reallocation, never data.
    m_bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expectedBytes, 1ULL << 30)));
}

// Pieces are joined in call order and not checked here, so a character may be split between two:
// C3 in one and A9 in the next still make "é", since finish() validates the whole.
QCoro::Task<void> RopeUploadImpl::push(QByteArray bytes)
{
    VelkarLib::requireInitialized();
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            throw VelkarStateError(QStringLiteral("The upload has already finished"));
        m_bytes.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    co_return;
}

QCoro::Task<std::shared_ptr<RopeBridge>> RopeUploadImpl::finish()
{
    VelkarLib::requireInitialized();
    std::string bytes;
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            throw VelkarStateError(QStringLiteral("The upload has already finished"));
        // Set before the worker runs, so a second finish() or a late push() throws, even if the
        // bytes then prove invalid; a retry needs a new upload.
        m_finished = true;
        // Taking the buffer out leaves the worker with its own bytes and no need for the lock.
        bytes.swap(m_bytes);
    }
    auto task = runtime::runInWorker([bytes = std::move(bytes)] { return RopeBridge::fromUtf8Now(bytes); });
    co_return co_await std::move(task);
}

void RopeUploadImpl::dispose()
{
    std::lock_guard lock(m_mutex);
    m_finished = true;
    // Swapping with a temporary frees the buffer, where clear() would keep its capacity. A
    // finish() already under way holds its own bytes and carries on.
    std::string().swap(m_bytes);
}

} // namespace kolven::velkar
