/*
 * Adds, refreshes, stores and removes profiles, and answers what still depends on them. An add
 * turns a link, a set of share links or a picked file into a Profile whose content the core checks
 * as it is saved, and only then does putProfile list it. The list and the current profile's id
 * live in providers that can change during any co_await, so steps that resume after one read them
 * again instead of trusting earlier copies. Failures mostly travel as exceptions to the loading or
 * batch runner; the automatic refresh logs them instead.
 */
#include "providers/profile_action.h"

#include "config/request.h"
#include "core/core_controller.h"
#include "core/core_errors.h"
#include "database/custom_profile_daos.h"
#include "database/custom_proxy_rows.h"
#include "database/daos.h"
#include "database/profile_notifiers.h"
#include "l10n/app_localizations.h"
#include "models/renaming.h"
#include "platform/runtime/wall_clock.h"
#include "providers/busy_state.h"
#include "providers/global_state.h"
#include "providers/profile_state.h"
#include "providers/proxies_action.h"
#include "providers/rule_provider_action.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/shell_state.h"
#include "providers/setup_action.h"
#include "providers/setup_state.h"
#include "util/background_tasks.h"
#include "platform/runtime/common_print.h"
#include "config/http_client.h"
#include "models/profile_content_error.h"
#include "util/message_exception.h"
#include "util/string_extension.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace kolven::providers {

using models::Profile;
using models::ProfileType;

namespace {

// The ids as they are now: a walk over them looks each profile up again when its turn comes.
std::vector<qint64> idsOf(const std::vector<Profile>& profiles)
{
    std::vector<qint64> ids;
    for (const auto& p : profiles)
        ids.push_back(p.id);
    return ids;
}

// Answers each question as a user who cancels would: the file and QR adds end quietly, and a
// profile that needs a key fails with its first error.
class StandInProfileShell final : public ProfileShell {
public:
    QCoro::Task<std::optional<PickedFile>> pickFile() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> pickConfigQrCode() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> askAgeSecretKey() override { co_return std::nullopt; }
    void popToFirstRoute() override { }
};

// Reads one field as text. Strings are trimmed and integers written out, so 443 gives "443"; a
// missing key or a value of another kind gives an empty string, which callers treat as absent.
QString profileLinkJsonText(const core::Json& definition, const char* key)
{
    const auto it = definition.find(key);
    if (it == definition.end())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>()).trimmed();
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    return {};
}

} // namespace

std::shared_ptr<ProfileShell> makeStandInProfileShell()
{
    return std::make_shared<StandInProfileShell>();
}

models::ProfileDownloader applicationProfileDownloader()
{
    return [](QString url) -> QCoro::Task<models::ProfileDownload> {
        config::HttpResponse response = co_await config::Request::instance().getFileResponseForUrl(url);
        models::ProfileDownload out;
        out.body = std::move(response.body);
        // Names are lower-cased so that lookups need not care about the server's spelling.
        // try_emplace keeps the first value when two names become equal this way.
        for (const auto& [name, value] : response.headers)
            out.headers.try_emplace(QString::fromLatin1(name).toLower(), QString::fromUtf8(value));
        co_return out;
    };
}

// Picks a name for a decoded proxy: its own name, else its server, else its type. The result is
// empty when the definition has none of them.
QString linkProxyName(const core::Json& definition)
{
    // Matches an empty name or a bare number suffix. "-2" counts as no name and falls through to
    // the server, while "HK-2" is kept.
    static const QRegularExpression onlyNumber(QStringLiteral("^(-\\d+)?$"));
    const QString name = profileLinkJsonText(definition, "name");
    if (!name.isEmpty() && !onlyNumber.match(name).hasMatch())
        return name;
    const QString server = profileLinkJsonText(definition, "server");
    return server.isEmpty() ? profileLinkJsonText(definition, "type") : server;
}

std::vector<core::Json> uniqueLinkProxies(const std::vector<core::Json>& definitions)
{
    // The reserved names count as used before the first definition is read, so a link cannot claim
    // one of them unchanged.
    util::NumberedNames used(QSet<QString>(kReservedProxyNames.begin(), kReservedProxyNames.end()));
    std::vector<core::Json> out;
    out.reserve(definitions.size());
    for (const auto& definition : definitions) {
        const QString chosen = used.take(linkProxyName(definition));
        // Only the name changes; the other fields go on as the core decoded them.
        core::Json copy = definition;
        copy["name"] = chosen.toStdString();
        out.push_back(std::move(copy));
    }
    return out;
}

// A profile past the size a download may inflate to is refused before the core sees it: the core's
// answers about it would not fit a frame, and the application's copy alone would exceed its memory goal.
[[noreturn]] void refuseProfileSize()
{
    // The message takes whole mebibytes, so the byte limit is divided down and cast to int.
    throw util::MessageException(l10n::currentAppLocalizations().mitmFileTooLarge(int(models::kMaxProfileBytes / (1024 * 1024))));
}

void requireProfileLink(const QString& text)
{
    if (util::isShareLink(text))
        return;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return;
    throw util::MessageException(l10n::currentAppLocalizations().invalidLinkTip());
}

// Makes one item per subscription address but a single item for all share links together, placed
// where the first of them stood. For the links url A, share 1, url B, share 2 the items are A,
// then shares 1 and 2, then B.
std::vector<ProfileLinkItem> profileLinkItems(const QStringList& links)
{
    QStringList shareLinks;
    for (const QString& link : links)
        if (util::isShareLink(link))
            shareLinks.push_back(link);
    std::vector<ProfileLinkItem> items;
    bool sharesAdded = false;
    for (const QString& link : links) {
        if (util::isShareLink(link)) {
            if (!sharesAdded)
                items.push_back({Profile::normal(QString()), shareLinks});
            sharesAdded = true;
            continue;
        }
        items.push_back({Profile::normal(QString(), link), {}});
    }
    return items;
}

// Tells whether the automatic refresh should fetch this profile now. Profiles that have no address
// or have the refresh switched off are not due; one without an update date is due at once.
bool isProfileUpdateDue(const Profile& profile, const QDateTime& now)
{
    if (!profile.autoUpdate || profile.type != ProfileType::url)
        return false;
    if (!profile.lastUpdateDate)
        return true;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(profile.autoUpdateDuration).count();
    // The comparison is strict. With a last update at 10:00 and an interval of one hour, the
    // profile is not yet due at 11:00:00.000 but is one millisecond later.
    return profile.lastUpdateDate->addMSecs(ms) < now;
}

// ---- steps ---------------------------------------------------------------------------------

void ProfilesAction::showProfiles()
{
    const auto shell = container().read(profileShellProvider);
    // Routes are closed before the screen is chosen; the other way round, a page opened by
    // showProfilesPage could be closed again at once.
    shell->popToFirstRoute();
    toProfilesScreen(*shell);
}

void ProfilesAction::toProfilesScreen(ProfileShell& shell)
{
    // Without a destination of its own (the panel's navigation) the screen is brought up as a
    // page: switching to a label the navigation does not offer would leave the shown page, and
    // close what was opened over it.
    const auto& items = container().read(navigationItemsStateProvider).value;
    // An empty item list counts as offering the page, so the label is switched then too.
    const bool offered = items.empty()
        || std::any_of(items.begin(), items.end(), [](const NavigationItem& i) { return i.label == l10n::PageLabel::profiles; });
    if (offered)
        container().read(currentPageLabelProvider.notifier())->toProfiles();
    else
        shell.showProfilesPage();
}

// Returns a copy rather than a pointer into the list, so the caller can keep it across a co_await
// while the list changes. None means the profile is gone.
std::optional<Profile> ProfilesAction::lookUp(qint64 id)
{
    const auto& profiles = container().read(database::profilesProvider);
    if (const Profile* p = models::getProfile(profiles, id))
        return *p;
    return std::nullopt;
}

// Builds the check that saving runs on a written file: the core validates the profile at the path
// with the given key. The handler is captured by value, so the check can outlive this call.
models::ProfileContentCheck ProfilesAction::fullCheck()
{
    auto handler = core();
    return [handler](QString path, QString key) {
        // The coroutine takes what it needs as parameters, not captures. Parameters are copied
        // into its frame, while captures live in this temporary lambda, which is destroyed before
        // a suspended coroutine resumes.
        return [](std::shared_ptr<core::CoreHandlerInterface> h, QString p,
                  QString k) -> QCoro::Task<std::optional<QString>> {
            co_return co_await core::CoreController(*h).validateProfile(p, k);
        }(handler, std::move(path), std::move(key));
    };
}

// Fetches and stores the profile's content through Profile::update, after wrapping the configured
// downloader so that transport errors become errors about the profile.
QCoro::Task<Profile> ProfilesAction::download(Profile profile)
{
    const models::ProfileDownloader inner = container().read(profileDownloaderProvider);
    // An answer whose body broke off after the head is a profile cut short, not a lost server.
    models::ProfileDownloader downloader = [inner](QString url) {
        return [](models::ProfileDownloader inner, QString url) -> QCoro::Task<models::ProfileDownload> {
            bool cutShort = false;
            try {
                co_return co_await inner(std::move(url));
            } catch (const config::HttpRequestError& e) {
                // Too large is reported with the size message. A connection error that carries a
                // status means the head had arrived, so the body was cut short; without a status
                // the error passes on unchanged.
                if (e.kind() == config::HttpErrorKind::tooLarge)
                    refuseProfileSize();
                if (e.kind() != config::HttpErrorKind::connectionError || !e.status())
                    throw;
                cutShort = true;
            }
            if (cutShort)
                throw models::ProfileContentError(models::ProfileContentError::Reason::cutShort,
                                                  QStringLiteral("the download broke off"));
            // Not reached: the try block has returned or thrown, or cutShort was set and the throw
            // above ended the coroutine.
            co_return {};
        }(inner, std::move(url));
    };
    // A small download can still inflate past the limit. That case surfaces from update, not from
    // the downloader, and ends in the same size message.
    bool inflatedTooLarge = false;
    try {
        co_return co_await profile.update(downloader, fullCheck(), profilesDirPath());
    } catch (const models::DecompressTooLargeError&) {
        inflatedTooLarge = true;
    }
    if (inflatedTooLarge)
        refuseProfileSize();
    co_return {};
}

QCoro::Task<Profile> ProfilesAction::saveWithFullCheck(Profile profile, QByteArray bytes)
{
    // Content of exactly kMaxProfileBytes is accepted; one byte more is refused before anything is
    // written.
    if (bytes.size() > models::kMaxProfileBytes)
        refuseProfileSize();
    co_return co_await profile.saveFile(std::move(bytes), fullCheck(), profilesDirPath());
}

// Runs the step and, if the core says a key is required, asks for one and runs it once more. A
// second failure goes to the caller, even if it asks for a key again, so the user is asked at most
// once per call.
QCoro::Task<Profile> ProfilesAction::withAgeSecretKey(Profile profile, std::function<QCoro::Task<Profile>(Profile)> step)
{
    std::exception_ptr first;
    try {
        co_return co_await step(profile);
    } catch (const core::AgeSecretKeyRequiredException&) {
        // C++ does not allow co_await inside a catch handler, so the exception is kept here and
        // the question is asked after the block.
        first = std::current_exception();
    }
    const auto shell = container().read(profileShellProvider);
    const std::optional<QString> key = co_await shell->askAgeSecretKey();
    // A dismissed question or a blank key brings back the original error instead of a new one.
    if (!key || key->trimmed().isEmpty())
        std::rethrow_exception(first);
    Profile keyed = profile;
    keyed.ageSecretKey = key->trimmed();
    co_return co_await step(keyed);
}

// Turns share links into a profile file: the core decodes them, the proxies get their names, and
// the result is written as YAML with a single "proxies" list. One unreadable link fails the whole
// call before anything is saved. With no links the list is empty and the core is not asked to
// decode.
QCoro::Task<Profile> ProfilesAction::fromShareLinks(Profile profile, QStringList links)
{
    std::vector<std::vector<core::Json>> decoded;
    if (!links.isEmpty())
        decoded = co_await core()->decodeShareLinks(links);
    const auto l10n = l10n::currentAppLocalizations();
    std::vector<core::Json> read;
    for (qsizetype i = 0; i < links.size(); ++i) {
        // Answers are matched to links by position. With three links and two answers, the third
        // link has no entry and is treated like one that decoded to nothing; the message then
        // quotes links[2].
        const bool empty = std::size_t(i) >= decoded.size() || decoded[std::size_t(i)].empty();
        if (empty)
            throw util::MessageException(links.size() == 1 ? l10n.shareLinksInvalid()
                                                           : l10n.shareLinkUnreadable(links[i]));
        for (const auto& definition : decoded[std::size_t(i)])
            read.push_back(definition);
    }
    // Naming runs over the proxies of all links at once, because they end up in one list.
    const std::vector<core::Json> proxies = uniqueLinkProxies(read);
    QString label;
    if (!proxies.empty()) {
        const QString first = QString::fromStdString(proxies.front()["name"].get<std::string>());
        // A single proxy lends the profile its name; for three, the label is built from the first
        // name and the count 3.
        label = proxies.size() == 1 ? first : l10n.proxiesProfileLabel(first, qint64(proxies.size()));
    }
    nlohmann::ordered_json document;
    document["proxies"] = nlohmann::ordered_json::array();
    // ordered_json keeps keys in the order they are inserted, so each proxy is written with its
    // fields in the order dump() gave them.
    for (const auto& p : proxies)
        document["proxies"].push_back(nlohmann::ordered_json::parse(p.dump()));
    const QString yaml = co_await util::encodeYamlTask(std::move(document));
    Profile named = profile;
    // A label the user gave wins; the derived one fills only a blank.
    if (named.label.trimmed().isEmpty())
        named.label = label;
    auto handler = core();
    // The document was built here and needs no key, so the key argument is ignored and the path
    // goes straight to validateConfig.
    models::ProfileContentCheck plainCheck = [handler](QString path, QString) {
        return [](std::shared_ptr<core::CoreHandlerInterface> h, QString p) -> QCoro::Task<std::optional<QString>> {
            co_return co_await h->validateConfig(p);
        }(handler, std::move(path));
    };
    co_return co_await named.saveFile(yaml.toUtf8(), std::move(plainCheck), profilesDirPath());
}

// ---- adding --------------------------------------------------------------------------------

QCoro::Task<void> ProfilesAction::addProfileFromLink(QString link, std::optional<QString> label, QString ageSecretKey)
{
    // The screen changes before the link is examined, so a refused link is also reported on the
    // profiles screen.
    showProfiles();
    const QString text = link.trimmed();
    auto step = [this, text, label, ageSecretKey]() {
        return [](ProfilesAction* self, QString link, std::optional<QString> label, QString key) -> QCoro::Task<void> {
            Profile result;
            // The key is used only for subscriptions; share links take the other branch, which has
            // no key step.
            if (util::isShareLink(link)) {
                result = co_await self->fromShareLinks(Profile::normal(label), {link});
            } else {
                requireProfileLink(link);
                Profile profile = Profile::normal(label, link);
                profile.ageSecretKey = key;
                // The download is passed as a step because it may run twice, the second time on a
                // copy that carries the key the user entered.
                result = co_await self->withAgeSecretKey(profile, [self](Profile p) { return self->download(p); });
            }
            self->putProfile(result);
        }(this, text, label, ageSecretKey);
    };
    LoadingRunOptions options;
    options.title = l10n::currentAppLocalizations().addProfile();
    (void)co_await globalState().loadingRun(step, LoadingTag::profiles, options);
}

QCoro::Task<void> ProfilesAction::addProfilesFromLinks(QStringList links)
{
    showProfiles();
    auto run = [this](const ProfileLinkItem& item) {
        return [](ProfilesAction* self, ProfileLinkItem item) -> QCoro::Task<void> {
            Profile result;
            // Unlike the single add, this path does not ask for a key: a subscription that needs
            // one fails as this item's error.
            if (item.shareLinks.isEmpty()) {
                requireProfileLink(item.profile.url);
                result = co_await self->download(item.profile);
            } else {
                result = co_await self->fromShareLinks(item.profile, item.shareLinks);
            }
            self->putProfile(result);
        }(this, item);
    };
    // Labels reach the log: a subscription by its host only, share links by their scheme, since
    // both carry credentials.
    auto label = [](const ProfileLinkItem& item) {
        if (item.shareLinks.isEmpty())
            return util::hostForLog(item.profile.url);
        return item.shareLinks.front().section(QStringLiteral("://"), 0, 0) + QStringLiteral(" share links");
    };
    co_await globalState().batchRun(profileLinkItems(links), run, label, LoadingTag::profiles);
}

QCoro::Task<void> ProfilesAction::addProfileFormFile()
{
    const auto shell = container().read(profileShellProvider);
    auto pick = [shell]() { return shell->pickFile(); };
    const auto picked = co_await globalState().safeRun(pick);
    // Two optionals are nested: the outer one comes from safeRun, the inner one from the shell
    // when nothing was picked. Either being empty ends the add with the screen unchanged.
    if (!picked || !*picked)
        co_return;
    const PickedFile file = **picked;
    shell->popToFirstRoute();
    toProfilesScreen(*shell);
    auto step = [this, file]() {
        return [](ProfilesAction* self, PickedFile file) -> QCoro::Task<void> {
            // The bytes stay in the lambda and each run gets its own QByteArray, since a key
            // request makes the step run a second time on the same content.
            const Profile result = co_await self->withAgeSecretKey(
                Profile::normal(file.name), [self, bytes = file.bytes](Profile p) { return self->saveWithFullCheck(p, bytes); });
            self->putProfile(result);
        }(this, file);
    };
    LoadingRunOptions options;
    options.title = l10n::currentAppLocalizations().addProfile();
    (void)co_await globalState().loadingRun(step, LoadingTag::profiles, options);
}

// The text read from the code takes the same path as a typed link, so it may hold a subscription
// address or a share link.
QCoro::Task<void> ProfilesAction::addProfileFormQrCode()
{
    const auto shell = container().read(profileShellProvider);
    auto pick = [shell]() { return shell->pickConfigQrCode(); };
    const auto picked = co_await globalState().safeRun(pick);
    if (!picked || !*picked)
        co_return;
    // Not awaited: the add reports its own outcome.
    (void)addProfileFromLink(**picked);
}

qint64 ProfilesAction::addCustomProfile(const QString& label)
{
    // No content is fetched or checked here. The id is returned so the caller can go on working
    // with the new profile.
    const Profile profile = Profile::custom(label);
    putProfile(profile);
    return profile.id;
}

// ---- storing and removing ------------------------------------------------------------------

void ProfilesAction::putProfile(const Profile& profile)
{
    // The profile is stored before it can be selected, so the current id does not point at a
    // profile the list has yet to receive. With nothing selected, the added profile becomes
    // current; an existing choice is left alone.
    container().read(database::profilesProvider.notifier())->put(profile);
    auto current = container().read(currentProfileIdProvider.notifier());
    if (!current->state())
        current->setState(profile.id);
}

QCoro::Task<void> ProfilesAction::deleteProfile(qint64 id)
{
    // The list entry goes first, then the file and the core's state. An update still downloading
    // this profile then finds no entry when it finishes and clears its file itself.
    co_await container().read(database::profilesProvider.notifier())->del(id);
    co_await clearEffect(id);
    auto current = container().read(currentProfileIdProvider.notifier());
    // Read after both awaits, so a switch made meanwhile counts. If 1 is current in the list 1, 2,
    // 3, deleting 3 leaves it current and deleting 1 selects 2.
    if (current->state() != id)
        co_return;
    const auto& profiles = container().read(database::profilesProvider);
    if (!profiles.empty()) {
        current->setState(profiles.front().id);
        co_return;
    }
    // The last profile is gone: nothing is selected, and running is switched off.
    current->setState(std::nullopt);
    (void)co_await container().read(setupActionProvider.notifier())->setRunning(false);
}

QCoro::Task<void> ProfilesAction::clearEffect(qint64 id)
{
    // The path is worked out from a blank profile with just the id, because the stored one may
    // already be deleted.
    Profile probe;
    probe.id = id;
    const QString path = probe.filePath(profilesDirPath());
    if (QFileInfo::exists(path))
        QFile::remove(path);
    // A failure in the core is logged and swallowed, so deleteProfile still gets to choose the
    // next current profile.
    try {
        co_await core()->clearEffect(id);
    } catch (...) {
        const auto failure = std::current_exception();
        runtime::CommonPrint::instance().log(QStringLiteral("clearEffect(") + QString::number(id) + QStringLiteral(") failed: ")
                                              + runtime::errorText(failure),
                                          core::coreFailureLogLevel(failure));
    }
}

// Stamps the profile as updated now without downloading, which also restarts the wait that
// isProfileUpdateDue measures. An id that is gone is ignored.
void ProfilesAction::touchProfile(qint64 id)
{
    auto profile = lookUp(id);
    if (!profile)
        return;
    profile->lastUpdateDate = runtime::currentDateTime();
    container().read(database::profilesProvider.notifier())->put(*profile);
}

void ProfilesAction::updateProfileOverrides(
    qint64 id, const std::function<models::ProfileOverrides(const models::ProfileOverrides&)>& update)
{
    // The change is computed from the overrides the notifier passes in, not from an earlier copy.
    // update is captured by reference, so it must be called before this method returns.
    container().read(database::profilesProvider.notifier())->updateProfile(id, [&update](const models::Profile& p) {
        models::Profile copy = p;
        copy.overrides = update(p.overrides);
        return copy;
    });
}

void ProfilesAction::updateCurrentSelectedMap(const QString& groupName, const QString& proxyName)
{
    container().read(proxiesActionProvider.notifier())->updateCurrentSelectedMap(groupName, proxyName);
}

// Lists the other profiles that use this one as a proxy provider, found by its label. Custom
// profiles give an empty answer without a search, and the profile itself is removed from the
// result.
QCoro::Task<std::vector<Profile>> ProfilesAction::providerUsers(Profile profile)
{
    if (profile.type == ProfileType::custom)
        co_return {};
    auto users = co_await container().read(clashProvidersActionProvider.notifier())
                     ->profilesReferencing(ProviderKind::proxy, profile.realLabel());
    std::erase_if(users, [&profile](const Profile& p) { return p.id == profile.id; });
    co_return users;
}

// ---- updating ------------------------------------------------------------------------------

QCoro::Task<void> ProfilesAction::updateProfile(Profile profile, bool showLoading)
{
    // Holds a token only when the update is shown as busy; the same token is handed back to stop
    // at the end.
    std::optional<int> token;
    auto keys = container().read(updatingKeysProvider.notifier());
    if (showLoading)
        token = keys->start(profile.updatingKey());
    // The error is held so that the busy mark is cleared on success and failure alike before it is
    // rethrown.
    std::exception_ptr failure;
    try {
        auto profiles = container().read(database::profilesProvider.notifier());
        // The given profile is stored before the download, so edits the caller made to it are kept
        // even when the download fails.
        profiles->put(profile);
        const Profile downloaded = co_await download(profile);
        const std::optional<Profile> stored = lookUp(profile.id);
        if (!stored) {
            // Deleted while the download ran: the file just written goes too.
            co_await clearEffect(profile.id);
        } else {
            // Starts from the stored profile, not from the one downloaded. If the user switched
            // autoUpdate off meanwhile, it stays off; only the subscription info, the date and a
            // blank label are taken from the download.
            Profile next = *stored;
            if (next.label.trimmed().isEmpty())
                next.label = downloaded.label;
            next.subscriptionInfo = downloaded.subscriptionInfo;
            next.lastUpdateDate = downloaded.lastUpdateDate;
            profiles->put(next);
            // The current profile is applied through the setup action. Any other one matters only
            // if it is used as a proxy provider, so its label is passed on for that test.
            if (container().read(currentProfileIdProvider) == next.id) {
                container().read(setupActionProvider.notifier())->applyProfileDebounce(false);
            } else {
                const QString provider = profiles->labeled(next).realLabel();
                (void)container().read(clashProvidersActionProvider.notifier())
                    ->applyIfReferenced(ProviderKind::proxy, {provider}, true);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The notifier may have been disposed during the download, so it is touched only while still
    // mounted.
    if (token && keys->mounted())
        keys->stop(profile.updatingKey(), *token);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> ProfilesAction::updateProfiles()
{
    // One after another; the first failure ends the walk and reaches the caller, which shows it.
    for (const qint64 id : idsOf(container().read(database::profilesProvider))) {
        if (!mounted())
            co_return;
        // Looked up when its turn comes: it may have been deleted or changed meanwhile.
        const auto profile = lookUp(id);
        // Only profiles with an address are refreshed; the walk passes over the rest.
        if (profile && profile->type == ProfileType::url)
            co_await updateProfile(*profile, true);
    }
}

QCoro::Task<void> ProfilesAction::autoUpdateProfiles()
{
    // Goes through the profiles one at a time, like updateProfiles, but a failure is logged and
    // the walk goes on to the next one. Whether a profile is due is judged at its turn, against
    // the time at that moment.
    for (const qint64 id : idsOf(container().read(database::profilesProvider))) {
        if (!mounted())
            co_return;
        const auto profile = lookUp(id);
        if (!profile || !isProfileUpdateDue(*profile, runtime::currentDateTime()))
            continue;
        try {
            // No busy mark is shown for a refresh the user did not ask for.
            co_await updateProfile(*profile, false);
        } catch (...) {
            runtime::logWarning(QStringLiteral("auto update profile ") + QString::number(id) + QStringLiteral(" (")
                             + util::hostForLog(profile->url) + QStringLiteral("): ")
                             + globalState().services().compactError(std::current_exception()));
        }
    }
}

// ---- checks --------------------------------------------------------------------------------

QCoro::Task<QSet<QString>> ProfilesAction::groupsInUse(qint64 profileId, QSet<qint64> groupIds)
{
    // Finds which of the groups about to be removed are still named by something that stays:
    // rules, dialer settings, other groups or the profile's overrides. Given groups A, B and C and
    // the ids of A and B, doomed holds A and B, and remaining holds C.
    database::AppDatabase* database = container().read(appDatabaseProvider);
    const auto groups = co_await database->sql().read([profileId](sql::Connection& c) {
        return database::queryProxyGroups(c, profileId);
    });
    std::set<QString> doomed;
    QStringList doomedList;
    std::vector<models::ProxyGroup> remaining;
    for (const auto& g : groups) {
        if (groupIds.contains(g.id)) {
            doomed.insert(g.name);
            doomedList.push_back(g.name);
        } else {
            remaining.push_back(g);
        }
    }
    // Ids that match no group of this profile end here, without a second database read.
    if (doomed.empty())
        co_return {};
    const auto targets = co_await database->sql().read([doomed, profileId](sql::Connection& c) {
        // The queries answer for all profiles, keyed by id. Another profile naming a group the
        // same way does not count, so only this profile's entry is taken.
        auto pick = [profileId](const std::map<qint64, std::set<QString>>& all) {
            QStringList out;
            if (auto it = all.find(profileId); it != all.end())
                for (const auto& n : it->second)
                    out.push_back(n);
            return out;
        };
        return std::make_pair(pick(database::ruleTargetsNaming(c, doomed)), pick(database::dialerTargetsNaming(c, doomed)));
    });
    // Looked up after the reads; if the profile was deleted meanwhile, default overrides stand in.
    const auto profile = lookUp(profileId);
    const models::ProfileOverrides overrides = profile ? profile->overrides : models::ProfileOverrides{};
    // The pair holds rule targets first and dialer targets second, but proxyNamesInUse is given
    // the dialer targets before the rule targets. Both are string lists, so the compiler would not
    // notice a swap.
    const QStringList used = models::proxyNamesInUse(doomedList, targets.second, remaining, overrides, targets.first);
    co_return QSet<QString>(used.begin(), used.end());
}

QCoro::Task<std::optional<QString>> ProfilesAction::validateConfigWithData(QByteArray bytes)
{
    // The local variable holds the handler until the await ends, as CoreController is given the
    // object and not the shared pointer.
    auto handler = core();
    co_return co_await core::CoreController(*handler).validateConfigWithData(bytes);
}

} // namespace kolven::providers
