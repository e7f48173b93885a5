/*
 * Writes the settings document after a quiet period or at once, with both paths taking the
 * document only when the write starts.
 */
#include "providers/settings_saver.h"

#include "platform/runtime/common_print.h"
#include "util/debouncer.h"

namespace kolven::providers {

SettingsSaver::~SettingsSaver()
{
    // The pending call holds this object's address and must not run after it is destroyed.
    util::Debouncer::instance().cancel(kTag);
}

void SettingsSaver::documentChanged()
{
    util::Debouncer::instance().call(kTag, std::function<QCoro::Task<void>()>([this] { return save(); }), kDelay);
}

bool SettingsSaver::isPending() const
{
    return util::Debouncer::instance().isPending(kTag);
}

QCoro::Task<void> SettingsSaver::save()
{
    prefs::Json doc = m_document();
    const bool ok = co_await m_prefs.saveConfig(std::move(doc));
    if (!ok)
        runtime::logWarning(QStringLiteral("The settings could not be saved"));
}

QCoro::Task<bool> SettingsSaver::saveNow()
{
    // Otherwise the delayed save would write a second time.
    util::Debouncer::instance().cancel(kTag);
    prefs::Json doc = m_document();
    co_return co_await m_prefs.saveConfig(std::move(doc));
}

} // namespace kolven::providers
