/*
 * Prepares files and arguments for the core behind m_core, awaits its answers and reshapes them
 * for callers. init() must run its steps in order: the home folder, the geodata files in it, then
 * the core that is told of that folder. Profile methods turn an id into a path or work on a given
 * file, which validateProfile() may rewrite. Coroutines copy the reference arguments they need
 * before their first co_await, because the caller's objects may be gone when they resume. The
 * asset loader and the groups builder are shared by the whole process.
 */
#include "core/core_controller.h"

#include "platform/runtime/atomic_file.h"
#include "util/background_tasks.h"
#include "platform/runtime/common_print.h"
#include "core/core_errors.h"
#include "core/core_paths.h"
#include "core/core_spill.h"
#include "core/system.h"
#include "platform/runtime/task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <mutex>

namespace kolven::core {

// Each name serves both as the asset under assets/data/ and as the file in the home folder. A name
// without a matching asset makes initGeo() fail when the file is absent.
const std::array<const char*, 4> CoreController::kGeoFiles = {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"};

namespace {

// Guards the asset loader, which is read on a worker thread while geodata is copied.
std::mutex g_assetMutex;
CoreController::AssetLoader g_assetLoader;
CoreController::GroupsBuilder g_groupsBuilder;

QByteArray loadAsset(const QString& assetPath)
{
    CoreController::AssetLoader loader;
    {
        // Only the copy is made under the lock; the loader runs after its release, so a slow one
        // does not hold up setAssetLoader() and one that calls it cannot deadlock.
        std::lock_guard lock(g_assetMutex);
        loader = g_assetLoader;
    }
    // An installed loader replaces the lookup below entirely; there is no fallback if it throws.
    if (loader)
        return loader(assetPath);
    // Qt resources come first, then the executable's folder: ":/assets/data/GEOIP.dat" is tried
    // before "assets/data/GEOIP.dat" beside the program.
    for (const QString& base : {QString::fromUtf8(":/"), QCoreApplication::applicationDirPath() + QString::fromUtf8("/")}) {
        QFile f(base + assetPath);
        if (f.open(QIODevice::ReadOnly))
            return f.readAll();
    }
    throw std::runtime_error(("Missing asset " + assetPath).toStdString());
}

// Copies the missing geodata files; each lands atomically, so an interrupted copy never leaves a
// truncated file that would be taken as present next time.
void copyMissingGeo(const QString& home)
{
    for (const char* name : CoreController::kGeoFiles) {
        const QString target = home + QString::fromUtf8("/") + QString::fromLatin1(name);
        // Presence alone counts, so a file already in the home folder is kept whatever its
        // content.
        if (QFile::exists(target))
            continue;
        runtime::writeAtomically(target, loadAsset(QString::fromUtf8("assets/data/") + QString::fromLatin1(name)));
    }
}

} // namespace

void CoreController::setAssetLoader(AssetLoader loader)
{
    std::lock_guard lock(g_assetMutex);
    g_assetLoader = std::move(loader);
}

void CoreController::setGroupsBuilder(GroupsBuilder builder) { g_groupsBuilder = std::move(builder); }

QCoro::Task<std::vector<models::Group>> CoreController::getProxiesGroups(const QString& url, const models::DelayMap& delays,
                                                                         const models::SelectedMap& selected,
                                                                         models::ProxiesSortType sort)
{
    models::ComputeGroupsState state;
    state.defaultTestUrl = url;
    state.delayMap = delays;
    state.selectedMap = selected;
    state.sortType = sort;
    // The local copy stays in use if another builder is installed during the wait, and it keeps
    // the captures of a coroutine lambda alive until its task ends. A missing builder is reported
    // before the core is asked.
    const GroupsBuilder builder = g_groupsBuilder;
    if (!builder)
        throw StateError(QString::fromUtf8("No groups builder is installed"));
    state.proxiesData = co_await m_core.getProxies();
    auto task = builder(std::move(state));
    co_return co_await std::move(task);
}

// The base class is initialised first, so the message is built from both errors before they are
// moved into the members. A null error reads as "ok" in the text.
CombinedSetupError::CombinedSetupError(std::exception_ptr s, std::exception_ptr p)
    : runtime::Error(QStringLiteral("combined_setup"), ("Setup failed: " + (s ? runtime::errorText(s) : QString::fromUtf8("ok")) + QString::fromUtf8("; parallel step: ")
                          + (p ? runtime::errorText(p) : QString::fromUtf8("ok")))),
      setup(std::move(s)), parallel(std::move(p))
{
}

QCoro::Task<void> CoreController::ensureHomeDir()
{
    const QString home = CorePaths::homeDirPath();
    runtime::makePrivateDirs(home);
    co_await System::grantHomeDirAccess(home);
}

QCoro::Task<void> CoreController::initGeo()
{
    const QString home = CorePaths::homeDirPath();
    std::exception_ptr error;
    try {
        auto job = [home] { copyMissingGeo(home); };
        auto task = runtime::runInWorker(job);
        co_await std::move(task);
    } catch (...) {
        // The failure is logged and then passed on, so init() stops before it reaches the core.
        error = std::current_exception();
    }
    if (error) {
        runtime::logError(QString::fromUtf8("Failed to initialize geo data: ") + runtime::errorText(error));
        std::rethrow_exception(error);
    }
}

QCoro::Task<void> CoreController::init(int osMajorVersion)
{
    co_await ensureHomeDir();
    co_await initGeo();
    Json params = Json::object();
    params["home-dir"] = CorePaths::homeDirPath().toStdString();
    params["version"] = osMajorVersion;
    const QByteArray key = CorePaths::localConfigKey();
    co_await m_core.init(params, key);
}

QCoro::Task<void> CoreController::setupConfig(Json p, const std::function<QCoro::Task<void>()>& parallelStep)
{
    Json params = std::move(p);
    const auto parallel = parallelStep;
    if (!parallel) {
        co_await m_core.setupConfig(std::move(params));
        co_return;
    }
    // Both tasks are started before either is awaited. wait() does not rethrow, so a failed setup
    // still waits for the side step, whose callable must stay alive in this frame until it has
    // finished.
    auto setup = shareVoid(m_core.setupConfig(std::move(params)));
    auto side = shareVoid(parallel());
    co_await setup.wait();
    co_await side.wait();
    // One failure is enough to throw; the side that succeeded is passed as null.
    if (setup.error() || side.error())
        throw CombinedSetupError(setup.error(), side.error());
}

QCoro::Task<Json> CoreController::readConfig(std::int64_t profileId)
{
    const QString path = CorePaths::profilePath(QString::number(profileId));
    Json o = co_await m_core.readConfig(path);
    // The core's "rule" entry is handed on as "rules". Without one, "rules" is still present but
    // null, and a "rules" entry already in the answer is overwritten.
    Json rules = o.contains("rule") ? o["rule"] : Json();
    o.erase("rule");
    o["rules"] = rules;
    co_return o;
}

QCoro::Task<std::pair<models::ProfileBase, QString>> CoreController::getProfileBase(std::int64_t profileId)
{
    const QString path = CorePaths::profilePath(QString::number(profileId));
    models::ProfileBase base = co_await m_core.getProfileBase(path);
    // Unlike in readConfig(), the rules are dropped here and not renamed.
    base.config.erase("rule");
    co_return std::pair{std::move(base), path};
}

QCoro::Task<Json> CoreController::getProfileOutbounds(std::int64_t profileId)
{
    const QString path = CorePaths::profilePath(QString::number(profileId));
    Json o = co_await m_core.getProfileOutbounds(path);
    co_return o;
}

QCoro::Task<std::optional<QString>> CoreController::validateProfile(const QString& file, const QString& secret)
{
    const QString path = file;
    const QString ageSecretKey = secret;
    // Decryption happens in place: the file holds plain text from here on, even if validation then
    // fails. A missing key throws before the file is touched.
    if (runtime::isAgeEncrypted(path)) {
        if (ageSecretKey.isEmpty())
            throw AgeSecretKeyRequiredException();
        const QString plain = co_await m_core.decryptConfig(path, ageSecretKey);
        runtime::safeWriteAsString(path, plain);
    }
    const std::optional<QString> error = co_await m_core.validateConfig(path);
    if (!error)
        co_return error;
    // A rejected file may still be something the core can convert to proxies. If so, it is
    // rewritten as a YAML document holding just "proxies" and validated again, and that second
    // verdict is the one returned.
    std::vector<Json> proxies;
    bool converted = false;
    try {
        proxies = co_await m_core.convertProxies(path);
        // A core error or a timeout leaves this false, so the caller gets the first validation
        // error; other exceptions pass through.
        converted = true;
    } catch (const CoreMethodException&) {
    } catch (const TimeoutError&) {
    }
    if (!converted || proxies.empty())
        co_return error;
    Json doc = Json::object();
    doc["proxies"] = Json(proxies);
    auto encode = util::encodeYamlTask(doc);
    const QString yaml = co_await std::move(encode);
    // Replaces the original content before the second check, so the converted text stays even when
    // that check finds an error.
    runtime::safeWriteAsString(path, yaml);
    const std::optional<QString> second = co_await m_core.validateConfig(path);
    co_return second;
}

QCoro::Task<QString> CoreController::buildProfile(const Json& base)
{
    const Json setupBase = base;
    const QString spill = co_await m_core.buildProfile(setupBase);
    const QString text = co_await readSpilledText(spill);
    co_return text;
}

QCoro::Task<std::optional<QString>> CoreController::validateConfigWithData(const QByteArray& data)
{
    const QByteArray bytes = data;
    // Inside the private data folder, made 0600 before any byte is written; the process id in the
    // name lets a start after a crash remove it.
    const QString path = QDir(CorePaths::homeDirPath()).filePath(
        QString::fromUtf8("validate-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'.'
        + QString::number(QCoreApplication::applicationPid()) + QString::fromUtf8(".tmp"));
    std::optional<QString> result;
    std::exception_ptr error;
    try {
        runtime::createPrivateFile(path);
        runtime::safeWriteAsBytes(path, bytes);
        result = co_await m_core.validateConfig(path);
    } catch (...) {
        // Held back so that the temporary file is deleted on success and failure alike, then
        // rethrown. An exception means the check could not be carried out, while returned text
        // means the core rejected the data.
        error = std::current_exception();
    }
    runtime::safeDelete(path);
    if (error)
        std::rethrow_exception(error);
    co_return result;
}

QCoro::Task<std::map<int, QString>> CoreController::validateFilters(const QStringList& list)
{
    const QStringList filters = list;
    // Nothing to check gives an empty map without a call to the core.
    if (filters.isEmpty())
        co_return std::map<int, QString>{};
    auto out = co_await m_core.validateFilters(filters);
    co_return out;
}

QCoro::Task<std::vector<std::vector<Json>>> CoreController::decodeShareLinks(const QStringList& list)
{
    const QStringList lines = list;
    // Likewise, no lines give an empty result without a call to the core.
    if (lines.isEmpty())
        co_return std::vector<std::vector<Json>>{};
    auto out = co_await m_core.decodeShareLinks(lines);
    co_return out;
}

} // namespace kolven::core
