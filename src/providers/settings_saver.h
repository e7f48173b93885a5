#pragma once

#include "platform/prefs/preferences.h"
#include "platform/reactive/providers.h"
#include "platform/runtime/scheduler.h"

#include <QString>

#include <functional>
#include <memory>

namespace kolven::providers {

// Keeps the settings document in the preference store: it listens to the document for its
// whole life (which also keeps the settings notifiers alive), saves under "config" 600 ms after
// the last change, and at once on exit. UI thread only.
class SettingsSaver final {
public:
    static constexpr runtime::Millis kDelay{600};
    static inline const QString kTag = QStringLiteral("FunctionTag.savePreferences");

    template<typename P, typename ToJson>
    [[nodiscard]] static std::unique_ptr<SettingsSaver> watching(reactive::ProviderContainer& c, const P& document,
                                                                 ToJson toJson, prefs::Preferences& prefs)
    {
        std::unique_ptr<SettingsSaver> saver(
            new SettingsSaver([&c, document, toJson] { return prefs::Json(toJson(c.read(document))); }, prefs));
        SettingsSaver* s = saver.get();
        saver->m_subscription = c.listen(document, [s] { s->documentChanged(); });
        return saver;
    }

    ~SettingsSaver();
    SettingsSaver(const SettingsSaver&) = delete;
    SettingsSaver& operator=(const SettingsSaver&) = delete;

    // Restarts the quiet period; the save writes the document as it is then.
    void documentChanged();
    // Exit: drops the pending save and writes the current document now.
    QCoro::Task<bool> saveNow();
    [[nodiscard]] bool isPending() const;

private:
    SettingsSaver(std::function<prefs::Json()> document, prefs::Preferences& prefs)
        : m_document(std::move(document))
        , m_prefs(prefs)
    {
    }
    QCoro::Task<void> save();

    std::function<prefs::Json()> m_document;
    prefs::Preferences& m_prefs;
    reactive::Subscription m_subscription;
};

} // namespace kolven::providers
