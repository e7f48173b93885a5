#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <unordered_map>

class QNetworkAccessManager;
class QNetworkReply;

namespace kolven::ui {

// A least-recently-used map of icon bytes, bounded by a byte budget and an entry count (a
// remembered "undecodable" weighs nothing, so the count bounds those). UI thread only.
class IconBytesCache final {
public:
    static constexpr qsizetype kDefaultBudget = 16 * 1024 * 1024;
    static constexpr std::size_t kDefaultMaxEntries = 512;

    explicit IconBytesCache(qsizetype budget = kDefaultBudget, std::size_t maxEntries = kDefaultMaxEntries);

    // The stored value (which may be "nothing"), marking the key most recently used; absent keys
    // change nothing.
    [[nodiscard]] std::optional<std::optional<QByteArray>> read(const QString& key);
    void write(const QString& key, std::optional<QByteArray> bytes);
    void remove(const QString& key);
    // Does not change the order.
    [[nodiscard]] bool contains(const QString& key) const { return m_index.contains(key); }
    [[nodiscard]] qsizetype totalBytes() const { return m_total; }
    [[nodiscard]] std::size_t size() const { return m_entries.size(); }
    void clear();

private:
    struct Entry {
        QString key;
        std::optional<QByteArray> bytes;
    };
    qsizetype m_budget;
    std::size_t m_maxEntries;
    qsizetype m_total = 0;
    std::list<Entry> m_entries; // front: most recently used
    std::unordered_map<QString, std::list<Entry>::iterator> m_index;
};

// Bytes decoded from base64 data: addresses, and bytes of downloaded icons; one each per process.
[[nodiscard]] IconBytesCache& decodedIcons();
[[nodiscard]] IconBytesCache& remoteIcons();

// The bytes of a base64 data: address, remembered (also when undecodable); nothing otherwise.
[[nodiscard]] std::optional<QByteArray> decodeIcon(const QString& text);

// Limits of one icon decode: bytes in, pixels declared by the image, and the side out.
struct IconDecodeLimits {
    qsizetype maxBytes = 16 * 1024 * 1024;
    qint64 maxSourcePixels = 4096LL * 4096LL;
    int maxAllocationMb = 64;
    int maxSide = 192;
};

// Decodes icon bytes (raster or SVG) into an image that fits maxSide x maxSide, keeping the
// aspect ratio and never enlarging rasters. A null image when the bytes are not a picture or
// break a limit. Pure: safe on a worker thread.
[[nodiscard]] QImage decodeIconImage(const QByteArray& bytes, bool svg, const IconDecodeLimits& limits = {});

// Whether the bytes parse as an image of either kind, under the same limits (headers only for
// rasters). Pure.
[[nodiscard]] bool looksLikeIcon(const QByteArray& bytes);

// Decoded images by the bytes they came from (content hash and length), bounded. UI thread only.
class DecodedIconImages final {
public:
    static constexpr std::size_t kMaxEntries = 256;
    [[nodiscard]] static DecodedIconImages& instance();
    [[nodiscard]] std::optional<QImage> find(const QByteArray& bytes, bool svg);
    void store(const QByteArray& bytes, bool svg, QImage image);
    void clear();

private:
    [[nodiscard]] static QString keyOf(const QByteArray& bytes, bool svg);
    std::list<std::pair<QString, QImage>> m_entries;
};

// Decodes on a worker and hands the image to done on the UI thread (through context), using and
// filling DecodedIconImages. done gets a null image on failure.
void decodeIconAsync(const QByteArray& bytes, bool svg, QObject* context, std::function<void(QImage)> done);

// The on-disk cache of downloaded icons: stale after 30 days, at most 200 files, 8 downloads at
// a time. Only a successful (2xx) response whose bytes are a picture within the limits is kept;
// error pages and broken downloads are never stored. UI thread only.
class IconFileCache final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxObjects = 200;
    static constexpr int kMaxConcurrent = 8;
    static constexpr qint64 kStalePeriodMs = 30LL * 24 * 60 * 60 * 1000;

    struct Callbacks {
        std::function<void(QByteArray)> onBytes;
        std::function<void(QString error)> onError;
        std::function<void()> onDone;
    };

    [[nodiscard]] static IconFileCache& instance();
    // Tests and start-up: where files go, and which client downloads.
    void setDirectory(QString directory);
    [[nodiscard]] QString directory();
    void setNetworkAccessManager(QNetworkAccessManager* manager);

    // Emits the cached file when there is one, then, when none was found or it is stale, the
    // downloaded one; then ends. Failures are reported and end the stream. Callbacks run only
    // while context lives.
    void fetch(const QString& address, QObject* context, Callbacks callbacks);

    [[nodiscard]] int activeDownloads() const { return m_active; }
    [[nodiscard]] QString filePathOf(const QString& address);

private:
    IconFileCache();
    struct Job {
        QString address;
        QPointer<QObject> context;
        Callbacks callbacks;
    };
    void startNext();
    void startDownload(Job job);
    void finishDownload(QNetworkReply* reply, Job job);
    void store(const QString& address, const QByteArray& bytes);

    QString m_directory;
    QPointer<QNetworkAccessManager> m_network;
    QNetworkAccessManager* m_ownNetwork = nullptr;
    std::list<Job> m_queue;
    int m_active = 0;
};

// The bytes of a remote icon, cached file first then fresh; unchanged bytes keep the stored
// instance in remoteIcons() so decoded images are found again.
void loadRemoteIcon(const QString& address, QObject* context, IconFileCache::Callbacks callbacks);

// Fetches and decodes ahead every distinct remote icon not yet in memory; done runs when all
// ended. A failure is logged at info level and does not stop the others.
void precacheTargetIcons(const QStringList& icons, std::function<void()> done = {});

} // namespace kolven::ui
