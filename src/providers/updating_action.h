#pragma once

#include "platform/reactive/providers.h"
#include "platform/runtime/scheduler.h"
#include "providers/action.h"
#include "util/brightness.h"

#include <QSizeF>
#include <QString>

#include <map>

namespace kolven::providers {

// Discards core-scoped updating keys that stay busy for 180 s, so a refresh whose core never
// answered leaves no spinner behind. UI thread only.
class UpdatingAction final : public Action {
public:
    static constexpr runtime::Millis kSweep{30'000};
    static constexpr runtime::Millis kStale{180'000};

    ActionState build(reactive::Ref& ref) override;

private:
    void keysChanged(const QSet<QString>& keys);
    void sweep();

    runtime::Timer m_sweepTimer;
    std::map<QString, runtime::Millis> m_ages;
};

// Copies the platform brightness and the view size into the state after the current frame.
class ThemeAction final : public Action {
public:
    // The brightness source; the platform's palette unless replaced.
    using BrightnessSource = std::function<util::Brightness()>;
    static void setBrightnessSource(BrightnessSource source);

    void updateBrightness();
    void updateViewSize(QSizeF size);
};

inline const reactive::NotifierProvider<UpdatingAction> updatingActionProvider{"updatingActionProvider",
                                                                               reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<ThemeAction> themeActionProvider{"themeActionProvider",
                                                                         reactive::Lifetime::keepAlive};

} // namespace kolven::providers
