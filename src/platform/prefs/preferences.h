#pragma once

#include "platform/runtime/error.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>
#include <stdexcept>

namespace kolven::prefs {

using Json = nlohmann::ordered_json;

// A failure of the preference store that reaches the caller (a value of the wrong type, a
// write that could not be stored).
class PreferencesException : public runtime::Error {
public:
    explicit PreferencesException(const std::string& what) : runtime::Error(QStringLiteral("preferences"), QString::fromStdString(what)) { }
    explicit PreferencesException(const QString& what) : runtime::Error(QStringLiteral("preferences"), what) { }
    explicit PreferencesException(const char* what) : runtime::Error(QStringLiteral("preferences"), QString::fromUtf8(what)) { }
};

// The DNS servers of a network service as they were before the application changed them.
struct SystemDnsRecord {
    QString service;
    QStringList servers;

    bool operator==(const SystemDnsRecord&) const = default;
    // None for a document that is not a valid record (not an object, no or empty "service");
    // throws when "servers" is not a list of texts.
    [[nodiscard]] static std::optional<SystemDnsRecord> fromJson(const Json& j);
    [[nodiscard]] Json toJson() const;
};

// The key-value store: a JSON object in one file, held in memory and replaced atomically on
// every change. UI thread only.
class PreferenceStore final {
public:
    // Reads the file (a missing file is an empty store); throws when it cannot be read or does
    // not hold a JSON object.
    [[nodiscard]] static std::unique_ptr<PreferenceStore> open(const QString& path);

    [[nodiscard]] const Json* find(const std::string& key) const;
    [[nodiscard]] std::vector<std::string> keys() const;
    // Writes the store with the change; on failure the change is undone and the error thrown.
    void set(const std::string& key, Json value);
    void remove(const std::string& key);
    void clear();

private:
    explicit PreferenceStore(QString path, Json data)
        : m_path(std::move(path))
        , m_data(std::move(data))
    {
    }
    void persist(const Json& next);

    QString m_path;
    Json m_data;
};

// The single accessor of the application's preference keys. The store is opened once, on
// first use; when it cannot be opened it stays unavailable for the life of the process: reads
// give their absent value and writes are skipped. UI thread only.
class Preferences final {
public:
    static constexpr const char* kFileName = "shared_preferences.json";

    // The process-wide instance over "shared_preferences.json" in the data directory.
    [[nodiscard]] static Preferences& instance();
    // The data directory of the process-wide instance; to be set before its first use.
    static void setDataDirectory(const QString& dir);

    explicit Preferences(QString storePath);
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    [[nodiscard]] const QString& storePath() const { return m_path; }

    QCoro::Task<bool> isInit();
    // Writes "config" with the document's JSON text; false when it could not be stored.
    QCoro::Task<bool> saveConfig(Json config);
    QCoro::Task<std::optional<Json>> getConfigMap();
    QCoro::Task<std::optional<Json>> getClashConfigMap();
    QCoro::Task<void> clearClashConfig();
    QCoro::Task<int> getVersion();
    QCoro::Task<void> setVersion();
    QCoro::Task<int> getUpgradeVersion();
    QCoro::Task<void> setUpgradeVersion();
    QCoro::Task<std::optional<QString>> getAppliedConfigMd5();
    QCoro::Task<std::optional<SystemDnsRecord>> getSystemDnsRecord();
    QCoro::Task<void> saveSystemDnsRecord(SystemDnsRecord record);
    QCoro::Task<void> clearSystemDnsRecord();
    // The system proxy's record of what it changed (a JSON object), kept like the DNS record.
    QCoro::Task<std::optional<Json>> getSystemProxyRecord();
    QCoro::Task<void> saveSystemProxyRecord(Json record);
    QCoro::Task<void> clearSystemProxyRecord();
    QCoro::Task<bool> hasConfirmedTunAuthorization();
    QCoro::Task<void> confirmTunAuthorization();
    QCoro::Task<void> clearPreferences();

    // Text values other layers keep under keys of their own (the panel client's), read and
    // written at once. Writes answer whether they took effect; non-text values read as none.
    [[nodiscard]] std::optional<QString> textValue(const QString& key);
    bool setTextValue(const QString& key, const QString& value);
    bool removeValue(const QString& key);
    [[nodiscard]] QStringList keys();

    static constexpr int kDataVersion = 1;
    static constexpr int kUpgradeVersion = 4;

private:
    PreferenceStore* store();
    std::optional<Json> readObject(const char* key, const char* what);
    int readInt(const char* key);

    QString m_path;
    bool m_opened = false;
    std::unique_ptr<PreferenceStore> m_store;
};

// The system DNS coordinator's view of its record in the preferences.
class PreferencesSystemDnsStore final {
public:
    explicit PreferencesSystemDnsStore(Preferences& prefs = Preferences::instance())
        : m_prefs(prefs)
    {
    }
    QCoro::Task<std::optional<SystemDnsRecord>> read() { return m_prefs.getSystemDnsRecord(); }
    QCoro::Task<void> write(SystemDnsRecord record) { return m_prefs.saveSystemDnsRecord(std::move(record)); }
    QCoro::Task<void> clear() { return m_prefs.clearSystemDnsRecord(); }

private:
    Preferences& m_prefs;
};

} // namespace kolven::prefs
