/*
 * Turns a tray description into numbered item maps for the host and routes the host's selections
 * back to the callbacks of the items. A show passes through the queue to doShow, which encodes the
 * description, compares its JSON text with the one last accepted, and sends it with the icon's
 * images only when something differs. The encoded result carries both the maps and an id table
 * pointing into a shared, immutable copy of the menu, so table and copy must be replaced together.
 * Titles travel separately and are not part of the compared text.
 */
#include "manager/desktop/tray.h"

#include "models/enum_names.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace kolven::manager::desktop {

using engine::Value;
using engine::ValueList;
using engine::ValueMap;

namespace {

QString trayKindName(TrayMenuItem::Kind kind)
{
    static constexpr models::EnumNames<TrayMenuItem::Kind, 4> names {{"action", "checkbox", "submenu", "separator"}};
    return names.text(kind);
}

// Numbers items while building their maps. The table stores addresses of the items passed in, so
// the vectors holding them must neither move their elements nor die while the table is in use.
struct TrayEncoder {
    std::int64_t nextId = TrayCodec::kFirstId;
    std::map<std::int64_t, const TrayMenuItem*> items;

    Value encode(const TrayMenuItem& item)
    {
        // The id is taken before the children are visited, which gives pre-order: an action, a
        // submenu with one checkbox and a separator get 1024, 1025, 1026 and 1027.
        const std::int64_t id = nextId++;
        items.emplace(id, &item);
        ValueMap m;
        m.emplace_back("id", id);
        m.emplace_back("type", trayKindName(item.kind));
        // A separator still uses up an id, but its map ends after id and type.
        if (item.kind == TrayMenuItem::Kind::separator)
            return m;
        m.emplace_back("label", item.label);
        // An empty detail is left out just like a missing one, so both give the same JSON.
        if (item.detail && !item.detail->isEmpty())
            m.emplace_back("detail", *item.detail);
        m.emplace_back("enabled", item.enabled);
        if (item.kind == TrayMenuItem::Kind::checkbox) {
            m.emplace_back("checked", item.checked);
            // A host that knows no such key shows a plain checkbox.
            if (item.exclusive)
                m.emplace_back("exclusive", true);
        }
        if (item.kind == TrayMenuItem::Kind::submenu) {
            ValueList children;
            children.reserve(item.items.size());
            for (const TrayMenuItem& child : item.items)
                children.push_back(encode(child));
            m.emplace_back("items", std::move(children));
        }
        return m;
    }
};

// The item maps hold only texts, integers, booleans and lists of maps.
nlohmann::ordered_json trayJsonOf(const Value& v)
{
    if (v.isBool())
        return v.toBool();
    if (v.isInt())
        return v.toInt();
    if (v.isDouble())
        return v.toDouble();
    if (v.isString())
        return v.toString().toStdString();
    if (v.isList()) {
        auto out = nlohmann::ordered_json::array();
        for (const Value& e : v.toList())
            out.push_back(trayJsonOf(e));
        return out;
    }
    if (v.isMap()) {
        // The ordered variant keeps keys in insertion order, so the text depends only on the order
        // in which the maps were built.
        auto out = nlohmann::ordered_json::object();
        for (const auto& [k, e] : v.toMap())
            out[k.toString().toStdString()] = trayJsonOf(e);
        return out;
    }
    return nullptr;
}

std::optional<QByteArray> readTrayAssetBesideExecutable(const QString& key)
{
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/") + key);
    // A missing file is a normal answer, since a scale may have no image of its own; a file that
    // exists but cannot be opened throws.
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("Cannot read asset " + key + ": " + file.errorString()).toStdString());
    return file.readAll();
}

} // namespace

TrayMenuItem TrayMenuItem::action(QString label, std::function<void()> onSelected, std::optional<QString> detail)
{
    TrayMenuItem item;
    item.kind = Kind::action;
    item.label = std::move(label);
    item.onSelected = std::move(onSelected);
    item.detail = std::move(detail);
    return item;
}

TrayMenuItem TrayMenuItem::checkbox(QString label, bool checked, std::function<void()> onSelected,
                                    std::optional<QString> detail)
{
    TrayMenuItem item = action(std::move(label), std::move(onSelected), std::move(detail));
    item.kind = Kind::checkbox;
    item.checked = checked;
    return item;
}

TrayMenuItem TrayMenuItem::choice(QString label, bool checked, std::function<void()> onSelected,
                                  std::optional<QString> detail)
{
    TrayMenuItem item = checkbox(std::move(label), checked, std::move(onSelected), std::move(detail));
    item.exclusive = true;
    return item;
}

TrayMenuItem TrayMenuItem::submenu(QString label, std::vector<TrayMenuItem> items, std::optional<QString> detail)
{
    TrayMenuItem item = action(std::move(label), {}, std::move(detail));
    item.kind = Kind::submenu;
    item.items = std::move(items);
    return item;
}

TrayMenuItem TrayMenuItem::separator()
{
    // A default-constructed item already has the separator kind.
    return {};
}

EncodedTray TrayCodec::encode(const TraySpec& tray)
{
    TraySpec copy = tray;
    return encode(std::move(copy));
}

// Consumes the menu of the given description; the other overload copies first and leaves its
// argument intact.
EncodedTray TrayCodec::encode(TraySpec&& tray)
{
    EncodedTray out;
    out.toolTip = tray.toolTip;
    // The menu moves to its final place before encoding, because the encoder records item
    // addresses. Handing over the shared pointer later does not move the items.
    auto root = std::make_shared<const std::vector<TrayMenuItem>>(std::move(tray.menu));
    TrayEncoder encoder;
    out.menu.reserve(root->size());
    for (const TrayMenuItem& item : *root)
        out.menu.push_back(encoder.encode(item));
    out.items = std::move(encoder.items);
    out.root = std::move(root);

    // This text serves comparison only. It names the icon by asset key, not by content, so new
    // bytes under the same key do not count as a change.
    nlohmann::ordered_json doc;
    doc["icon"] = {{"asset", tray.icon.asset.toStdString()},
                   {"isTemplate", tray.icon.isTemplate},
                   {"size", tray.icon.size},
                   {"position", "leading"}};
    doc["toolTip"] = out.toolTip.toStdString();
    doc["menu"] = trayJsonOf(Value(out.menu));
    out.json = QString::fromStdString(doc.dump());
    return out;
}

// At 2.0, "icons/a.png" becomes "icons/2.0x/a.png". A key without a directory has the path ".",
// which is dropped, so "a.png" becomes "2.0x/a.png".
QString trayAssetVariant(const QString& key, double scale)
{
    if (scale == 1.0)
        return key;
    const QFileInfo info(key);
    const QString dir = info.path();
    const QString scaled = QString::number(scale, 'f', 1) + QLatin1Char('x');
    return (dir == QLatin1String(".") ? QString() : dir + QLatin1Char('/')) + scaled + QLatin1Char('/') + info.fileName();
}

Tray& Tray::instance()
{
    // Allocated once and never deleted, so no destructor runs at process exit.
    static Tray* tray = new Tray();
    tray->m_listener.bind();
    return *tray;
}

Tray::Tray() : m_loader(readTrayAssetBesideExecutable)
{
    m_listener.bind();
}

Tray::~Tray() = default;

void Tray::handleMethodCall(const engine::MethodCall& call)
{
    if (call.method == QLatin1String("onMenuRequested")) {
        emit menuRequested();
        return;
    }
    if (call.method != QLatin1String("onMenuItemSelected"))
        return;
    const Value* id = call.arguments.isMap() ? call.arguments.find(QStringLiteral("id")) : nullptr;
    if (!id || !id->isInt())
        return;
    // An id that is not in the current table is ignored.
    auto it = m_items.find(id->toInt());
    if (it == m_items.end())
        return;
    // Keep the menu's items alive while the callback runs: it may rebuild the menu.
    const auto root = m_root;
    const TrayMenuItem& item = *it->second;
    if (item.kind == TrayMenuItem::Kind::separator || item.kind == TrayMenuItem::Kind::submenu)
        return;
    if (item.onSelected) {
        const std::function<void()> callback = item.onSelected;
        callback();
    }
    // Emitted after the callback returns, also for an item without a callback; a callback that
    // throws prevents it.
    emit menuItemSelected();
}

QCoro::Task<void> Tray::show(TraySpec tray)
{
    return m_queue.run([this, tray = std::move(tray)]() mutable { return doShow(std::move(tray)); });
}

engine::Value Tray::iconMap(const TrayIcon& icon) const
{
    ValueList reps;
    for (double scale : {1.0, 2.0, 3.0, 4.0}) {
        // Scales without an image are skipped, so the list holds between zero and four entries. A
        // loader that throws fails the whole show.
        const std::optional<QByteArray> bytes = m_loader(trayAssetVariant(icon.asset, scale));
        if (!bytes)
            continue;
        reps.push_back(ValueMap{{"scale", scale}, {"bytes", QString::fromLatin1(bytes->toBase64())}});
    }
    return ValueMap{{"isTemplate", icon.isTemplate},
                    {"size", icon.size},
                    {"position", "leading"},
                    {"reps", std::move(reps)}};
}

QCoro::Task<void> Tray::doShow(TraySpec tray)
{
    const TrayIcon icon = tray.icon;
    EncodedTray encoded = TrayCodec::encode(std::move(tray));
    // Equal texts mean equal structure and hence equal ids, so the new table fits the menu the
    // host already has.
    if (m_visible && m_lastJson == encoded.json) {
        // Same description: the host keeps its menu, and selections reach the new callbacks.
        m_root = std::move(encoded.root);
        m_items = std::move(encoded.items);
        co_return;
    }
    // Symbolic links are resolved first, so starting through a link gives the same id; only the
    // last suffix is cut, making "a.b.bin" into "a.b".
    const QString id = QFileInfo(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath()).completeBaseName();
    ValueMap args{{"id", id},
                  {"icon", iconMap(icon)},
                  {"toolTip", encoded.toolTip},
                  {"title", m_title},
                  {"menu", encoded.menu}};
    const Value answer = co_await m_channel.invokeMethod(QStringLiteral("show"), std::move(args));
    // The new items take over only once the host accepts; while the call is pending, selections
    // still resolve against the previous menu.
    if (answer.isBool() && answer.toBool()) {
        m_root = std::move(encoded.root);
        m_items = std::move(encoded.items);
        m_lastJson = encoded.json;
        m_visible = true;
    } else {
        // Forgetting the accepted text makes the next show send its description even if it equals
        // the earlier one.
        m_lastJson.reset();
    }
}

QCoro::Task<void> Tray::setTitle(QString title)
{
    // Stored at once, outside the queue, so a waiting applyTitle picks up the newest text. If A, B
    // and C are set before the first turn, that turn sends C and the other two find nothing
    // changed.
    m_pendingTitle = std::move(title);
    return m_queue.run([this] { return applyTitle(); });
}

QCoro::Task<void> Tray::applyTitle()
{
    const bool changed = m_pendingTitle != m_title;
    m_title = m_pendingTitle;
    // While the tray is not visible the title is only remembered; the next show that reaches the
    // host carries it.
    if (changed && m_visible)
        (void)co_await m_channel.invokeMethod(QStringLiteral("setTitle"), ValueMap{{"title", m_title}});
}

QCoro::Task<void> Tray::openMenu()
{
    return m_queue.run([this]() -> QCoro::Task<void> {
        // Checked when the operation's turn comes, so a show queued earlier has already taken
        // effect.
        if (m_visible)
            (void)co_await m_channel.invokeMethod(QStringLiteral("openMenu"));
    });
}

} // namespace kolven::manager::desktop
