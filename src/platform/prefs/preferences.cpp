/*
 * Keeps settings as one JSON object in a file and gives typed access to single keys. A Preferences
 * call goes through store(), which opens the file on first use, and then looks up or changes a
 * key; a change is written to disk before it replaces the copy in memory. Documents and records
 * are stored as JSON text inside a string value, so reading them takes a second parse. The
 * coroutines await nothing and QCoro tasks start at once, so their work is done when the call
 * returns. Depending on the method, a failure is logged and replaced by a default or thrown to the
 * caller.
 */
#include "platform/prefs/preferences.h"

#include "platform/runtime/error.h"
#include "platform/runtime/atomic_file.h"
#include "platform/runtime/common_print.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace kolven::prefs {

namespace {

// Built on the first call, so setDataDirectory() works even during static initialisation of
// another translation unit.
QString& dataDirectory()
{
    static QString dir;
    return dir;
}

// The stored value, or nullptr when there is no store or the key is absent or null.
const Json* storedValue(PreferenceStore* store, const char* key)
{
    // The pointer leads into the store's own document, so use it before the next set(), remove()
    // or clear().
    const Json* v = store ? store->find(key) : nullptr;
    return v && !v->is_null() ? v : nullptr;
}

} // namespace

// ---- record ------------------------------------------------------------------------------

std::optional<SystemDnsRecord> SystemDnsRecord::fromJson(const Json& j)
{
    if (!j.is_object())
        return std::nullopt;
    auto service = j.find("service");
    if (service == j.end() || !service->is_string() || service->get<std::string>().empty())
        return std::nullopt;
    SystemDnsRecord r;
    r.service = QString::fromStdString(service->get<std::string>());
    auto servers = j.find("servers");
    // A missing or null list still gives a valid record: {"service":"Wi-Fi"} reads as that service
    // with no servers.
    if (servers != j.end() && !servers->is_null()) {
        if (!servers->is_array())
            throw PreferencesException("\"servers\" is not a list");
        for (const auto& s : *servers) {
            if (!s.is_string())
                throw PreferencesException("\"servers\" holds a value that is not a text");
            r.servers << QString::fromStdString(s.get<std::string>());
        }
    }
    return r;
}

Json SystemDnsRecord::toJson() const
{
    // Starts as an array so that an empty list dumps as [] and not as null. The local hides the
    // member, hence this->servers below.
    Json servers = Json::array();
    for (const auto& s : this->servers)
        servers.push_back(s.toStdString());
    return Json{{"service", service.toStdString()}, {"servers", servers}};
}

// ---- store -------------------------------------------------------------------------------

std::unique_ptr<PreferenceStore> PreferenceStore::open(const QString& path)
{
    QFile file(path);
    // A missing file is not created here; the first change writes it. The constructor is private
    // and out of reach of std::make_unique, hence the plain new.
    if (!file.exists())
        return std::unique_ptr<PreferenceStore>(new PreferenceStore(path, Json::object()));
    if (!file.open(QIODevice::ReadOnly))
        throw PreferencesException("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    // readAll() reports a failure only through error(). Without this check a failed read could
    // pass for an empty store, and the next write would replace the file's contents.
    if (file.error() != QFileDevice::NoError)
        throw PreferencesException("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    // A file holding only whitespace counts as an empty store, since parse() would throw on it.
    // Other malformed text throws the parser's own exception, not PreferencesException.
    Json data = bytes.trimmed().isEmpty() ? Json::object() : Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    if (!data.is_object())
        throw PreferencesException(path.toStdString() + " does not hold a JSON object");
    return std::unique_ptr<PreferenceStore>(new PreferenceStore(path, std::move(data)));
}

const Json* PreferenceStore::find(const std::string& key) const
{
    // A key holding JSON null is found here; storedValue() is what treats it as absent.
    auto it = m_data.find(key);
    return it == m_data.end() ? nullptr : &*it;
}

std::vector<std::string> PreferenceStore::keys() const
{
    std::vector<std::string> out;
    for (auto it = m_data.begin(); it != m_data.end(); ++it)
        out.push_back(it.key());
    return out;
}

// Writes the whole document, not just the changed key. dump() throws on text that is not valid
// UTF-8, before the file is touched.
void PreferenceStore::persist(const Json& next)
{
    const std::string text = next.dump();
    runtime::writeAtomically(m_path, QByteArray::fromStdString(text));
}

// Changes a copy and assigns m_data only after persist() returns, so a throw leaves memory as it
// was. An unchanged value is written again all the same.
void PreferenceStore::set(const std::string& key, Json value)
{
    Json next = m_data;
    next[key] = std::move(value);
    persist(next);
    m_data = std::move(next);
}

void PreferenceStore::remove(const std::string& key)
{
    // An absent key costs no write and creates no file.
    if (!m_data.contains(key))
        return;
    Json next = m_data;
    next.erase(key);
    persist(next);
    m_data = std::move(next);
}

void PreferenceStore::clear()
{
    // An empty store skips the write only when there is no file: a blank file also loads as empty,
    // and it is still rewritten as {}.
    if (m_data.empty() && !QFile::exists(m_path))
        return;
    persist(Json::object());
    m_data = Json::object();
}

// ---- preferences -------------------------------------------------------------------------

Preferences& Preferences::instance()
{
    // The lambda runs once, at the first call, so a later setDataDirectory() does not move this
    // instance. The fallback path is built from the application's organisation and name, which
    // must be set by then.
    static Preferences prefs([] {
        QString dir = dataDirectory();
        if (dir.isEmpty())
            dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        return QDir(dir).filePath(QString::fromLatin1(kFileName));
    }());
    return prefs;
}

void Preferences::setDataDirectory(const QString& dir)
{
    dataDirectory() = dir;
}

Preferences::Preferences(QString storePath)
    : m_path(std::move(storePath))
{
}

Preferences::~Preferences() = default;

PreferenceStore* Preferences::store()
{
    if (!m_opened) {
        // Set before the attempt, so a failed open is logged once and not retried. Falling back to
        // an empty store instead would let the next write replace a file that could not be read.
        m_opened = true;
        try {
            m_store = PreferenceStore::open(m_path);
        } catch (const std::exception& e) {
            runtime::logWarning(QStringLiteral("Preferences store unavailable: ") + runtime::errorText(e));
        }
    }
    return m_store.get();
}

// Undoes the double encoding: the key holds a string, and that string is parsed as a document.
// Absent, wrongly typed and broken values all end as none, but an absent one is not logged.
std::optional<Json> Preferences::readObject(const char* key, const char* what)
{
    try {
        const Json* v = storedValue(store(), key);
        if (!v)
            return std::nullopt;
        if (!v->is_string())
            throw PreferencesException(std::string("\"") + key + "\" is not a text");
        const std::string& text = v->get_ref<const std::string&>();
        Json decoded = Json::parse(text);
        if (!decoded.is_object())
            throw PreferencesException(std::string("\"") + key + "\" does not hold a JSON object");
        return decoded;
    } catch (const std::exception& e) {
        runtime::logWarning(QString::fromLatin1(what) + QStringLiteral(" error ") + runtime::errorText(e));
        return std::nullopt;
    }
}

// Absent reads as 0. The check looks at the stored type, so both 2.0 and "2" throw.
int Preferences::readInt(const char* key)
{
    const Json* v = storedValue(store(), key);
    if (!v)
        return 0;
    if (!v->is_number_integer())
        throw PreferencesException(std::string("\"") + key + "\" is not an integer");
    return v->get<int>();
}

QCoro::Task<bool> Preferences::isInit()
{
    // Asking opens the store if nothing has done so yet.
    co_return store() != nullptr;
}

QCoro::Task<bool> Preferences::saveConfig(Json config)
{
    PreferenceStore* s = store();
    if (!s)
        co_return false;
    try {
        // Stored as text, not as a nested object: {"a":1} lands in the file as
        // "config":"{\"a\":1}", the form readObject() expects.
        s->set("config", config.dump());
        co_return true;
    } catch (const std::exception& e) {
        runtime::logWarning(QStringLiteral("saveConfig error ") + runtime::errorText(e));
        co_return false;
    }
}

QCoro::Task<std::optional<Json>> Preferences::getConfigMap()
{
    co_return readObject("config", "getConfigMap");
}

QCoro::Task<std::optional<Json>> Preferences::getClashConfigMap()
{
    co_return readObject("clash_config", "getClashConfigMap");
}

QCoro::Task<void> Preferences::clearClashConfig()
{
    // A failed removal is only logged, and the old value then stays readable.
    try {
        if (PreferenceStore* s = store())
            s->remove("clash_config");
    } catch (const std::exception& e) {
        runtime::logWarning(QStringLiteral("clearClashConfig error ") + runtime::errorText(e));
    }
    co_return;
}

QCoro::Task<int> Preferences::getVersion()
{
    // A value of the wrong type throws inside the coroutine, so the caller sees the exception when
    // it awaits the task.
    co_return readInt("version");
}

QCoro::Task<void> Preferences::setVersion()
{
    // An unavailable store skips the write without a sign here, while a failed write throws to the
    // awaiting caller.
    if (PreferenceStore* s = store())
        s->set("version", kDataVersion);
    co_return;
}

QCoro::Task<int> Preferences::getUpgradeVersion()
{
    co_return readInt("upgradeVersion");
}

QCoro::Task<void> Preferences::setUpgradeVersion()
{
    if (PreferenceStore* s = store())
        s->set("upgradeVersion", kUpgradeVersion);
    co_return;
}

QCoro::Task<std::optional<QString>> Preferences::getAppliedConfigMd5()
{
    const Json* v = storedValue(store(), "applied_config_md5");
    if (!v)
        co_return std::nullopt;
    // Unlike the record getters, a wrong type here reaches the caller as an exception.
    if (!v->is_string())
        throw PreferencesException("\"applied_config_md5\" is not a text");
    co_return QString::fromStdString(v->get<std::string>());
}

QCoro::Task<std::optional<SystemDnsRecord>> Preferences::getSystemDnsRecord()
{
    try {
        const Json* v = storedValue(store(), "system_dns_record");
        if (!v)
            co_return std::nullopt;
        if (!v->is_string())
            throw PreferencesException("\"system_dns_record\" is not a text");
        // A record without a service gives none with no log line; a throw from parse() or
        // fromJson() is logged below and also ends as none.
        co_return SystemDnsRecord::fromJson(Json::parse(v->get_ref<const std::string&>()));
    } catch (const std::exception& e) {
        runtime::logWarning(QStringLiteral("getSystemDnsRecord error ") + runtime::errorText(e));
    }
    co_return std::nullopt;
}

QCoro::Task<void> Preferences::saveSystemDnsRecord(SystemDnsRecord record)
{
    // A failed write reaches the awaiting caller, whereas the getter logs its failures and answers
    // none.
    if (PreferenceStore* s = store())
        s->set("system_dns_record", record.toJson().dump());
    co_return;
}

QCoro::Task<void> Preferences::clearSystemDnsRecord()
{
    if (PreferenceStore* s = store())
        s->remove("system_dns_record");
    co_return;
}

QCoro::Task<std::optional<Json>> Preferences::getSystemProxyRecord()
{
    try {
        const Json* v = storedValue(store(), "system_proxy_record");
        if (!v)
            co_return std::nullopt;
        if (!v->is_string())
            throw PreferencesException("\"system_proxy_record\" is not a text");
        // Parsed inside the try, so broken text is logged and reads as if no record had been
        // saved.
        co_return Json::parse(v->get_ref<const std::string&>());
    } catch (const std::exception& e) {
        runtime::logWarning(QStringLiteral("getSystemProxyRecord error ") + runtime::errorText(e));
    }
    co_return std::nullopt;
}

QCoro::Task<void> Preferences::saveSystemProxyRecord(Json record)
{
    if (PreferenceStore* s = store())
        s->set("system_proxy_record", record.dump());
    co_return;
}

QCoro::Task<void> Preferences::clearSystemProxyRecord()
{
    if (PreferenceStore* s = store())
        s->remove("system_proxy_record");
    co_return;
}

QCoro::Task<bool> Preferences::hasConfirmedTunAuthorization()
{
    const Json* v = storedValue(store(), "tunAuthorizationExplained");
    if (!v)
        co_return false;
    // The flag is a plain JSON boolean, not text like the records, so a stored "true" in quotes
    // throws.
    if (!v->is_boolean())
        throw PreferencesException("\"tunAuthorizationExplained\" is not a boolean");
    co_return v->get<bool>();
}

QCoro::Task<void> Preferences::confirmTunAuthorization()
{
    try {
        if (PreferenceStore* s = store())
            s->set("tunAuthorizationExplained", true);
    } catch (const std::exception& e) {
        // The flag then stays as it was in memory too, so hasConfirmedTunAuthorization() keeps its
        // earlier answer.
        runtime::logWarning(QStringLiteral("Could not save the TUN authorization explanation: ") + runtime::errorText(e));
    }
    co_return;
}

QCoro::Task<void> Preferences::clearPreferences()
{
    // Drops every key, those written through setTextValue() included; getVersion() then gives 0.
    if (PreferenceStore* s = store())
        s->clear();
    co_return;
}

std::optional<QString> Preferences::textValue(const QString& key)
{
    // The temporary key lives until the end of this statement, which is enough because the result
    // points into the store. These keys share one space with the class's own, so "config" gives
    // its JSON text.
    const Json* v = storedValue(store(), key.toStdString().c_str());
    if (!v || !v->is_string())
        return std::nullopt;
    return QString::fromStdString(v->get<std::string>());
}

bool Preferences::setTextValue(const QString& key, const QString& value)
{
    // False covers an unavailable store as well as a failed write; only the failed write is logged
    // here.
    PreferenceStore* s = store();
    if (!s)
        return false;
    try {
        s->set(key.toStdString(), value.toStdString());
        return true;
    } catch (const std::exception& e) {
        runtime::logWarning(QStringLiteral("Could not save a preference: ") + runtime::errorText(e));
        return false;
    }
}

bool Preferences::removeValue(const QString& key)
{
    PreferenceStore* s = store();
    if (!s)
        return false;
    try {
        // remove() returns quietly for an absent key, so that case answers true as well.
        s->remove(key.toStdString());
        return true;
    } catch (const std::exception& e) {
        runtime::logWarning(QStringLiteral("Could not remove a preference: ") + runtime::errorText(e));
        return false;
    }
}

QStringList Preferences::keys()
{
    QStringList out;
    // Names come in document order, since ordered_json keeps insertion order, and include keys
    // holding null, which textValue() reads as none. They are copies and stay valid after later
    // changes.
    if (PreferenceStore* s = store())
        for (const std::string& key : s->keys())
            out << QString::fromStdString(key);
    return out;
}

} // namespace kolven::prefs
