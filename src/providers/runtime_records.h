#pragma once

#include "util/brightness.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace kolven::providers {

// An installed application package; nothing fills the list on the desktop.
struct Package {
    QString packageName;
    QString label;
    bool operator==(const Package&) const = default;
};

// An application update being downloaded; total is 0 while the server has not reported it.
struct UpdateDownloading {
    QString version;
    qint64 received = 0;
    qint64 total = 0;
    bool operator==(const UpdateDownloading&) const = default;
};

// A finished update download, ready to install.
struct UpdateReady {
    QString version;
    QString filePath;
    QString downloadAddress;
    bool operator==(const UpdateReady&) const = default;
};

// No download is none, outside this type.
using UpdateDownload = std::variant<UpdateDownloading, UpdateReady>;

// The style of the system bars over the window; every part unset is the toolkit's default.
struct SystemUiOverlayStyle {
    std::optional<std::uint32_t> statusBarColor; // 0xAARRGGBB
    std::optional<util::Brightness> statusBarBrightness;
    std::optional<util::Brightness> statusBarIconBrightness;
    bool operator==(const SystemUiOverlayStyle&) const = default;
};

} // namespace kolven::providers
