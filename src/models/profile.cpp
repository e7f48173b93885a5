/*
 * Builds, stores and refreshes profiles. An update runs as a chain: the download yields headers
 * and a body, the headers give the label and subscription figures, the body is inflated, and
 * saveFile takes it from there through a temporary copy, the caller's check and an atomic
 * replacement of the profile file. These steps are const and hand back a changed copy, so the
 * caller has to keep the returned Profile to keep the new label and date. JSON and text forms come
 * from one field table. The free functions at the end read a server's file name and inflate bodies
 * sent without a label.
 */
#include "models/profile.h"

#include "models/profile_content_error.h"
#include "models/record_fields.h"

#include "platform/runtime/task.h"
#include "platform/runtime/wall_clock.h"
#include "platform/secure/local_config_encryption.h"
#include "platform/runtime/atomic_file.h"
#include "util/message_exception.h"
#include "util/snowflake.h"
#include "util/string_extension.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <zlib.h>

namespace kolven::models {

namespace {

constexpr std::chrono::microseconds kOneDay = std::chrono::hours(24);

// A local date is written as local wall time; any other (UTC, or read with an offset) is written
// in UTC with "Z": written without its offset it would read back as local time and move.
QString isoText(const QDateTime& t)
{
    if (t.timeSpec() == Qt::LocalTime)
        return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // A time of 10:00 read with offset +02:00 is written as 08:00:00.000Z, the same instant.
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

// Throws instead of returning an invalid date, so a caller can use the result without testing it.
QDateTime parseIso(const QString& text)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        throw FormatError(QStringLiteral("Invalid date format: %1").arg(text));
    return t;
}

// Removes the temporary copy however the save ends: it may hold decrypted content.
struct TempFileGuard {
    // An empty path disarms the guard; saveFile empties it when it hands the removal to a worker.
    QString path;
    ~TempFileGuard()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

// The copy under check may hold decrypted content: it stays inside the private profiles folder,
// named with the process id so a start after a crash removes it.
QString tempFilePath(const QString& profilesDir)
{
    // The unique id keeps two saves running at once from sharing a copy. With process id 4321 the
    // name ends in ".4321.tmp".
    return QDir(profilesDir).filePath(QStringLiteral("check-") + util::uniqueId() + QLatin1Char('.')
                                      + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".tmp"));
}

} // namespace

// The url alone decides the type: an empty one makes a file profile. lastUpdateDate stays unset,
// because nothing has been stored yet; saveFile sets it.
Profile Profile::normal(const std::optional<QString>& label, const QString& url)
{
    Profile p;
    p.id = util::snowflake().id();
    p.type = url.isEmpty() ? ProfileType::file : ProfileType::url;
    p.label = label.value_or(QString());
    p.url = url;
    p.autoUpdateDuration = kOneDay;
    p.autoUpdate = true;
    return p;
}

Profile Profile::custom(const QString& label)
{
    Profile p;
    p.id = util::snowflake().id();
    p.type = ProfileType::custom;
    p.label = label;
    p.lastUpdateDate = runtime::currentDateTime();
    p.autoUpdateDuration = kOneDay;
    p.autoUpdate = false;
    return p;
}

namespace {

// Both are checked before anything else is read, so a profile without them fails on them first.
qint64 storedProfileId(const Json& o)
{
    if (!json::field(o, "id"))
        throw FormatError(QStringLiteral("Missing required value: id"));
    if (!json::field(o, "autoUpdateDuration"))
        throw FormatError(QStringLiteral("Missing required value: autoUpdateDuration"));
    return json::integer(o, "id", 0);
}

// Entries either bind a key to a member or spell out a reader, a JSON writer and a text writer.
// Keep id first: its reader also carries the check for autoUpdateDuration.
const fieldtable::LazyRecordFields<Profile> kProfileFields {[] {
    return fieldtable::RecordFields<Profile> {"Profile", "profile", {
        {"id", &Profile::id, storedProfileId},
        {"type", &Profile::type, kProfileTypeNames, "ProfileType"},
        {"label", &Profile::label},
        {"currentGroupName", &Profile::currentGroupName},
        {"url", &Profile::url},
        // Shown only as set or not.
        fieldtable::sealedCredential("ageSecretKey", &Profile::ageSecretKey,
            [](const QString& key) { return QString::fromUtf8(key.isEmpty() ? "<none>" : "<set>"); }),
        {"lastUpdateDate", "lastUpdateDate",
            [](Profile& p, const Json& o) {
                // A missing date leaves the member unset, while a text that is no date throws from
                // parseIso.
                if (auto d = json::optText(o, "lastUpdateDate"))
                    p.lastUpdateDate = parseIso(*d);
            },
            [](const Profile& p) { return p.lastUpdateDate ? json::str(isoText(*p.lastUpdateDate)) : Json(); },
            [](const Profile& p) { return p.lastUpdateDate ? isoText(*p.lastUpdateDate) : QStringLiteral("null"); }},
        {"autoUpdateDuration", "autoUpdateDuration",
            [](Profile& p, const Json& o) {
                // The stored number counts microseconds, so one day is 86400000000. Another unit
                // here would change the meaning of profiles already saved.
                p.autoUpdateDuration = std::chrono::microseconds(json::integer(o, "autoUpdateDuration", 0));
            },
            [](const Profile& p) { return Json(qint64(p.autoUpdateDuration.count())); },
            [](const Profile& p) { return QString::number(qint64(p.autoUpdateDuration.count())); }},
        {"subscriptionInfo", &Profile::subscriptionInfo},
        {"autoUpdate", &Profile::autoUpdate},
        {"selectedMap", &Profile::selectedMap},
        {"unfoldSet", "unfoldSet",
            [](Profile& p, const Json& o) {
                for (const QString& name : json::textList(o, "unfoldSet"))
                    p.unfoldSet.insert(name);
            },
            [](const Profile& p) { return json::strList(QStringList(p.unfoldSet.items().begin(), p.unfoldSet.items().end())); },
            [](const Profile& p) { return text::show(p.unfoldSet); }},
        {"extendType", &Profile::extendType, kExtendTypeNames, "ExtendType"},
        {"scriptId", &Profile::scriptId},
        {"matchTarget", &Profile::matchTarget},
        {"order", &Profile::order},
        // Damaged override values are dropped one by one rather than failing the whole profile.
        {"overrides", &Profile::overrides, [](const Json& o) {
            const Json* v = json::field(o, "overrides");
            return v ? ProfileOverrides::safeFromJson(*v) : ProfileOverrides {};
        }},
    }};
}};

} // namespace

// fromJson, toJson and toString have no body of their own here; they work from the table, so a new
// member that must be stored needs an entry there.
KOLVEN_RECORD_BY_FIELDS(Profile, kProfileFields)

QString Profile::defaultLabel() const
{
    // Without a web url the id serves as the label: id 42 gives "42".
    if (auto uri = util::webUri(url))
        return uri->host();
    return QString::number(id);
}

QString Profile::realLabel() const
{
    return util::takeFirstValid(label, { defaultLabel() });
}

QString Profile::updatingKey() const
{
    return QStringLiteral("profile_") + QString::number(id);
}

QString Profile::exportFileName() const
{
    // The extension is compared in lower case but the name keeps its own: "Home.YML" stays as it
    // is, "Home" becomes "Home.yaml".
    const QString name = realLabel();
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String(".yaml")) || lower.endsWith(QLatin1String(".yml")))
        return name;
    return name + QStringLiteral(".yaml");
}

QString Profile::filePath(const QString& profilesDir) const
{
    // Named by id and not by label, so renaming a profile leaves its file where it is.
    return QDir(profilesDir).filePath(QString::number(id) + QStringLiteral(".yaml"));
}

QCoro::Task<QString> Profile::file(QString profilesDir) const
{
    const QString path = filePath(profilesDir);
    if (!QFileInfo::exists(path))
        runtime::safeWriteAsBytes(path, {});
    co_return path;
}

// The parameters are taken by value because the coroutine goes on using them after it suspends,
// when a caller's temporaries may be gone.
QCoro::Task<Profile> Profile::saveFile(QByteArray bytes, ProfileContentCheck check, QString profilesDir) const
{
    // Copied before the first suspension: the object this was called on may change or vanish while
    // the save waits.
    const Profile self = *this;
    // Runs before the temporary copy exists, so a rejection here touches no file.
    if (auto rejected = ProfileContentError::precheck(bytes))
        throw *rejected;
    TempFileGuard temp { tempFilePath(profilesDir) };
    // C++ does not allow co_await inside a catch handler. The error is parked here, the cleanup
    // awaited after the block, and the error thrown again last.
    std::exception_ptr failed;
    try {
        // A subscription can be tens of megabytes: its writes and reads stay off the UI thread.
        co_await runtime::runInWorker([path = temp.path, bytes = std::move(bytes)] {
            runtime::createPrivateFile(path);
            runtime::safeWriteAsBytes(path, bytes);
        });
        // The check may rewrite the copy, for which it gets the secret key. That is why the
        // content is read back from the file below instead of being kept from the download.
        if (auto message = co_await check(temp.path, self.ageSecretKey))
            throw ProfileContentError::fromCheck(*message);
        // Asked for only after the check has passed, since file() creates a missing target: a
        // rejected new profile leaves no empty file behind.
        const QString target = co_await self.file(profilesDir);
        QByteArray content = co_await runtime::runInWorker([from = temp.path] {
            QFile checked(from);
            if (!checked.open(QIODevice::ReadOnly))
                throw runtime::FileSystemException(QStringLiteral("Cannot read the checked profile"), from);
            return checked.readAll();
        });
        // A file kept sealed (a panel's subscription carries its credentials) stays sealed.
        if (co_await secure::LocalConfigEncryption::hasEncryptedFile(target))
            content = co_await secure::localConfigEncryption().seal(std::move(content));
        // Sealing is finished by now, so the target goes from its old content to the final form in
        // one step.
        co_await runtime::runInWorker([target, content = std::move(content)] { runtime::writeAtomically(target, content); });
    } catch (...) {
        failed = std::current_exception();
    }
    // Unlinking tens of megabytes drops their cached pages in the kernel, milliseconds of the
    // caller's thread: the copy goes in a worker, and the guard keeps it only for a save abandoned
    // halfway.
    co_await runtime::runInWorker([path = std::exchange(temp.path, QString())] { QFile::remove(path); });
    if (failed)
        std::rethrow_exception(failed);
    // The date is set only on this success path, and only in the returned copy.
    Profile out = self;
    out.lastUpdateDate = runtime::currentDateTime();
    co_return out;
}

QCoro::Task<Profile> Profile::update(ProfileDownloader download, ProfileContentCheck check, QString profilesDir) const
{
    const Profile self = *this;
    ProfileDownload response = co_await download(self.url);
    auto header = [&](const char* name) -> std::optional<QString> {
        // The lookup is exact and the map holds lower-cased names, so name must be given in lower
        // case.
        auto it = response.headers.find(QString::fromLatin1(name));
        if (it == response.headers.end())
            return std::nullopt;
        return it->second;
    };
    Profile next = self;
    // A label the profile already has wins over the server's file name, and the host or id comes
    // last. An update therefore does not rename a labelled profile.
    next.label = util::takeFirstValid(self.label, { fileNameForDisposition(header("content-disposition")), self.defaultLabel() });
    next.subscriptionInfo = SubscriptionInfo::formHString(header("subscription-userinfo"));
    // Unpacked, and the download's buffer freed, in a worker: tens of megabytes either way.
    QByteArray body = co_await runtime::runInWorker(
        [downloaded = std::move(response.body)] { return decompressUnlabeled(downloaded, kMaxProfileBytes); });
    // saveFile is called on next, not on self, because it returns a copy of the object it is
    // called on; the new label and figures would be lost otherwise. Content that inflates past the
    // limit has thrown before this point, with the old file untouched.
    co_return co_await next.saveFile(std::move(body), std::move(check), profilesDir);
}

QString DisabledRule::toString() const
{
    return text::Record("DisabledRule").add("profileId", profileId).add("ruleId", ruleId).str();
}

// The pointer refers into the caller's vector and dangles once that vector reallocates or is
// destroyed. An unknown id gives nullptr.
const Profile* getProfile(const std::vector<Profile>& profiles, qint64 id)
{
    for (const auto& p : profiles) {
        if (p.id == id)
            return &p;
    }
    return nullptr;
}

Profile optimizeLabel(const std::vector<Profile>& profiles, const Profile& profile)
{
    const QString label = util::uniqueLabelFor(profile.label, profile.defaultLabel(), [&](const QString& candidate) {
        // A label counts as taken only when a profile with another id has it, so a profile already
        // in the list does not clash with itself.
        return std::any_of(profiles.begin(), profiles.end(),
            [&](const Profile& p) { return p.label == candidate && p.id != profile.id; });
    });
    Profile out = profile;
    out.label = label;
    return out;
}

namespace {

// The parameters of the value, split at ";" outside quoted strings (the disposition type has no
// "=" and is passed over); a quoted value is unquoted and its backslash escapes resolved. Names
// are lower-cased.
std::vector<std::pair<QString, QString>> dispositionParameters(const QString& header)
{
    // Starts with one empty part so that parts.back() is valid from the first character on.
    std::vector<QString> parts(1);
    bool quoted = false;
    for (qsizetype i = 0; i < header.size(); ++i) {
        const QChar c = header[i];
        // An escaped pair is copied whole, backslash included, so an escaped quote does not end
        // the quoted text. Unescaping waits until the parts are separated.
        if (quoted && c == QLatin1Char('\\') && i + 1 < header.size()) {
            parts.back() += c;
            parts.back() += header[++i];
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c == QLatin1Char(';') && !quoted)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    std::vector<std::pair<QString, QString>> out;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const QString part = parts[k].trimmed();
        // Only the first "=" separates, so a=b=c gives the name a and the value b=c. For
        // attachment; filename="a;b.yaml" the first part is skipped and the second yields filename
        // with a;b.yaml.
        const auto eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        QString value = part.mid(eq + 1).trimmed();
        // The size test keeps a single quote character from counting as both the opening and the
        // closing one.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))) {
            const QString inner = value.mid(1, value.size() - 2);
            value.clear();
            for (qsizetype i = 0; i < inner.size(); ++i) {
                if (inner[i] == QLatin1Char('\\') && i + 1 < inner.size())
                    ++i;
                value += inner[i];
            }
        }
        out.emplace_back(part.left(eq).trimmed().toLower(), value);
    }
    return out;
}

// A server-given name is reduced to its last path segment without NUL or control characters, so
// it can never address another directory when used as a file name.
std::optional<QString> plainBaseName(QString name)
{
    // Backslashes are turned first so that Windows paths are cut as well: "..\dir\a.yaml" ends as
    // "a.yaml". With no slash, lastIndexOf gives -1 and the whole name is kept.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    QString clean;
    for (QChar c : name) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f && c.category() != QChar::Other_Control)
            clean += c;
    }
    clean = clean.trimmed();
    // Tested after the cleaning, because dropping control characters and spaces can itself leave
    // an empty name or a dot name.
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String(".."))
        return std::nullopt;
    return clean;
}

} // namespace

std::optional<QString> getFileNameForDisposition(const std::optional<QString>& header)
{
    if (!header)
        return std::nullopt;
    std::optional<QString> plain;
    std::optional<QString> extended;
    for (const auto& [name, value] : dispositionParameters(*header)) {
        // The first occurrence of each parameter wins; later duplicates are ignored.
        if (name == QLatin1String("filename*") && !extended)
            extended = value;
        else if (name == QLatin1String("filename") && !plain)
            plain = value;
    }
    if (extended) {
        // The form is charset''text, and the text is decoded as UTF-8 whatever charset is named:
        // UTF-8''caf%C3%A9.yaml gives "café.yaml". A value without the two quotes falls back to
        // the plain name.
        const QStringList pieces = extended->split(QStringLiteral("''"));
        if (pieces.size() >= 2)
            return QUrl::fromPercentEncoding(pieces[1].toUtf8());
    }
    return plain;
}

std::optional<QString> fileNameForDisposition(const std::optional<QString>& header)
{
    const std::optional<QString> name = getFileNameForDisposition(header);
    // The reduction has to follow the percent-decoding: a slash sent as %2F becomes a separator
    // only then, and is cut here.
    return name ? plainBaseName(*name) : std::nullopt;
}

DecompressTooLargeError::DecompressTooLargeError(qint64 limit)
    : runtime::Error(QStringLiteral("decompress_too_large"), QStringLiteral("Decompressed data exceeds %1 bytes").arg(limit))
{
}

QByteArray decompressUnlabeled(const QByteArray& data, qint64 maxBytes)
{
    if (data.size() < 2)
        return data;
    const auto b0 = static_cast<unsigned char>(data[0]);
    const auto b1 = static_cast<unsigned char>(data[1]);
    int windowBits = 0;
    // These two bytes open a gzip member; adding 16 to the window bits makes zlib expect the gzip
    // wrapper.
    if (b0 == 0x1F && b1 == 0x8B)
        windowBits = 15 + 16;
    else if (b0 == 0x78 && ((b0 << 8) | b1) % 31 == 0)
        windowBits = 15;
    else
        return data;

    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        throw std::runtime_error("inflate could not start");
    // zlib declares its input pointer non-const, but inflate only reads through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    QByteArray out;
    char chunk[64 * 1024];
    int rc = Z_OK;
    while (true) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        rc = inflate(&stream, Z_NO_FLUSH);
        const qint64 produced = qint64(sizeof chunk - stream.avail_out);
        // Tested before appending, so out never grows past the limit, and exactly maxBytes is
        // still accepted. With 64 MiB, 1024 full chunks fit and one more byte throws. The total
        // runs across all gzip members.
        if (out.size() + produced > maxBytes) {
            inflateEnd(&stream);
            throw DecompressTooLargeError(maxBytes);
        }
        out.append(chunk, produced);
        if (rc == Z_STREAM_END) {
            // Concatenated gzip members continue with the next one.
            if (windowBits > 15 && stream.avail_in > 0 && inflateReset(&stream) == Z_OK)
                continue;
            break;
        }
        // No input left and nothing produced means the stream stops short. Input used up with
        // output still coming is normal, as zlib may hold more than one chunk can take.
        if (rc != Z_OK || (stream.avail_in == 0 && produced == 0)) {
            inflateEnd(&stream);
            // Running out of memory says nothing about the data, so it must not be reported as
            // "not compressed".
            if (rc == Z_MEM_ERROR)
                throw std::bad_alloc();
            return data; // broken or truncated stream: not compressed after all
        }
    }
    inflateEnd(&stream);
    return out;
}

} // namespace kolven::models
