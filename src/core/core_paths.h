#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace kolven::core {

// The few application paths this layer needs. The start-up code points them at the application's
// own paths; tests point them at temporary directories. UI thread only.
class CorePaths final {
public:
    // The data directory ("home-dir" of the core).
    [[nodiscard]] static QString homeDirPath();
    static void setHomeDirPath(const QString& path);
    // The directory "responses" of the data directory, where the core spills large answers.
    [[nodiscard]] static QString spillDirPath();
    // The core executable: "KOLVENCore" beside the application executable unless set.
    [[nodiscard]] static QString corePath();
    static void setCorePath(const QString& path);
    // The profile file of a profile id: profiles/<id>.yaml in the data directory.
    [[nodiscard]] static QString profilePath(const QString& id);

    // Opens sealed bytes with the local configuration key; plain bytes pass unchanged.
    using Opener = std::function<QByteArray(const QByteArray&)>;
    [[nodiscard]] static Opener sealedOpener();
    static void setSealedOpener(Opener opener);
    // The local configuration key (32 bytes), empty when the key store is unavailable. By default
    // the key the local configuration encryption already holds.
    using KeySource = std::function<QByteArray()>;
    [[nodiscard]] static QByteArray localConfigKey();
    static void setKeySource(KeySource source);
};

} // namespace kolven::core
