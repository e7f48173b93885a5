/*
 * Icon bytes and pictures pass through several layers here: memory maps of bytes, a memory list of
 * decoded images, and files on disk fed by downloads. A remote icon goes through loadRemoteIcon to
 * the file cache, which answers from disk first and downloads when no fresh file is there; the
 * bytes land in remoteIcons() on their way to the caller. Asynchronous decoding runs on a worker,
 * but its image is stored and delivered on the context's thread, since the shared caches have no
 * locks. Base64 icons take a shorter path, from text to decodedIcons(), with neither disk nor
 * network.
 */
#include "ui/icon_cache.h"

#include "config/http_client.h"

#include "platform/runtime/wall_clock.h"
#include "platform/runtime/common_print.h"
#include "platform/secure/crypto_library.h"
#include "util/string_extension.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>
#include <set>

namespace kolven::ui {

IconBytesCache::IconBytesCache(qsizetype budget, std::size_t maxEntries)
    : m_budget(budget)
    , m_maxEntries(maxEntries)
{
}

// The outer optional says whether the key is known, the inner one whether it has bytes, so a
// remembered failure differs from a miss.
std::optional<std::optional<QByteArray>> IconBytesCache::read(const QString& key)
{
    const auto it = m_index.find(key);
    if (it == m_index.end())
        return std::nullopt;
    // Splicing moves the list node without invalidating iterators, so m_index needs no update.
    m_entries.splice(m_entries.begin(), m_entries, it->second);
    return it->second->bytes;
}

// Replaces any old value first, so m_total never counts a key twice. Bytes larger than the whole
// budget are not kept, and the key is then absent even if it was stored before.
void IconBytesCache::write(const QString& key, std::optional<QByteArray> bytes)
{
    remove(key);
    const qsizetype length = bytes ? bytes->size() : 0;
    if (length > m_budget)
        return;
    m_entries.push_front(Entry{key, std::move(bytes)});
    m_index[key] = m_entries.begin();
    m_total += length;
    // Evicts from the least recently used end until both bounds hold, but never the entry just
    // written.
    while ((m_total > m_budget || m_entries.size() > m_maxEntries) && m_entries.size() > 1) {
        const Entry& last = m_entries.back();
        m_total -= last.bytes ? last.bytes->size() : 0;
        // The index entry goes before the node, because last refers into the node that pop_back
        // destroys.
        m_index.erase(last.key);
        m_entries.pop_back();
    }
}

void IconBytesCache::remove(const QString& key)
{
    const auto it = m_index.find(key);
    if (it == m_index.end())
        return;
    m_total -= it->second->bytes ? it->second->bytes->size() : 0;
    // The list node is erased through the index entry, so that entry must go last.
    m_entries.erase(it->second);
    m_index.erase(it);
}

void IconBytesCache::clear()
{
    m_entries.clear();
    m_index.clear();
    m_total = 0;
}

IconBytesCache& decodedIcons()
{
    static IconBytesCache cache;
    return cache;
}

IconBytesCache& remoteIcons()
{
    static IconBytesCache cache;
    return cache;
}

// The whole text is the key. A known failure returns at once as nothing instead of being decoded
// again.
std::optional<QByteArray> decodeIcon(const QString& text)
{
    if (!text.contains(QStringLiteral("base64,")))
        return std::nullopt;
    if (auto known = decodedIcons().read(text))
        return *known;
    auto bytes = util::getBase64(text);
    decodedIcons().write(text, bytes);
    return bytes;
}

QImage decodeIconImage(const QByteArray& bytes, bool svg, const IconDecodeLimits& limits)
{
    if (bytes.isEmpty() || bytes.size() > limits.maxBytes)
        return {};
    if (svg) {
        QSvgRenderer renderer(bytes);
        if (!renderer.isValid())
            return {};
        // The proportions come from the view box, then the default size, then a plain square.
        QSizeF natural = renderer.viewBoxF().size();
        if (natural.isEmpty())
            natural = renderer.defaultSize();
        if (natural.isEmpty())
            natural = QSizeF(limits.maxSide, limits.maxSide);
        // Vector icons are also scaled up: with a side of 192, a 24 x 12 view box gives 192 x 96.
        // One of 1000 x 1 would round to a height of 0 and is refused below.
        const QSize out = natural.scaled(QSizeF(limits.maxSide, limits.maxSide), Qt::KeepAspectRatio).toSize();
        if (out.isEmpty())
            return {};
        QImage image(out, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(out)));
        return image;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(limits.maxAllocationMb);
    const QSize source = reader.size();
    // The size is checked before any pixels are decoded. The product is taken in 64 bits, as 65536
    // x 65536 would overflow an int.
    if (!source.isValid() || source.isEmpty()
        || static_cast<qint64>(source.width()) * source.height() > limits.maxSourcePixels)
        return {};
    if (source.width() > limits.maxSide || source.height() > limits.maxSide) {
        QSize scaled = source.scaled(limits.maxSide, limits.maxSide, Qt::KeepAspectRatio);
        // The decoder is asked for the small size directly: 4000 x 2000 becomes 192 x 96. Integer
        // scaling turns 1000 x 1 into 192 x 0, so each side is raised to at least 1.
        reader.setScaledSize(scaled.expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.width() > limits.maxSide || image.height() > limits.maxSide)
        image = image.scaled(limits.maxSide, limits.maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// Tries the raster header first; whatever fails that test, oversized rasters included, must then
// parse as SVG to be accepted.
bool looksLikeIcon(const QByteArray& bytes)
{
    const IconDecodeLimits limits;
    if (bytes.isEmpty() || bytes.size() > limits.maxBytes)
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (reader.canRead() && size.isValid() && !size.isEmpty()
        && static_cast<qint64>(size.width()) * size.height() <= limits.maxSourcePixels)
        return true;
    return QSvgRenderer(bytes).isValid();
}

DecodedIconImages& DecodedIconImages::instance()
{
    static DecodedIconImages images;
    return images;
}

// The key depends on content, not address, so two addresses serving equal bytes share one image.
// The suffix keeps the SVG and raster readings of the same bytes apart.
QString DecodedIconImages::keyOf(const QByteArray& bytes, bool svg)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex())
        + (svg ? QStringLiteral(":svg") : QStringLiteral(":raster"));
}

// A linear walk, kept short by kMaxEntries. A hit moves to the front, which makes store's trimming
// at the back drop the least recently used image.
std::optional<QImage> DecodedIconImages::find(const QByteArray& bytes, bool svg)
{
    const QString key = keyOf(bytes, svg);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->first == key) {
            m_entries.splice(m_entries.begin(), m_entries, it);
            return m_entries.front().second;
        }
    return std::nullopt;
}

void DecodedIconImages::store(const QByteArray& bytes, bool svg, QImage image)
{
    const QString key = keyOf(bytes, svg);
    m_entries.remove_if([&](const auto& e) { return e.first == key; });
    m_entries.emplace_front(key, std::move(image));
    while (m_entries.size() > kMaxEntries)
        m_entries.pop_back();
}

void DecodedIconImages::clear()
{
    m_entries.clear();
}

// On a hit done runs before this function returns, on a miss later, so callers must be ready for
// both.
void decodeIconAsync(const QByteArray& bytes, bool svg, QObject* context, std::function<void(QImage)> done)
{
    if (auto known = DecodedIconImages::instance().find(bytes, svg)) {
        done(*known);
        return;
    }
    QPointer<QObject> guard(context);
    QtConcurrent::run([bytes, svg] { return decodeIconImage(bytes, svg); })
        .then(context, [guard, bytes, svg, done = std::move(done)](QImage image) {
            if (!guard)
                return;
            // Failures are not remembered, so the same bad bytes are decoded again on the next
            // request.
            if (!image.isNull())
                DecodedIconImages::instance().store(bytes, svg, image);
            done(std::move(image));
        });
}

IconFileCache::IconFileCache() = default;

// Allocated once and never deleted, so no destructor of this QObject runs during static teardown.
IconFileCache& IconFileCache::instance()
{
    static IconFileCache* cache = new IconFileCache;
    return *cache;
}

void IconFileCache::setDirectory(QString directory)
{
    m_directory = std::move(directory);
}

QString IconFileCache::directory()
{
    if (m_directory.isEmpty())
        m_directory = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/icons");
    return m_directory;
}

// The manager is not owned. Once it is destroyed the pointer reads null, and startDownload turns
// to its own.
void IconFileCache::setNetworkAccessManager(QNetworkAccessManager* manager)
{
    m_network = manager;
}

// Hashing gives a name of fixed length with no character of the address in it. The ending must
// match the filter store uses when trimming.
QString IconFileCache::filePathOf(const QString& address)
{
    const QByteArray hash = QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex();
    return directory() + QLatin1Char('/') + QString::fromLatin1(hash) + QStringLiteral(".icon");
}

// A cached file is delivered before this returns. A 29-day-old file ends the stream there; a
// 31-day-old one is delivered and then downloaded again, so onBytes can run twice.
void IconFileCache::fetch(const QString& address, QObject* context, Callbacks callbacks)
{
    Job job{address, context, std::move(callbacks)};
    // Icon addresses come from profiles and panels: only the web is asked, never a local file or
    // another scheme the network layer happens to serve.
    const QString scheme = QUrl(address).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        if (job.context && job.callbacks.onError)
            job.callbacks.onError(QStringLiteral("unsupported address"));
        if (job.context && job.callbacks.onDone)
            job.callbacks.onDone();
        return;
    }
    const QString path = filePathOf(address);
    bool fresh = false;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QFileInfo info(path);
        if (info.size() <= IconDecodeLimits{}.maxBytes) {
            const QByteArray bytes = file.readAll();
            fresh = info.lastModified().msecsTo(runtime::currentDateTimeUtc()) < kStalePeriodMs;
            // The context is tested before each callback because the previous one may have
            // destroyed it.
            if (!bytes.isEmpty() && job.context && job.callbacks.onBytes)
                job.callbacks.onBytes(bytes);
        }
    }
    if (fresh) {
        if (job.context && job.callbacks.onDone)
            job.callbacks.onDone();
        return;
    }
    m_queue.push_back(std::move(job));
    startNext();
}

// Starts waiting jobs in order while slots are free. A job whose context has died is dropped
// without taking a slot.
void IconFileCache::startNext()
{
    while (m_active < kMaxConcurrent && !m_queue.empty()) {
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        if (!job.context)
            continue;
        startDownload(std::move(job));
    }
}

void IconFileCache::startDownload(Job job)
{
    QNetworkAccessManager* network = m_network;
    if (!network) {
        if (!m_ownNetwork) {
            // Ours to load before Qt's TLS backend does (see keepCryptoForTls).
            secure::keepCryptoForTls();
            m_ownNetwork = new QNetworkAccessManager(this);
        }
        network = m_ownNetwork;
    }
    QNetworkRequest request{QUrl(job.address)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // A stalled transfer ends as an error, which gives its slot back.
    request.setTransferTimeout(30'000);
    config::HttpClient::trustRootCertificates(request);
    QNetworkReply* reply = network->get(request);
    ++m_active;
    // A body larger than an icon may be is cut off before it is held in memory.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // Aborting still emits finished, so finishDownload reports the error and frees the slot.
        if (received > IconDecodeLimits{}.maxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, job = std::move(job)]() mutable {
        finishDownload(reply, std::move(job));
    });
}

void IconFileCache::finishDownload(QNetworkReply* reply, Job job)
{
    reply->deleteLater();
    // Freed before the callbacks run, so a fetch made from inside one can already use the slot.
    --m_active;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString error;
    QByteArray bytes;
    if (reply->error() != QNetworkReply::NoError)
        error = reply->errorString();
    else if (status != 0 && (status < 200 || status > 299))
        error = QStringLiteral("HTTP status %1").arg(status);
    else {
        bytes = reply->readAll();
        if (!looksLikeIcon(bytes))
            error = QStringLiteral("not a picture");
    }
    // Stored even when the requester is gone, so the finished download serves the next request.
    if (error.isEmpty())
        store(job.address, bytes);
    if (job.context) {
        if (!error.isEmpty()) {
            if (job.callbacks.onError)
                job.callbacks.onError(error);
        } else if (job.callbacks.onBytes) {
            job.callbacks.onBytes(bytes);
        }
        if (job.context && job.callbacks.onDone)
            job.callbacks.onDone();
    }
    startNext();
}

void IconFileCache::store(const QString& address, const QByteArray& bytes)
{
    QDir().mkpath(directory());
    // QSaveFile replaces the target only on commit, so a failed write leaves the earlier file
    // intact.
    QSaveFile file(filePathOf(address));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        runtime::logInfo(QStringLiteral("Failed to cache icon ") + address);
        return;
    }
    QDir dir(directory());
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.icon")}, QDir::Files, QDir::Time); // newest first
    // Files past the newest 200 go: with 203, the last three. Reading does not touch the
    // modification time, so age counts from the download, not from the last use.
    for (int i = kMaxObjects; i < files.size(); ++i)
        QFile::remove(files[i].absoluteFilePath());
}

// Wraps onBytes so that remoteIcons() is filled before the caller sees the bytes. Errors and the
// end of the stream pass through unchanged.
void loadRemoteIcon(const QString& address, QObject* context, IconFileCache::Callbacks callbacks)
{
    auto onBytes = std::move(callbacks.onBytes);
    callbacks.onBytes = [address, onBytes = std::move(onBytes)](QByteArray bytes) {
        if (auto stored = remoteIcons().read(address); stored && *stored && **stored == bytes)
            bytes = **stored; // the same instance: decoded images are found again
        remoteIcons().write(address, bytes);
        if (onBytes)
            onBytes(bytes);
    };
    IconFileCache::instance().fetch(address, context, std::move(callbacks));
}

void precacheTargetIcons(const QStringList& icons, std::function<void()> done)
{
    std::set<QString> distinct;
    for (const QString& icon : icons)
        if (!icon.isEmpty() && !icon.contains(QStringLiteral("base64,")) && !remoteIcons().contains(icon))
            distinct.insert(icon);
    // The context lives until the last callback let go; deleted later, never inside one of its own.
    struct Pending {
        int left = 0;
        std::function<void()> done;
        QObject* context = new QObject;
        ~Pending() { context->deleteLater(); }
    };
    auto pending = std::make_shared<Pending>();
    // Set in full before any request starts, since a fresh file or a refused address can finish
    // inside the loop and would otherwise bring the count to 0 too early.
    pending->left = static_cast<int>(distinct.size());
    pending->done = std::move(done);
    auto finishOne = [pending] {
        if (--pending->left == 0 && pending->done)
            pending->done();
    };
    if (distinct.empty()) {
        if (pending->done)
            pending->done();
        return;
    }
    for (const QString& address : distinct) {
        const bool svg = util::isSvg(address);
        auto decodes = std::make_shared<int>(0);
        auto streamEnded = std::make_shared<bool>(false);
        // An address is finished only when its stream has ended and no decode is outstanding, in
        // whichever order those happen. With a stale and a fresh picture both decoding, only the
        // second to finish counts it.
        auto maybeFinish = [decodes, streamEnded, finishOne] {
            if (*streamEnded && *decodes == 0)
                finishOne();
        };
        IconFileCache::Callbacks callbacks;
        callbacks.onBytes = [pending, svg, decodes, maybeFinish](QByteArray bytes) {
            // SVG bytes are only fetched ahead; loadRemoteIcon has already put them in
            // remoteIcons().
            if (svg)
                return;
            ++*decodes;
            decodeIconAsync(bytes, false, pending->context, [decodes, maybeFinish](const QImage&) {
                --*decodes;
                maybeFinish();
            });
        };
        // Only logs: onDone follows an error too, and that is what counts the address as finished.
        callbacks.onError = [address](const QString& error) {
            runtime::logInfo(QStringLiteral("Failed to precache icon %1: %2").arg(address, error));
        };
        callbacks.onDone = [streamEnded, maybeFinish] {
            *streamEnded = true;
            maybeFinish();
        };
        loadRemoteIcon(address, pending->context, std::move(callbacks));
    }
}

} // namespace kolven::ui
