/*
 * Handles answers that the core leaves in a file instead of in the frame. A path is accepted only
 * if it lies directly in the spill directory; a worker then reads and deletes the file and decodes
 * what it held, while the caller awaits the outcome. A spilled response that cannot be read
 * becomes a response with a spill_error, whereas a spilled text that cannot be read raises an
 * exception. Files of answers that no call awaits are deleted unread.
 */
#include "core/core_spill.h"

#include "core/core_paths.h"
#include "platform/runtime/task.h"
#include "util/json_depth.h"
#include "util/json_parse.h"
#include "util/utf8_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace kolven::core {

bool isSpillFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    // Cleaning comes before the parent is taken, so dot segments cannot hide the real directory.
    // With a spill directory of /s, "/s/a" has the parent /s and passes; "/s/../b" becomes "/b"
    // and fails, and "/s/t/a" fails because its parent is /s/t.
    const QString parent = QDir::cleanPath(QFileInfo(QDir::cleanPath(path)).absolutePath());
    return parent == QDir::cleanPath(QFileInfo(CorePaths::spillDirPath()).absoluteFilePath());
}

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QString::fromUtf8("Cannot read %1: %2").arg(path, f.errorString()).toStdString());
    return f.readAll();
}

QString decodeUtf8Strict(const QByteArray& bytes)
{
    if (auto text = util::strictUtf8(bytes))
        return *std::move(text);
    throw std::runtime_error("Spilled text is not valid UTF-8");
}

void deleteQuietly(const QString& path)
{
    // The result is ignored: a file already gone or impossible to remove is not reported.
    QFile::remove(path);
}

// A spill file is read once: it is gone afterwards, whether or not it could be read.
QByteArray takeSpillFile(const QString& path)
{
    try {
        QByteArray bytes = readAll(path);
        deleteQuietly(path);
        return bytes;
    } catch (...) {
        deleteQuietly(path);
        throw;
    }
}

CoreMethodResponse spillError(const std::optional<std::string>& id, const QString& message)
{
    CoreMethodResponse r;
    r.id = id;
    r.result = nullptr;
    r.error = CoreMethodError{QString::fromUtf8("spill_error"), message, nullptr};
    return r;
}

Json readSpilledObject(const QString& path)
{
    const QByteArray bytes = takeSpillFile(path);
    // The raw text is scanned before a tree is built, so excess nesting or a NUL byte is refused
    // before parseJson runs.
    const util::JsonTextScan scan = util::scanJsonText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (scan.tooDeep)
        throw std::runtime_error("Spilled response nests deeper than " + std::to_string(util::kMaxJsonDepth) + " levels");
    if (scan.nulByte)
        throw std::runtime_error("Spilled response holds a NUL byte");
    Json value = util::parseJson(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!value.is_object())
        throw std::runtime_error("Spilled response is not an object");
    return value;
}

} // namespace

// No co_return inside try blocks here: GCC 12 destroys coroutine locals twice on that path.
// Arguments are taken by reference and copied before the first suspension: GCC 12 destroys
// by-value coroutine parameters twice when the call sits inside a co_await expression.
QCoro::Task<CoreMethodResponse> resolveSpilledResponse(const CoreMethodResponse& frame, CoreMethod method)
{
    const CoreMethodResponse response = frame;
    // response.file must be set; handleResponse calls this only for such frames.
    const QString path = QString::fromStdString(*response.file);
    if (!isSpillFile(path))
        co_return spillError(response.id, QString::fromUtf8("Core answered with a file outside its spill directory: ") + path);
    std::optional<Json> object;
    QString failure;
    try {
        // Named job and task: no temporaries inside the co_await expression (GCC 12).
        auto job = [path] { return readSpilledObject(path); };
        auto task = runtime::runInWorker(job);
        object = co_await std::move(task);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    CoreMethodResponse out;
    if (object) {
        try {
            out = CoreMethodResponse::fromJson(*object);
            // The frame's id identifies the request, so it replaces whatever id the file carries.
            out.id = response.id;
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    (void)method;
    // Both are checked because an object that parsed but was rejected by fromJson leaves object
    // set and failure filled.
    if (!object || !failure.isEmpty())
        out = spillError(response.id, failure);
    co_return out;
}

void discardSpilledFile(const Json& value)
{
    // A result can be any JSON value, so only a string that names a file in the spill directory
    // leads to a deletion.
    if (!value.is_string())
        return;
    const QString path = QString::fromStdString(value.get<std::string>());
    if (!isSpillFile(path))
        return;
    (void)QtConcurrent::run([path] { deleteQuietly(path); });
}

// handleResponse comes here when no call awaits the answer, for instance after a time-out;
// otherwise the file would stay behind with no reader to delete it.
void discardSpilledResponse(const CoreMethodResponse& response)
{
    if (response.file)
        discardSpilledFile(Json(*response.file));
    discardSpilledFile(response.result);
}

QCoro::Task<QString> readSpilledText(const QString& spillPath)
{
    const QString path = spillPath;
    if (!isSpillFile(path))
        throw CoreMethodException(QString::fromUtf8("spill_error"), QString::fromUtf8("Core wrote a file outside its spill directory: ") + path);
    // Fetched before the worker starts and copied into the job, so the job itself does not turn to
    // CorePaths.
    auto opener = CorePaths::sealedOpener();
    std::optional<QString> text;
    QString failure;
    try {
        // The file is gone before its bytes are opened and decoded, so a failure in either step
        // cannot be retried from disk.
        auto job = [path, opener] { return decodeUtf8Strict(opener(takeSpillFile(path))); };
        auto task = runtime::runInWorker(job);
        text = co_await std::move(task);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!text)
        throw CoreMethodException(QString::fromUtf8("spill_error"), failure);
    co_return *text;
}

} // namespace kolven::core
