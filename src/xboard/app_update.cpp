/*
 * Asks the panel for this platform's release, decides whether it is newer, and hands it to the
 * application. checkXBoardAppUpdate leads: readUpdateOffer finds a subscription token and fetches
 * the offer, the versions are compared, and readReleaseNotes adds optional notes. The session is
 * compared again after the waits, and a changed one ends the check without a result. Failures are
 * gathered in one place and leave as XBoardException, which checkAppUpdateThroughPanel turns into
 * a text for the user.
 */
#include "xboard/app_update.h"

#include "xboard/controller.h"
#include "xboard/transport.h"
#include "xboard/xboard_errors.h"
#include "xboard/xboard_providers.h"

#include "l10n/app_localizations.h"
#include "util/message_exception.h"

#include "platform/runtime/scheduler.h"
#include "platform/runtime/error.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <array>

#if defined(Q_OS_MACOS)
#include <sys/sysctl.h>
#endif

namespace kolven::xboard {

namespace {

// Turns "v1.2.3+45" into {1, 2, 3}; "1.2" and "1.2.3-beta" give none, since all three numbers are
// required and only a numeric build suffix is allowed.
std::optional<std::array<long long, 3>> parseAppVersion(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^v?(\\d+)\\.(\\d+)\\.(\\d+)(?:\\+\\d+)?\\z"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    std::array<long long, 3> out{};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        out[i] = match.captured(i + 1).toLongLong(&ok);
        // The pattern sets no limit on digits, so a number too large for long long is caught here
        // and the whole text is refused.
        if (!ok)
            return std::nullopt;
    }
    return out;
}

bool isSubscriptionToken(const QString& text)
{
    // The end anchor \z matters because the text is not trimmed here: $ would also accept a
    // newline after the 32 digits.
    static const QRegularExpression pattern(QStringLiteral("^[a-fA-F0-9]{32}\\z"));
    return pattern.match(text).hasMatch();
}

// The "data" object of a panel answer, or none when the answer is not one.
std::optional<Json> panelData(const Json& answer)
{
    // Each contains test stands before its lookup because operator[] on a const Json needs the key
    // to exist.
    if (!answer.is_object() || (answer.contains("status") && answer["status"] == Json(false)) || !answer.contains("data")
        || !answer["data"].is_object())
        return std::nullopt;
    return answer["data"];
}

struct Offer {
    QString version;
    QUrl address;
    std::optional<QString> sha256;
};

class UpdateTimeout final : public runtime::Error {
public:
    UpdateTimeout() : runtime::Error(QStringLiteral("update_timeout"), QStringLiteral("Update check timed out")) { }
};

// None means no token, a changed session or no release for the platform; a malformed answer throws
// FormatError. The arguments are taken by value because the coroutine still uses them after its
// waits.
QCoro::Task<std::optional<Offer>> readUpdateOffer(std::shared_ptr<XBoardController> controller,
    std::shared_ptr<const XBoardSession> session, std::shared_ptr<XBoardTransport> transport, util::PlatformInfo platform,
    std::function<bool()> translated)
{
    std::optional<QString> token;
    if (const auto& subscription = controller->subscription(); subscription && subscription->subscribeUrl)
        token = xboardSubscriptionToken(Json(subscription->subscribeUrl->toStdString()));
    if (!token) {
        XBoardTransport::RequestOptions options;
        options.authorization = session->authorization;
        options.replaySafe = true;
        const Json answer = co_await transport->request(QStringLiteral("user/getSubscribe"), options);
        const auto data = panelData(answer);
        if (!data)
            throw FormatError(QStringLiteral("Invalid panel update response"));
        const Json given = data->contains("token") ? (*data)["token"] : Json();
        // The panel's own token field comes first; when it is not 32 hexadecimal digits, the
        // address is searched instead.
        if (given.is_string() && isSubscriptionToken(QString::fromStdString(given.get<std::string>())))
            token = QString::fromStdString(given.get<std::string>());
        else
            token = xboardSubscriptionToken(data->contains("subscribe_url") ? (*data)["subscribe_url"] : Json());
    }
    // Compares session pointers after the wait, so a replaced session object ends the check even
    // if its contents are equal.
    if (!token || controller->session() != session)
        co_return std::nullopt;
    XBoardTransport::RequestOptions options;
    options.query = Json{{"token", token->toStdString()}};
    options.replaySafe = true;
    const Json answer = co_await transport->request(QStringLiteral("client/app/getVersion"), options);
    const auto data = panelData(answer);
    if (!data)
        throw FormatError(QStringLiteral("Invalid panel update response"));
    if (controller->session() != session)
        co_return std::nullopt;
    const std::string versionKey = platform.updateVersionKey.toStdString();
    const std::string urlKey = platform.updateDownloadKey.toStdString();
    const Json version = data->contains(versionKey) ? (*data)[versionKey] : Json();
    const Json url = data->contains(urlKey) ? (*data)[urlKey] : Json();
    // An absent key was turned into null above, so absent, null and blank text all mean that there
    // is no release, not an error.
    const auto blank = [](const Json& v) {
        return v.is_null() || (v.is_string() && QString::fromStdString(v.get<std::string>()).trimmed().isEmpty());
    };
    if (blank(version) || blank(url))
        co_return std::nullopt;
    if (!version.is_string() || !parseAppVersion(QString::fromStdString(version.get<std::string>())) || !url.is_string())
        throw FormatError(QStringLiteral("Invalid app release"));
    QUrl address = XBoardConfig::secureUri(QString::fromStdString(url.get<std::string>()).trimmed());
    if (platform.installsPackages)
        address = xboardPackageAddress(address, translated && translated());
    QString text = QString::fromStdString(version.get<std::string>()).trimmed();
    // "v1.2.4+7" becomes "1.2.4"; parseAppVersion has accepted the text, so only the prefix and
    // the build suffix can go.
    if (text.startsWith(QLatin1Char('v')))
        text.remove(0, 1);
    const int plus = text.indexOf(QLatin1Char('+'));
    if (plus >= 0)
        text.truncate(plus);
    std::optional<QString> sha256;
    const std::string digestKey = (platform.name + QStringLiteral("_download_sha256")).toStdString();
    if (data->contains(digestKey) && (*data)[digestKey].is_string()) {
        static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}\\z"));
        const QString digest = QString::fromStdString((*data)[digestKey].get<std::string>()).trimmed();
        // A value of another form counts as no digest and does not fail the offer; where the
        // platform installs no packages, the offer is then page-only.
        if (hex.match(digest).hasMatch())
            sha256 = digest.toLower();
    }
    co_return Offer{text, address, sha256};
}

// Uses a client and transport of its own, so that its two-second limit closes nothing else.
QCoro::Task<std::optional<QString>> readReleaseNotes(XBoardConfig config, QString platform, QString version)
{
    auto client = createXBoardDio(config);
    auto transport = XBoardTransport::create(config, client);
    runtime::Timer timeout;
    timeout.start(std::chrono::seconds(2), [transport] { transport->close(); });
    std::optional<QString> notes;
    try {
        XBoardTransport::RequestOptions options;
        options.apiPrefix = QStringLiteral("/api/v1");
        options.query = Json{{"platform", platform.toStdString()}, {"version", version.toStdString()}};
        const Json answer = co_await transport->request(QStringLiteral("kolven-release-notes"), options);
        const auto data = panelData(answer);
        // The answer must repeat the platform and version asked for, so that notes for another
        // release are not shown with this one.
        if (data && (*data).value("platform", Json()) == Json(platform.toStdString())
            && (*data).value("version", Json()) == Json(version.toStdString()) && (*data).contains("notes")
            && (*data)["notes"].is_string()) {
            const QString text = QString::fromStdString((*data)["notes"].get<std::string>());
            if (text.size() <= 8000 && !text.trimmed().isEmpty())
                notes = text.trimmed();
        }
    } catch (...) {
        // Release notes never fail the check.
    }
    timeout.cancel();
    transport->close();
    co_return notes;
}

} // namespace

bool xboardNewerVersion(const QString& candidate, const QString& installed)
{
    const auto c = parseAppVersion(candidate);
    const auto i = parseAppVersion(installed);
    if (!c || !i)
        return false;
    // The first differing number decides: 1.10.0 beats 1.9.5 because 10 is greater than 9, where a
    // text comparison would say otherwise. 1.2.4+7 is not newer than 1.2.4+3, as the build suffix
    // is gone.
    for (int k = 0; k < 3; ++k)
        if ((*c)[k] != (*i)[k])
            return (*c)[k] > (*i)[k];
    return false;
}

QString releaseAssetName(const QString& version, const QString& suffix)
{
    QString bare = version;
    if (bare.startsWith(QLatin1Char('v')))
        bare.remove(0, 1);
    return QStringLiteral("KOLVEN-") + bare + QLatin1Char('-') + suffix;
}

// The choice is fixed when the program is built, not read from the device.
std::optional<QString> selfUpdateSuffix()
{
#if defined(Q_OS_ANDROID)
#if defined(Q_PROCESSOR_ARM_64)
    return QStringLiteral("android-arm64-v8a.apk");
#elif defined(Q_PROCESSOR_ARM)
    return QStringLiteral("android-armeabi-v7a.apk");
#else
    return QStringLiteral("android-x86_64.apk");
#endif
#else
    return std::nullopt;
#endif
}

std::optional<QString> xboardSubscriptionToken(const Json& address)
{
    if (!address.is_string())
        return std::nullopt;
    QUrl url;
    try {
        url = XBoardConfig::secureUri(QString::fromStdString(address.get<std::string>()));
    } catch (const FormatError&) {
        return std::nullopt;
    }
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A path that ends in "s" and one more segment settles the matter: if that segment is no
    // token, the result is none even when the query holds one. Skipping empty parts lets a
    // trailing slash pass.
    if (segments.size() >= 2 && segments[segments.size() - 2] == QLatin1String("s")) {
        const QString last = segments.back();
        return isSubscriptionToken(last) ? std::optional<QString>(last) : std::nullopt;
    }
    const QStringList tokens = QUrlQuery(url).allQueryItemValues(QStringLiteral("token"), QUrl::FullyDecoded);
    if (tokens.size() == 1 && isSubscriptionToken(tokens.front()))
        return tokens.front();
    return std::nullopt;
}

QUrl xboardPackageAddress(const QUrl& address, bool translated)
{
    const QString path = address.path(QUrl::FullyEncoded);
    const QString last = path.section(QLatin1Char('/'), -1).toLower();
    // Only the last path segment is tested, in lower case, so "Setup.PKG" qualifies, while a name
    // already ending in "-arm64.pkg" is left alone.
    if (!last.endsWith(QLatin1String(".pkg")) || last.endsWith(QLatin1String("-arm64.pkg")) || !translated)
        return address;
    QUrl out = address;
    // StrictMode matches the encoded path read above, so "%20" is not encoded a second time.
    // "/a/Setup.pkg" becomes "/a/Setup-arm64.pkg", and the query stays.
    out.setPath(path.left(path.size() - 4) + QStringLiteral("-arm64") + path.right(4), QUrl::StrictMode);
    return out;
}

bool xboardRunsTranslated()
{
#if defined(Q_OS_MACOS)
    int value = 0;
    size_t size = sizeof(value);
    // The call fails where the system does not know the name, as on Intel Macs, and that counts as
    // not translated.
    return sysctlbyname("sysctl.proc_translated", &value, &size, nullptr, 0) == 0 && size == 4 && value == 1;
#else
    return false;
#endif
}

QCoro::Task<std::optional<XBoardAppUpdate>> checkXBoardAppUpdate(std::shared_ptr<XBoardController> controller,
    QString installedVersion, util::PlatformInfo platform, std::function<bool()> translated)
{
    const auto session = controller->session();
    const XBoardConfig config = controller->config();
    if (!session || !config.isConfigured())
        co_return std::nullopt;
    std::exception_ptr failure;
    std::shared_ptr<XBoardTransport> transport;
    bool timedOut = false;
    std::optional<XBoardAppUpdate> result;
    try {
        if (session->panel != config.identity())
            co_return std::nullopt;
        // Without this test an unreadable installed version would look like nothing newer, because
        // xboardNewerVersion returns false for it.
        if (!parseAppVersion(installedVersion))
            throw FormatError(QStringLiteral("Invalid installed version"));
        transport = XBoardTransport::create(config, createXBoardDio(config));
        runtime::Timer timeout;
        timeout.start(std::chrono::seconds(15), [transport, &timedOut] {
            timedOut = true;
            transport->close();
        });
        const std::optional<Offer> offer = co_await readUpdateOffer(controller, session, transport, platform, translated);
        // The 15 seconds cover the token and release requests; the notes have their own limit.
        timeout.cancel();
        if (timedOut)
            throw UpdateTimeout();
        if (offer && xboardNewerVersion(offer->version, installedVersion) && controller->session() == session) {
            const auto notes = co_await readReleaseNotes(config, platform.name, offer->version);
            // The session may have changed while the notes loaded. The offer is page-only just
            // when the platform installs no packages and no digest came; with a digest it is not.
            if (controller->session() == session)
                result = XBoardAppUpdate{offer->version, offer->address, notes,
                                         !platform.installsPackages && !offer->sha256, offer->sha256};
        }
    } catch (...) {
        // Once the timer has closed the transport, the request may fail with some other error, so
        // the flag decides which one is kept.
        failure = timedOut ? std::make_exception_ptr(UpdateTimeout()) : std::current_exception();
    }
    if (transport)
        transport->close();
    if (!failure)
        co_return result;
    try {
        std::rethrow_exception(failure);
    } catch (const XBoardException& e) {
        // Only the kind is kept, so a panel message in the caught exception does not travel
        // further.
        throw XBoardException(e.failure());
    } catch (const UpdateTimeout&) {
        throw XBoardException(XBoardFailure::network);
    } catch (const XBoardHttpError& e) {
        throw XBoardException(e.hasResponse() ? XBoardFailure::response : XBoardFailure::network);
    } catch (...) {
        throw XBoardException(XBoardFailure::response);
    }
}

providers::AppUpdateRelease appUpdateReleaseOf(const XBoardAppUpdate& update)
{
    // Puts back the "v" that readUpdateOffer took off: "1.2.4" goes out as "v1.2.4".
    return providers::AppUpdateRelease{QStringLiteral("v") + update.version, update.releaseNotes, update.downloadUrl,
                                       update.sha256, update.pageOnly};
}

QCoro::Task<std::optional<providers::AppUpdateRelease>> checkAppUpdateThroughPanel(reactive::ProviderContainer& container,
                                                                                  QString installedVersion)
{
    const auto controller = co_await container.read(xboardControllerProvider.future());
    std::optional<XBoardAppUpdate> update;
    try {
        update = co_await checkXBoardAppUpdate(controller, installedVersion);
    } catch (const XBoardException& e) {
        const l10n::AppLocalizations l10n = l10n::currentAppLocalizations();
        // Every kind but network ends in the same text for the user.
        throw util::MessageException(e.failure() == XBoardFailure::network ? l10n.xboardNetworkError()
                                                                           : l10n.xboardUpdateUnavailable());
    }
    if (!update)
        co_return std::nullopt;
    co_return appUpdateReleaseOf(*update);
}

} // namespace kolven::xboard
