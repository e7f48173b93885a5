#pragma once

// The icons groups were saved with, as the icon picker offers them again: addresses only, the
// most recently used first.

#include "platform/reactive/provider_container.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kolven::providers {

[[nodiscard]] QCoro::Task<QStringList> recentIconUrls(reactive::ProviderContainer& container);
// Forgets one address; the others stay.
[[nodiscard]] QCoro::Task<void> forgetRecentIcon(reactive::ProviderContainer& container, QString url);

} // namespace kolven::providers
