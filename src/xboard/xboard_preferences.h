/*
 * Describes a store of texts by key and gives an in-memory version of it on an ordered map. An
 * absent key reads as nullopt, which keeps it apart from a stored empty text.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace kolven::xboard {

// The key-value preference texts the panel client keeps (bootstrap cache, reminder
// dismissals). Writes answer whether they took effect. UI thread only.
class XBoardPreferences {
public:
    virtual ~XBoardPreferences() = default;
    [[nodiscard]] virtual std::optional<QString> getString(const QString& key) const = 0;
    virtual bool setString(const QString& key, const QString& value) = 0;
    virtual bool remove(const QString& key) = 0;
    [[nodiscard]] virtual QStringList keys() const = 0;
};

// Preferences held in memory only.
class MemoryXBoardPreferences final : public XBoardPreferences {
public:
    [[nodiscard]] std::optional<QString> getString(const QString& key) const override
    {
        auto it = m_values.find(key);
        return it == m_values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    bool setString(const QString& key, const QString& value) override
    {
        if (failWrites)
            return false;
        m_values[key] = value;
        return true;
    }
    bool remove(const QString& key) override
    {
        if (failWrites)
            return false;
        // Erasing an absent key still answers true, so true means the key is gone and not that it
        // was there.
        m_values.erase(key);
        return true;
    }
    [[nodiscard]] QStringList keys() const override
    {
        QStringList out;
        // The map iterates in key order, so the list comes out sorted, whatever the order of the
        // writes.
        for (const auto& [key, value] : m_values)
            out << key;
        return out;
    }

    // While set, setString and remove answer false and leave the stored values untouched; reads go
    // on as usual.
    bool failWrites = false;

private:
    std::map<QString, QString> m_values;
};

} // namespace kolven::xboard
