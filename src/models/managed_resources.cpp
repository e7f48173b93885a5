/*
 * Derives where rule sets and scripts live on disk, does their file work, and gives these records
 * and a few related ones a text form. Locations are computed from the id (plus the URL for a rule
 * set) under a data directory the caller passes in, so none is stored. Blocking file access is
 * wrapped in lambdas that hold copies of what they need, handed to runInWorker and awaited. A
 * script update runs fetch, then save, and yields a stamped copy while the original record stays
 * as it was.
 */
#include "models/managed_resources.h"

#include "platform/runtime/wall_clock.h"
#include "platform/runtime/atomic_file.h"
#include "util/string_extension.h"
#include "util/utf8_text.h"
#include "models/record_fields.h"
#include "platform/runtime/task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace kolven::models {

std::optional<FileInfo> fileInfoOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    FileInfo out {info.size(), std::nullopt};
    const QDateTime modified = info.lastModified();
    // A zero Unix stamp is 1 January 1970 in UTC but 31 December 1969 in zones west of it, so the
    // local year is tested with > 1970 to reject both.
    if (modified.isValid() && modified.toLocalTime().date().year() > 1970)
        out.lastModified = modified.toLocalTime();
    return out;
}

// The path is taken by value because a coroutine keeps its own copy of such a parameter, so the
// caller's string may go away while the task is suspended.
QCoro::Task<std::optional<FileInfo>> getFileInfo(QString path)
{
    // Named locals: GCC destroys lambda temporaries inside co_await expressions twice.
    auto work = [path] { return fileInfoOf(path); };
    auto task = runtime::runInWorker(std::move(work));
    co_return co_await std::move(task);
}

QString FileInfo::toString() const
{
    return text::Record("FileInfo").add("size", size).add("lastModified", lastModified).str();
}

QString ClashProvider::toString() const
{
    return text::Record("ClashProvider")
        .add("id", id)
        .add("label", label)
        .add("url", url)
        .add("behavior", enumText("RuleProviderBehavior", kRuleProviderBehaviorNames, behavior))
        .add("format", enumText("RuleProviderFormat", kRuleProviderFormatNames, format))
        .add("order", order)
        .str();
}

QString ClashProvider::fileName() const
{
    // The id keeps two rule sets with the same URL in separate files. A local set with id 7 hashes
    // "7@".
    return util::toMd5(QString::number(id) + QLatin1Char('@') + url);
}

QString ClashProvider::path(const QString& dataDir) const
{
    return QDir(dataDir).filePath(QStringLiteral("providers/rules/") + fileName());
}

bool ClashProvider::isCompiled() const
{
    // A yaml or text set with domain or ipcidr behavior counts as compiled. One already in mrs
    // needs no second file, and a classical one is loaded in its own format.
    return format != RuleProviderFormat::mrs && behavior != RuleProviderBehavior::classical;
}

QString ClashProvider::corePath(const QString& dataDir) const
{
    return isCompiled() ? compiledPath(dataDir) : path(dataDir);
}

// The caller should pass corePath(), since the format written here switches on the same
// isCompiled() test. A text set with domain behavior is declared "mrs", while a classical one
// stays "text".
Json ClashProvider::definition(const QString& path) const
{
    Json o = Json::object();
    o["type"] = "file";
    o["path"] = path.toStdString();
    o["behavior"] = kRuleProviderBehaviorNames.name(behavior);
    o["format"] = isCompiled() ? "mrs" : kRuleProviderFormatNames.name(format);
    return o;
}

// Describes the source file at path(), not the ".mrs" file beside it.
QCoro::Task<std::optional<FileInfo>> ClashProvider::fileInfo(QString dataDir) const
{
    auto task = getFileInfo(path(dataDir));
    co_return co_await std::move(task);
}

namespace {

const fieldtable::LazyRecordFields<Script> kScriptFields {[] {
    return fieldtable::RecordFields<Script> {"Script", "script", {
        {"id", &Script::id},
        {"label", &Script::label},
        {"lastUpdateTime", &Script::lastUpdateTime},
        {"url", &Script::url},
        {"order", &Script::order},
    }};
}};

} // namespace

// Script declares toJson and toString but no fromJson, so it uses the written-only macro.
KOLVEN_RECORD_WRITTEN_BY_FIELDS(Script, kScriptFields)

QString Script::path(const QString& dataDir) const
{
    return QDir(dataDir).filePath(QStringLiteral("scripts/") + QString::number(id) + QStringLiteral(".js"));
}

QCoro::Task<std::optional<QString>> Script::content(QString dataDir) const
{
    const QString file = path(dataDir);
    auto work = [file]() -> std::optional<QString> {
        QFile f(file);
        // Checked before opening so that a missing file gives none, while a file that exists but
        // cannot be opened throws.
        if (!f.exists())
            return std::nullopt;
        if (!f.open(QIODevice::ReadOnly))
            throw runtime::FileSystemException(f.errorString(), file);
        if (auto text = util::strictUtf8(f.readAll()))
            return text;
        throw FormatError(QStringLiteral("The script file is not valid UTF-8: %1").arg(file));
    };
    auto task = runtime::runInWorker(std::move(work));
    co_return co_await std::move(task);
}

QCoro::Task<Script> Script::save(QString dataDir, QString text) const
{
    const QString file = path(dataDir);
    auto work = [file, text] {
        runtime::writeAtomically(file, text.toUtf8()); // parents made private on the way
    };
    auto task = runtime::runInWorker(std::move(work));
    co_await std::move(task);
    // Reached only after the write succeeded, so a failed one throws without producing a new
    // stamp. The copy is taken from *this after the suspension, so the Script must outlive the
    // task.
    Script saved = *this;
    saved.lastUpdateTime = runtime::currentDateTime();
    co_return saved;
}

QCoro::Task<Script> Script::update(QString dataDir, Fetch fetch) const
{
    // Only an absent url is refused; one that is set but empty still goes to fetch.
    if (!url)
        throw std::invalid_argument("The script has no URL to update from");
    auto download = fetch(*url);
    const std::optional<QString> body = co_await std::move(download);
    // Saving starts after the download has finished, so a fetch that throws leaves the existing
    // file untouched.
    auto saving = save(dataDir, body.value_or(QString()));
    co_return co_await std::move(saving);
}

bool scriptsHasLabel(const std::vector<Script>& scripts, const QString& label, const std::optional<Script>& except)
{
    // The exception is matched by id, so a script being edited does not clash with its own label.
    // Labels are compared exactly, including case.
    for (const auto& s : scripts)
        if ((!except || s.id != except->id) && s.label == label)
            return true;
    return false;
}

QString scriptsUniqueLabel(const std::vector<Script>& scripts, const QString& label, const QString& fallback)
{
    return util::uniqueLabelFor(label, fallback, [&](const QString& l) { return scriptsHasLabel(scripts, l); });
}

QString MitmModule::toString() const
{
    return text::Record("MitmModule")
        .add("id", id)
        .add("name", name)
        .add("description", description)
        .add("url", url)
        .add("enabled", enabled)
        .add("order", order)
        .add("arguments", arguments)
        .add("resources", resources)
        .add("system", system)
        .add("scripts", scripts)
        .add("lastUpdateTime", lastUpdateTime)
        .str();
}

QString UpdatingMessage::toString() const
{
    return text::Record("UpdatingMessage").add("label", label).add("message", message).str();
}

QString Field::toString() const
{
    // A std::function has no printable value, so only its presence is shown.
    return text::Record("Field")
        .add("label", label)
        .add("value", value)
        .add("validator", validator ? QStringLiteral("Closure") : QStringLiteral("null"))
        .str();
}

} // namespace kolven::models
