#pragma once

#include "xboard/xboard_config.h"
#include "xboard/xboard_preferences.h"

#include <qcoro/qcorotask.h>

#include <QString>

namespace kolven::xboard {

// The shipped client document, plain or wrapped {"encryption": "aes-gcm", "payload"} under the
// build's Base64 key.
[[nodiscard]] QCoro::Task<XBoardConfig> decodeXBoardAssetConfig(QString assetText, QString buildKey);

// The preference key of the cached remote document for this panel and source list.
[[nodiscard]] QString xboardRemoteCacheKey(const XBoardConfig& config);

// A remote settings document merged into the configuration; it can add servers, agents and
// links but never change the panel server, prefix or name. Throws FormatError.
[[nodiscard]] XBoardConfig mergeXBoardRemoteConfig(const XBoardConfig& config, const Json& remote);

// The configuration merged with the first remote source that loads (at most 8 sources, 30 s
// in all, 12 s each), else with the cached document, else unchanged. Source failures are
// absorbed. The cached body is sealed with the local configuration key.
[[nodiscard]] QCoro::Task<XBoardConfig> loadXBoardRemoteConfig(XBoardConfig config, XBoardPreferences& preferences);
// The configuration merged with the cached document when the entry is usable, else unchanged.
[[nodiscard]] QCoro::Task<XBoardConfig> restoreXBoardRemoteConfig(XBoardConfig config, XBoardPreferences& preferences);

} // namespace kolven::xboard
