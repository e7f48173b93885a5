/*
 * Simulates a subscription panel: accounts, sessions, plans, orders and notices behind a JSON API,
 * with its state in one JSON document that save() writes to a file. A request enters through
 * handle(), which parses the body and serves the plain pages; api() takes the calls that need no
 * session and passes "user/" paths to user() with the account its session token names. Lookups
 * return pointers into m_state, so an edit through them changes the state at once but reaches the
 * file only at the next save(). Payment is played by counting: checkout starts the count and the
 * status checks of order/detail move it on until the order is paid. Time comes from m_now and
 * randomness from random(), so a caller can fix both.
 */
#include "demo_panel.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace kolven::panelsim {

namespace {

// Times in the state are Unix seconds, so spans are built from this many seconds a day.
constexpr std::int64_t kDay = 86400;
// Accounts hold traffic in bytes while plans hold plain numbers such as 50. Multiplying by this
// turns the second into the first.
constexpr std::int64_t kGiB = 1073741824;
// Sent with status 403 when the session token is missing or unknown; it says that the user is not
// signed in or the sign-in has expired.
const char* const kNotSignedIn = "未登录或登陆已过期";

using Header = std::pair<QByteArray, QByteArray>;

SimReply json(int status, const Json& body)
{
    return SimReply{status, QByteArray::fromStdString(body.dump()), {Header{"Content-Type", "application/json"}}};
}

// The entries of extra land beside "data", not inside it, and replace a standard key of the same
// name. notice/fetch adds its "total" this way.
SimReply ok(const Json& data, Json extra = Json::object())
{
    Json body{{"status", "success"}, {"message", "操作成功"}, {"data", data}, {"error", nullptr}};
    for (const auto& [key, value] : extra.items())
        body[key] = value;
    return json(200, body);
}

// A refusal; without a message the client shows the label of its own failure kind.
SimReply refuse(int status, const char* message = nullptr)
{
    // Without a message the key is left out altogether instead of being sent as null.
    Json body{{"status", "fail"}, {"data", nullptr}, {"error", nullptr}};
    if (message)
        body["message"] = message;
    return json(status, body);
}

// Reads a field without trusting its type. An integer becomes its decimal text, so a "method" of 2
// and one of "2" both give "2". A body that is not an object, a missing key or another type gives
// an empty string, which the callers then refuse or treat as not given.
QString text(const Json& body, const char* key)
{
    if (!body.is_object() || !body.contains(key))
        return {};
    const Json& value = body[key];
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<long long>());
    return {};
}

// Gives two digits for each byte, so 16 bytes make 32 characters. It draws once per byte, so with
// a seeded generator the order of the calls decides which token each gets.
QString randomHex(QRandomGenerator& random, int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& c : raw)
        c = char(random.bounded(256));
    return QString::fromLatin1(raw.toHex());
}

std::int64_t wallSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// The list is built anew for each call and is not part of the saved state, so an edit here also
// reaches existing state files. Orders and accounts refer to a plan by its id, which therefore has
// to stay the same. A null price means the period is not for sale.
Json plans()
{
    // Prices in cents, allowances in GB, as the panel keeps them.
    return Json::array({
        Json{{"id", 1}, {"group_id", 1}, {"name", "Lite"}, {"transfer_enable", 50}, {"speed_limit", nullptr}, {"show", 1},
            {"sell", 1}, {"renew", 1}, {"sort", 1},
            {"content", "<p>50 GB every month on every node.</p><ul><li>3 devices</li><li>Standard routes</li></ul>"},
            {"month_price", 300}, {"quarter_price", 800}, {"half_year_price", nullptr}, {"year_price", 2880},
            {"two_year_price", nullptr}, {"three_year_price", nullptr}, {"onetime_price", nullptr}, {"reset_price", 200},
            {"capacity_limit", nullptr}, {"created_at", 1704067200}, {"updated_at", 1704067200}},
        Json{{"id", 2}, {"group_id", 1}, {"name", "Pro"}, {"transfer_enable", 200}, {"speed_limit", nullptr}, {"show", 1},
            {"sell", 1}, {"renew", 1}, {"sort", 2},
            {"content", "<p>200 GB every month.</p><ul><li>5 devices</li><li>Premium routes</li><li>Streaming unlocked</li></ul>"},
            {"month_price", 900}, {"quarter_price", 2500}, {"half_year_price", 4800}, {"year_price", 8800},
            {"two_year_price", nullptr}, {"three_year_price", nullptr}, {"onetime_price", nullptr}, {"reset_price", 500},
            {"capacity_limit", nullptr}, {"created_at", 1704067200}, {"updated_at", 1704067200}},
        Json{{"id", 3}, {"group_id", 2}, {"name", "Ultra"}, {"transfer_enable", 1000}, {"speed_limit", nullptr}, {"show", 1},
            {"sell", 1}, {"renew", 1}, {"sort", 3}, {"content", "<p>1 TB every month for a whole household.</p>"},
            {"month_price", 2400}, {"quarter_price", nullptr}, {"half_year_price", nullptr}, {"year_price", 24000},
            {"two_year_price", nullptr}, {"three_year_price", nullptr}, {"onetime_price", nullptr}, {"reset_price", nullptr},
            {"capacity_limit", nullptr}, {"created_at", 1704067200}, {"updated_at", 1704067200}},
    });
}

// Months count as 30 days and years as 365, whatever the calendar says: "quarter_price" gives 90
// days, or 7776000 seconds.
std::int64_t periodSeconds(const QString& period)
{
    if (period == QLatin1String("month_price"))
        return 30 * kDay;
    if (period == QLatin1String("quarter_price"))
        return 90 * kDay;
    if (period == QLatin1String("half_year_price"))
        return 180 * kDay;
    if (period == QLatin1String("year_price"))
        return 365 * kDay;
    if (period == QLatin1String("two_year_price"))
        return 730 * kDay;
    if (period == QLatin1String("three_year_price"))
        return 1095 * kDay;
    // Covers "reset_price" and "onetime_price", which add no time.
    return 0;
}

// Splits the used traffic into a fifth up and the rest down. The rest is found by subtraction, so
// rounding loses nothing: 7 bytes become 1 and 6. The creation time is set 40 days back to suit
// seeded accounts, and registration overwrites it.
Json account(QRandomGenerator& random, const char* email, Json planId, std::int64_t used, std::int64_t allowance,
    Json expiresAt, Json nextReset, std::int64_t now)
{
    return Json{{"email", email}, {"password", DemoPanel::kDemoPassword}, {"plan_id", planId}, {"u", used / 5},
        {"d", used - used / 5}, {"transfer_enable", allowance}, {"expired_at", expiresAt}, {"next_reset_at", nextReset},
        {"sub_token", randomHex(random, 16).toStdString()}, {"uuid", randomHex(random, 16).toStdString()}, {"balance", 0},
        {"invite_codes", Json::array()}, {"created_at", now - 40 * kDay}};
}

// The demo subscription. Like most real ones it names a rule list the core downloads into a file
// of its own, so the application has an external provider to list, edit and sync.
const char* const kProfile = R"(mixed-port: 7890
allow-lan: false
mode: rule
log-level: info
proxies:
  - {name: Hong Kong 01, type: ss, server: hk01.nodes.kolven.test, port: 8388, cipher: aes-256-gcm, password: demo-hk01, udp: true}
  - {name: Hong Kong 02, type: ss, server: hk02.nodes.kolven.test, port: 8388, cipher: aes-256-gcm, password: demo-hk02, udp: true}
  - {name: Japan 01, type: trojan, server: jp01.nodes.kolven.test, port: 443, password: demo-jp01, sni: jp01.nodes.kolven.test}
  - {name: Singapore 01, type: vmess, server: sg01.nodes.kolven.test, port: 443, uuid: 0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0, alterId: 0, cipher: auto, tls: true}
  - {name: United States 01, type: ss, server: us01.nodes.kolven.test, port: 8388, cipher: chacha20-ietf-poly1305, password: demo-us01}
proxy-groups:
  - name: KOLVEN Demo
    type: select
    proxies: [Auto, Hong Kong 01, Hong Kong 02, Japan 01, Singapore 01, United States 01, DIRECT]
  - name: Auto
    type: url-test
    url: https://www.gstatic.com/generate_204
    interval: 300
    proxies: [Hong Kong 01, Hong Kong 02, Japan 01, Singapore 01, United States 01]
  - name: Streaming
    type: select
    proxies: [KOLVEN Demo, Japan 01, United States 01]
rule-providers:
  Ad Block:
    type: http
    behavior: domain
    url: https://rules.kolven.test/ad-block.yaml
    path: ./rules/ad-block.yaml
    interval: 86400
rules:
  - DOMAIN-SUFFIX,local,DIRECT
  - IP-CIDR,127.0.0.0/8,DIRECT,no-resolve
  - IP-CIDR,192.168.0.0/16,DIRECT,no-resolve
  - RULE-SET,Ad Block,REJECT
  - DOMAIN-KEYWORD,netflix,Streaming
  - DOMAIN-SUFFIX,youtube.com,Streaming
  - MATCH,KOLVEN Demo
)";

} // namespace

// An empty clock falls back to the wall clock. Without a seed, random() uses the system's
// generator.
DemoPanel::DemoPanel(QString stateFile, QString origin, std::function<std::int64_t()> now, std::optional<quint32> seed)
    : m_stateFile(std::move(stateFile))
    , m_origin(std::move(origin))
    , m_now(now ? std::move(now) : wallSeconds)
{
    // Must come before load(), which may seed a new state and draw its tokens from this generator.
    if (seed)
        m_random.emplace(*seed);
    load();
}

QRandomGenerator& DemoPanel::random()
{
    return m_random ? *m_random : *QRandomGenerator::system();
}

// Builds the document that leads a client to this panel: the origin as the one remote host, and
// the certificate that the client is to accept for it.
Json DemoPanel::clientDocument(const QString& origin, const QByteArray& caPem)
{
    return Json{{"name", "KOLVEN Demo"}, {"RemoteHosts", Json::array({origin.toStdString()})},
        {"HomePage", (origin + QStringLiteral("/")).toStdString()},
        {"TelegramGroup", "https://t.me/kolven_demo"}, {"extensions", {{"trustedCaPem", caPem.toStdString()}}}};
}

// Replaces the whole state, so earlier accounts, sessions and orders are gone. Calling save() is
// left to the caller.
void DemoPanel::seed()
{
    const std::int64_t now = m_now();
    // load() accepts version 1 and no other. The empty arrays and objects must exist from the
    // start, because later code adds to them and searches them without checking.
    m_state = Json{{"version", 1}, {"accounts", Json::array()}, {"sessions", Json::object()}, {"orders", Json::array()},
        {"codes", Json::object()}, {"notices", Json::array()}, {"next_order", 1}};
    // The demo account: an active plan, a third of its traffic used.
    m_state["accounts"].push_back(account(random(), kDemoEmail, 2, 37 * kGiB + 600 * 1048576, 200 * kGiB, now + 23 * kDay + 5 * 3600,
        now + 9 * kDay + 2 * 3600, now));
    // Without a plan, and with a plan that runs out in two days with 96 % of its traffic used.
    m_state["accounts"].push_back(account(random(), kFreshEmail, nullptr, 0, 0, nullptr, nullptr, now));
    // Both times are 47 hours ahead, an hour short of two days.
    m_state["accounts"].push_back(account(random(), kEndingEmail, 1, 48 * kGiB, 50 * kGiB, now + 2 * kDay - 3600, now + 2 * kDay - 3600, now));
    // Ended three days ago, and the whole allowance used with weeks left.
    m_state["accounts"].push_back(account(random(), kExpiredEmail, 1, 20 * kGiB, 50 * kGiB, now - 3 * kDay, nullptr, now));
    // A fifth of 200 GiB is 40 and the rest 160, so up and down together meet the allowance
    // exactly.
    m_state["accounts"].push_back(account(random(), kUsedUpEmail, 2, 200 * kGiB, 200 * kGiB, now + 15 * kDay, now + 15 * kDay, now));
    // A function of its own because load() also calls it for older states. It needs "orders" and
    // "next_order", which were set above.
    seedShoppers();
    Json& notices = m_state["notices"];
    // Ids rise from the oldest notice to the newest, and notice/fetch sorts by id downwards, so
    // the welcome notice comes first. The first two hold HTML and the third Markdown, which gives
    // a client both to show.
    notices.push_back(Json{{"id", 1}, {"title", "Node list"}, {"show", 1}, {"img_url", nullptr}, {"tags", nullptr},
        {"content",
            "<p>Every plan reaches these regions:</p><table><tr><th>Region</th><th>Nodes</th><th>Streaming</th></tr>"
            "<tr><td>Hong Kong</td><td>2</td><td>yes</td></tr><tr><td>Japan</td><td>1</td><td>yes</td></tr>"
            "<tr><td>Singapore</td><td>1</td><td>no</td></tr><tr><td>United States</td><td>1</td><td>yes</td></tr></table>"},
        {"created_at", now - 20 * kDay}, {"updated_at", now - 20 * kDay}});
    notices.push_back(Json{{"id", 2}, {"title", "Maintenance on Sunday"}, {"show", 1}, {"img_url", nullptr}, {"tags", nullptr},
        {"content",
            "<p>The <strong>Hong Kong</strong> nodes restart on Sunday between 02:00 and 03:00.</p>"
            "<ul><li>Connections move to Japan 01 meanwhile.</li><li>No action is needed.</li></ul>"},
        {"created_at", now - 3 * kDay}, {"updated_at", now - 3 * kDay}});
    notices.push_back(Json{{"id", 3}, {"title", "Welcome to the KOLVEN demo"}, {"show", 1}, {"img_url", nullptr},
        {"tags", nullptr},
        {"content",
            "This panel is **simulated**: plans, orders and payments are pretend.\n\n"
            "- Orders become paid a few seconds after checkout.\n- The subscription is a real profile.\n\n"
            "Read more on the [KOLVEN site](https://kolven.test/)."},
        {"created_at", now - 3600}, {"updated_at", now - 3600}});
}

// Adds to the state and clears nothing, so it must run once per state; load() checks for the
// shopper's account before calling it.
void DemoPanel::seedShoppers()
{
    const std::int64_t now = m_now();
    // Without a plan: one with a history of past orders, one with none.
    m_state["accounts"].push_back(account(random(), kShopperEmail, nullptr, 0, 0, nullptr, nullptr, now));
    m_state["accounts"].push_back(account(random(), kBuyerEmail, nullptr, 0, 0, nullptr, nullptr, now));
    const char* const periods[] = {"month_price", "quarter_price", "year_price", "reset_price"};
    // Thirteen orders are enough to make a client scroll or page through a history.
    for (int i = 0; i < 13; ++i) {
        const int serial = m_state["next_order"].get<int>();
        m_state["next_order"] = serial + 1;
        // The orders lie four days apart: the first was made 60 days ago and the last, with i at
        // 12, 12 days ago.
        const std::int64_t created = now - (60 - 4 * i) * kDay;
        // Orders 1, 4, 7 and 10 are cancelled (status 2) and the other nine paid (status 3). None
        // is left open, as an open one would stop the shopper from ordering again.
        const bool paid = i % 3 != 1;
        const QString period = QString::fromLatin1(periods[i % 4]);
        // The plan alternates while the period runs through four values, which gives four pairs:
        // Lite by month, Pro by quarter, Lite by year and a Pro reset. Their prices are 300, 2500,
        // 2880 and 500; the 300 at the end covers a pair without a price.
        const std::int64_t planId = 1 + i % 2;
        const Json plan = planOf(planId);
        const std::int64_t total = plan.contains(period.toStdString()) && plan[period.toStdString()].is_number_integer()
            ? plan[period.toStdString()].get<std::int64_t>() : 300;
        // Fourteen digits of local time, then the serial padded to six, so serial 7 ends in
        // 000007. The serial keeps two orders of the same second apart.
        const QString tradeNo = QDateTime::fromSecsSinceEpoch(created).toString(QStringLiteral("yyyyMMddhhmmss"))
            + QStringLiteral("%1").arg(serial, 6, 10, QLatin1Char('0'));
        // A "polls" of -1 means that no checkout is running, so status checks leave the order
        // alone.
        m_state["orders"].push_back(Json{{"email", kShopperEmail}, {"trade_no", tradeNo.toStdString()}, {"plan_id", planId},
            {"period", period.toStdString()}, {"type", 1}, {"total_amount", total}, {"discount_amount", 0},
            {"balance_amount", 0}, {"surplus_amount", 0}, {"surplus_credit", 0}, {"handling_amount", paid ? Json(0) : Json()},
            {"status", paid ? 3 : 2}, {"payment_id", paid ? Json(1) : Json()}, {"created_at", created},
            {"paid_at", paid ? Json(created + 120) : Json()}, {"polls", -1}});
    }
}

// Takes the state from the file, or starts a new one when the file is absent, unreadable or of
// another version. An empty path fails to open as well, and so begins with a new state.
void DemoPanel::load()
{
    QFile file(m_stateFile);
    if (file.open(QIODevice::ReadOnly)) {
        try {
            m_state = Json::parse(file.readAll().toStdString());
            // A missing version counts as 0 and is turned down. A version of the wrong type
            // throws, and the handler below catches that.
            if (m_state.is_object() && m_state.value("version", 0) == 1) {
                // A state from before the shoppers were seeded gains them.
                if (!accountOf(QString::fromLatin1(kShopperEmail))) {
                    seedShoppers();
                    save();
                }
                return;
            }
        } catch (const Json::exception&) {
        }
        // Reached when a file was opened but not accepted. The save() further down then replaces
        // it; a file that could not be opened starts over without this message.
        std::fprintf(stderr, "panel-sim: damaged state %s, starting over\n", qPrintable(m_stateFile));
    }
    seed();
    save();
}

// An empty path keeps the state in memory alone. A failure is reported on stderr and not returned,
// so the panel goes on with what it has in memory.
void DemoPanel::save() const
{
    if (m_stateFile.isEmpty())
        return;
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed write
    // leaves the old state whole.
    QSaveFile file(m_stateFile);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "panel-sim: cannot write %s\n", qPrintable(m_stateFile));
        return;
    }
    file.write(QByteArray::fromStdString(m_state.dump(2)));
    // commit() also fails when an earlier write did, so the write above needs no check of its own.
    if (!file.commit())
        std::fprintf(stderr, "panel-sim: cannot write %s\n", qPrintable(m_stateFile));
}

// Sets where the random draws and order serials go on from, so the same calls at the same clock
// times give the same tokens and trade numbers. Accounts, sessions and orders stay as they are.
void DemoPanel::restartCounters(quint32 seed, int nextOrder)
{
    m_random.emplace(seed);
    m_state["next_order"] = nextOrder;
    save();
}

// The tokens handed out so far stop working at once: the next "user/" call with one gets 403.
// Accounts and orders are kept.
void DemoPanel::expireSessions()
{
    m_state["sessions"] = Json::object();
    save();
}

// Finds the order whoever owns it, and returns false if there is none. It changes the order alone:
// even status 3 does not give the account its plan, which happens in advance() within user().
bool DemoPanel::setOrderStatus(const QString& tradeNo, int status, std::int64_t discount)
{
    for (auto& order : m_state["orders"]) {
        if (order["trade_no"] != tradeNo.toStdString())
            continue;
        order["status"] = status;
        // Stops a running checkout, so later status checks do not overrule the status set here.
        order["polls"] = -1;
        if (discount > 0) {
            order["discount_amount"] = discount;
            // The discount comes off the current total and stops at zero: 900 less 1000 gives 0. A
            // second call takes it off again.
            order["total_amount"] = std::max<std::int64_t>(0, order["total_amount"].get<std::int64_t>() - discount);
        }
        if (status == 3 || status == 4)
            order["paid_at"] = m_now();
        save();
        return true;
    }
    return false;
}

// The new id is one above the highest, or 1 in an empty list, so the notice comes first when
// notice/fetch sorts by id.
void DemoPanel::publishNotice(const QString& title, const QString& content)
{
    std::int64_t id = 0;
    for (const auto& notice : m_state["notices"])
        id = std::max<std::int64_t>(id, notice["id"].get<std::int64_t>());
    const std::int64_t now = m_now();
    m_state["notices"].push_back(Json{{"id", id + 1}, {"title", title.toStdString()}, {"show", 1}, {"img_url", nullptr},
        {"tags", nullptr}, {"content", content.toStdString()}, {"created_at", now}, {"updated_at", now}});
    save();
}

// Turns on the support routes, whose config answers 404 until then. The key is held apart from
// m_state, so it is not written to the state file and has to be set in each run.
void DemoPanel::signSupportIdentity(QByteArray key, QString deskOrigin, QString inboxId)
{
    m_support = SupportSigning{SupportIdentity(std::move(key)), std::move(deskOrigin), std::move(inboxId)};
}

// The address is trimmed and put in lower case, just as sendEmailVerify does before storing the
// code.
std::optional<QString> DemoPanel::lastCode(const QString& email) const
{
    const std::string key = email.trimmed().toLower().toStdString();
    if (!m_state["codes"].contains(key))
        return std::nullopt;
    return QString::fromStdString(m_state["codes"][key].get<std::string>());
}

// Ignores case and outer blanks. The pointer leads into the accounts array, which may move when an
// account is added, so it must not be kept across a registration.
Json* DemoPanel::accountOf(const QString& email)
{
    const QString wanted = email.trimmed().toLower();
    for (auto& entry : m_state["accounts"])
        if (QString::fromStdString(entry["email"].get<std::string>()).toLower() == wanted)
            return &entry;
    return nullptr;
}

// Takes the token with or without "Bearer ", because startSession hands it out with the prefix but
// stores it bare. A session names an email, so the account is looked up afresh each time.
Json* DemoPanel::accountOfToken(const QByteArray& authorization)
{
    QByteArray token = authorization.trimmed();
    if (token.startsWith("Bearer "))
        token = token.mid(7).trimmed();
    const std::string key = token.toStdString();
    if (key.empty() || !m_state["sessions"].contains(key))
        return nullptr;
    return accountOf(QString::fromStdString(m_state["sessions"][key].get<std::string>()));
}

// Earlier sessions of the account stay valid, so several clients can be signed in at once. The
// email is stored in lower case, which the password reset relies on to find the sessions it ends.
QString DemoPanel::startSession(const QString& email)
{
    const QString token = randomHex(random(), 20);
    m_state["sessions"][token.toStdString()] = email.trimmed().toLower().toStdString();
    save();
    return QStringLiteral("Bearer ") + token;
}

// Returns a copy, since the list it searches is temporary. A null or unknown id gives JSON null,
// which a client sees as an account without a plan.
Json DemoPanel::planOf(const Json& id) const
{
    for (const auto& plan : plans())
        if (!id.is_null() && plan["id"] == id)
            return plan;
    return nullptr;
}

// The link carries the account's subscription token and not a session token, so it keeps working
// after the session ends.
Json DemoPanel::subscribeOf(const Json& account) const
{
    const QString url = m_origin + QStringLiteral("/api/v1/client/subscribe?token=")
        + QString::fromStdString(account["sub_token"].get<std::string>());
    const Json plan = planOf(account["plan_id"]);
    return Json{{"plan_id", account["plan_id"]}, {"token", account["sub_token"]}, {"expired_at", account["expired_at"]},
        {"u", account["u"]}, {"d", account["d"]}, {"transfer_enable", account["transfer_enable"]},
        {"email", account["email"]}, {"uuid", account["uuid"]}, {"device_limit", nullptr}, {"speed_limit", nullptr},
        {"next_reset_at", account["next_reset_at"]}, {"plan", plan}, {"subscribe_url", url.toStdString()},
        {"reset_day", account["next_reset_at"].is_null() ? Json(nullptr) : Json(9)}};
}

// The body is parsed before the path is looked at, so broken JSON gets 400 on any path. An empty
// body counts as an empty object, in which each field is simply missing.
SimReply DemoPanel::handle(const SimRequest& request)
{
    Json body = Json::object();
    if (!request.body.isEmpty()) {
        try {
            body = Json::parse(request.body.toStdString());
        } catch (const Json::exception&) {
            return refuse(400, "Invalid JSON body");
        }
    }
    const QString prefix = QStringLiteral("/api/v1/");
    // Opening the payment page changes nothing, and the trade number in the path is not looked up.
    // The order turns paid through its status checks.
    if (request.path.startsWith(QLatin1String("/pay/"))) {
        const QByteArray page = "<!doctype html><meta charset=utf-8><title>Payment</title>"
                                "<p>The simulated panel took the payment. Return to KOLVEN: the order turns paid "
                                "at its next status checks.</p>";
        return SimReply{200, page, {Header{"Content-Type", "text/html; charset=utf-8"}}};
    }
    if (request.path == QLatin1String("/")) {
        const QByteArray page = "<!doctype html><meta charset=utf-8><title>KOLVEN Demo</title>"
                                "<h1>KOLVEN simulated panel</h1><p>Sign in from KOLVEN with demo@kolven.test and the "
                                "password kolven-demo.</p>";
        return SimReply{200, page, {Header{"Content-Type", "text/html; charset=utf-8"}}};
    }
    if (!request.path.startsWith(prefix))
        return refuse(404, "Not found");
    // Each stage cuts its own part of the path: "/api/v1/user/info" arrives in api() as
    // "user/info" and in user() as "info".
    return api(request.path.mid(prefix.size()), request, body);
}

SimReply DemoPanel::subscriptionBody(const QString& token)
{
    for (const auto& entry : m_state["accounts"]) {
        if (QString::fromStdString(entry["sub_token"].get<std::string>()) != token)
            continue;
        // An account needs a plan and an end that is still ahead; a null end means that it never
        // runs out. Used traffic is not looked at, so an account with nothing left still gets its
        // profile.
        const bool active = !entry["plan_id"].is_null()
            && (entry["expired_at"].is_null() || entry["expired_at"].get<std::int64_t>() > m_now());
        if (!active)
            return refuse(403, "No active plan");
        // Traffic is in bytes and the end in Unix seconds, with 0 for no end. The used-up account
        // reads upload=42949672960; download=171798691840; total=214748364800.
        const QByteArray info = "upload=" + QByteArray::number(entry["u"].get<std::int64_t>()) + "; download="
            + QByteArray::number(entry["d"].get<std::int64_t>()) + "; total="
            + QByteArray::number(entry["transfer_enable"].get<std::int64_t>()) + "; expire="
            + (entry["expired_at"].is_null() ? QByteArray("0") : QByteArray::number(entry["expired_at"].get<std::int64_t>()));
        // Every plan gets the same profile; just the userinfo header differs between accounts.
        return SimReply{200, kProfile,
            {Header{"Content-Type", "text/yaml; charset=utf-8"}, Header{"subscription-userinfo", info},
                Header{"profile-update-interval", "24"},
                Header{"Content-Disposition", "attachment; filename*=UTF-8''KOLVEN%20Demo"}}};
    }
    return refuse(403, "Unknown subscription");
}

// Routes are chosen by path alone, whatever the request method. What stands before the "user/"
// branch does without a session, except support-sync-lite/identity, which checks for one itself.
SimReply DemoPanel::api(const QString& path, const SimRequest& request, const Json& body)
{
    const std::int64_t now = m_now();
    if (path == QLatin1String("client/subscribe"))
        return subscriptionBody(request.query.queryItemValue(QStringLiteral("token")));
    if (path == QLatin1String("guest/comm/config"))
        return ok(Json{{"tos_url", nullptr}, {"is_email_verify", 1}, {"is_invite_force", 0}, {"email_whitelist_suffix", 0},
            {"is_captcha", 0}, {"captcha_type", "recaptcha"}, {"recaptcha_site_key", nullptr},
            {"app_description", "KOLVEN simulated panel"}, {"app_url", m_origin.toStdString()}, {"logo", nullptr}});
    if (path == QLatin1String("passport/comm/sendEmailVerify")) {
        const QString email = text(body, "email").trimmed().toLower();
        if (email.isEmpty() || !email.contains(QLatin1Char('@')))
            return refuse(422, "The email field must be a valid email address.");
        // Padded to six digits, so a draw of 42 becomes "000042".
        const QString code = QStringLiteral("%1").arg(random().bounded(1000000), 6, 10, QLatin1Char('0'));
        // A new code replaces the address's earlier one. The address need not have an account,
        // since registration asks for a code too.
        m_state["codes"][email.toStdString()] = code.toStdString();
        save();
        // Standard output takes the place of the mail. The flush makes the code show up at once
        // even when the output goes to a pipe.
        std::fprintf(stdout, "mail to %s: your code is %s\n", qPrintable(email), qPrintable(code));
        std::fflush(stdout);
        return ok(true);
    }
    if (path == QLatin1String("passport/auth/login")) {
        Json* found = accountOf(text(body, "email"));
        // An unknown address and a wrong password get the same refusal, without a message. The
        // password is compared exactly, the address without regard to case.
        if (!found || QString::fromStdString((*found)["password"].get<std::string>()) != text(body, "password"))
            return refuse(400);
        // Two different tokens: "token" opens the subscription link, while "auth_data" is the
        // session and already includes "Bearer ".
        return ok(Json{{"token", (*found)["sub_token"]}, {"is_admin", 0},
            {"auth_data", startSession(text(body, "email")).toStdString()}});
    }
    if (path == QLatin1String("passport/auth/register")) {
        const QString email = text(body, "email").trimmed().toLower();
        const QString password = text(body, "password");
        if (email.isEmpty() || !email.contains(QLatin1Char('@')))
            return refuse(422, "The email field must be a valid email address.");
        if (password.size() < 8)
            return refuse(422, "The password must be at least 8 characters.");
        if (accountOf(email))
            return refuse(400, "Email already exists");
        // With no code on record lastCode() is empty, and an empty optional differs from any text,
        // so leaving the field blank does not pass.
        if (lastCode(email) != text(body, "email_code").trimmed())
            return refuse(400, "Incorrect email verification code");
        // account() supplies the tokens and the empty fields. The email, password and creation
        // time are placeholders that the next lines replace.
        Json fresh = account(random(), "", nullptr, 0, 0, nullptr, nullptr, now);
        fresh["email"] = email.toStdString();
        fresh["password"] = password.toStdString();
        fresh["created_at"] = now;
        m_state["accounts"].push_back(fresh);
        // A code works once.
        m_state["codes"].erase(email.toStdString());
        // The save() inside startSession also writes the new account and the removal of the code,
        // so it has to come after both.
        return ok(Json{{"token", fresh["sub_token"]}, {"is_admin", 0}, {"auth_data", startSession(email).toStdString()}});
    }
    if (path == QLatin1String("passport/auth/forget")) {
        const QString email = text(body, "email").trimmed().toLower();
        Json* found = accountOf(email);
        // An address without an account gets the same answer as a wrong code.
        if (!found || lastCode(email) != text(body, "email_code").trimmed())
            return refuse(400, "Incorrect email verification code");
        // Checked before the code is used up, so after a password that is too short the same code
        // can be tried again.
        if (text(body, "password").size() < 8)
            return refuse(422, "The password must be at least 8 characters.");
        (*found)["password"] = text(body, "password").toStdString();
        m_state["codes"].erase(email.toStdString());
        // A reset ends the account's sessions, as the panel does.
        Json& sessions = m_state["sessions"];
        // erase() returns the entry after the removed one, so the iterator moves forward by hand
        // and the loop header has no step.
        for (auto it = sessions.begin(); it != sessions.end();)
            it = it.value() == email.toStdString() ? sessions.erase(it) : std::next(it);
        save();
        return ok(true);
    }
    if (path == QLatin1String("client/app/getVersion"))
        return ok(Json::object());
    if (path == QLatin1String("support-sync-lite/config")) {
        if (!m_support)
            return refuse(404, "Not found");
        return ok(Json{{"identityEnabled", true}, {"baseURL", m_support->deskOrigin.toStdString()},
            {"inboxID", m_support->inboxId.toStdString()}});
    }
    if (path == QLatin1String("support-sync-lite/identity")) {
        Json* found = accountOfToken(request.header("authorization"));
        if (!found)
            return refuse(403, kNotSignedIn);
        if (!m_support)
            return refuse(404, "Not found");
        // The identity is signed for the email stored with the session's account, not for anything
        // the request names, so a caller gets a token for their own address alone.
        const QString email = QString::fromStdString((*found)["email"].get<std::string>());
        return ok(Json{{"jwt", m_support->identity.sign(email, m_support->inboxId, now).toStdString()}});
    }
    // The one session check for all "user/" routes; user() relies on it and does not look again.
    if (path.startsWith(QLatin1String("user/"))) {
        Json* found = accountOfToken(request.header("authorization"));
        if (!found)
            return refuse(403, kNotSignedIn);
        return user(path.mid(5), request, body, *found);
    }
    return refuse(404, "Not found");
}

// The account is a reference into m_state: edits take effect at once, and each route that makes
// one has to call save() itself. Orders belong to an account by its email.
SimReply DemoPanel::user(const QString& path, const SimRequest& request, const Json& body, Json& account)
{
    const std::int64_t now = m_now();
    const std::string email = account["email"].get<std::string>();
    if (path == QLatin1String("getSubscribe"))
        return ok(subscribeOf(account));
    if (path == QLatin1String("info"))
        return ok(Json{{"email", email}, {"transfer_enable", account["transfer_enable"]}, {"expired_at", account["expired_at"]},
            {"balance", account["balance"]}, {"commission_balance", 0}, {"plan_id", account["plan_id"]},
            {"uuid", account["uuid"]}, {"created_at", account["created_at"]}, {"avatar_url", nullptr}});
    if (path == QLatin1String("comm/config"))
        return ok(Json{{"is_telegram", 0}, {"telegram_discuss_link", nullptr}, {"stripe_pk", nullptr},
            {"withdraw_methods", Json::array()}, {"withdraw_close", 1}, {"currency", "USD"}, {"currency_symbol", "$"},
            {"commission_distribution_enable", 0}});
    // Sessions stay valid after this change, unlike after a reset by code.
    if (path == QLatin1String("changePassword")) {
        if (QString::fromStdString(account["password"].get<std::string>()) != text(body, "old_password"))
            return refuse(400, "The old password is wrong");
        if (text(body, "new_password").size() < 8)
            return refuse(422, "The password must be at least 8 characters.");
        account["password"] = text(body, "new_password").toStdString();
        save();
        return ok(true);
    }
    if (path == QLatin1String("notice/fetch")) {
        Json list = Json::array();
        // A missing or unreadable page number becomes 0 and is then raised to 1.
        const int page = std::max(1, request.query.queryItemValue(QStringLiteral("current")).toInt());
        // A copy, so that sorting does not reorder the stored notices.
        Json all = m_state["notices"];
        std::sort(all.begin(), all.end(), [](const Json& a, const Json& b) { return a["id"] > b["id"]; });
        const std::size_t size = 5;
        // Page 2 covers the indexes 5 to 9. A page past the end gives an empty list, still with
        // the full total.
        for (std::size_t i = std::size_t(page - 1) * size; i < all.size() && i < std::size_t(page) * size; ++i)
            list.push_back(all[i]);
        return ok(list, Json{{"total", all.size()}});
    }
    if (path == QLatin1String("plan/fetch")) {
        const QString id = request.query.queryItemValue(QStringLiteral("id"));
        // An id that is unknown or not a number gives null data with a success status.
        if (!id.isEmpty())
            return ok(planOf(id.toLongLong()));
        return ok(plans());
    }
    if (path == QLatin1String("coupon/check")) {
        // The coupon offers 10 percent off, which order/save works out for itself, so the two have
        // to be changed together.
        if (text(body, "code").trimmed().compare(QLatin1String("KOLVEN10"), Qt::CaseInsensitive) != 0)
            return refuse(400, "Invalid coupon");
        return ok(Json{{"id", 1}, {"code", "KOLVEN10"}, {"name", "10% off"}, {"type", 2}, {"value", 10},
            {"limit_plan_ids", nullptr}, {"limit_period", nullptr}, {"started_at", now - kDay}, {"ended_at", now + 365 * kDay}});
    }
    Json& orders = m_state["orders"];
    // Matches the owner as well as the trade number, so one account cannot reach another's order.
    const auto orderOf = [&orders, &email](const QString& tradeNo) -> Json* {
        for (auto& order : orders)
            if (order["email"] == email && QString::fromStdString(order["trade_no"].get<std::string>()) == tradeNo)
                return &order;
        return nullptr;
    };
    // Works on a copy: takes out the two fields that are for the panel's own use and adds the plan
    // as it is defined now.
    const auto shown = [this](const Json& order) {
        Json out = order;
        out.erase("email");
        out.erase("polls");
        out["plan"] = planOf(order["plan_id"]);
        return out;
    };
    // A checked-out order turns paid after a few status checks, then the account takes it.
    const auto advance = [&](Json& order) {
        // Open orders with a running checkout pass; a count of -1 or another status makes this a
        // no-op. Each call then counts as one check, and the order is paid when the count reaches
        // kPollsUntilPaid.
        if (order["status"] != 0 || order["polls"].get<int>() < 0)
            return;
        order["polls"] = order["polls"].get<int>() + 1;
        if (order["polls"].get<int>() < kPollsUntilPaid)
            return;
        order["status"] = 3;
        order["paid_at"] = now;
        const Json plan = planOf(order["plan_id"]);
        const QString period = QString::fromStdString(order["period"].get<std::string>());
        // A reset clears the used traffic and leaves the plan, its end and the next reset alone.
        if (period == QLatin1String("reset_price")) {
            account["u"] = 0;
            account["d"] = 0;
        } else {
            // Has to be worked out before the account takes the order's plan, as the two would be
            // equal afterwards.
            const bool same = account["plan_id"] == order["plan_id"];
            // Renewing the same plan adds to the time left: 10 days plus a month gives 40 days. If
            // the plan has already ended, or the order is for another plan, the time counts from
            // now.
            const std::int64_t from = same && !account["expired_at"].is_null()
                ? std::max(now, account["expired_at"].get<std::int64_t>()) : now;
            account["plan_id"] = order["plan_id"];
            account["transfer_enable"] = plan["transfer_enable"].get<std::int64_t>() * kGiB;
            account["expired_at"] = from + periodSeconds(period);
            // A change of plan starts with no used traffic, while a renewal keeps the count.
            if (!same) {
                account["u"] = 0;
                account["d"] = 0;
            }
            account["next_reset_at"] = now + 30 * kDay;
        }
    };
    if (path == QLatin1String("order/fetch")) {
        Json list = Json::array();
        const QString status = request.query.queryItemValue(QStringLiteral("status"));
        // Orders are appended as they are made, so walking backwards lists the newest first.
        // Listing does not count as a status check.
        for (auto it = orders.rbegin(); it != orders.rend(); ++it)
            if ((*it)["email"] == email && (status.isEmpty() || (*it)["status"] == status.toInt()))
                list.push_back(shown(*it));
        return ok(list);
    }
    if (path == QLatin1String("order/detail")) {
        Json* order = orderOf(request.query.queryItemValue(QStringLiteral("trade_no")));
        if (!order)
            return refuse(400, "Order does not exist or has been paid");
        // This is the call that brings a checked-out order closer to paid, so a client has to keep
        // asking. The save keeps the count across a restart.
        advance(*order);
        save();
        return ok(shown(*order));
    }
    if (path == QLatin1String("order/save")) {
        // An account can have one open order at a time, with status 0 or 1; it has to be paid or
        // cancelled before the next.
        for (const auto& order : orders)
            if (order["email"] == email && (order["status"] == 0 || order["status"] == 1))
                return refuse(400, "You have an unpaid or pending order, please try again later or cancel it");
        const Json plan = planOf(body.contains("plan_id") ? body["plan_id"] : Json());
        const QString period = text(body, "period");
        // A null price is refused here, such as Ultra by quarter, and so are an unknown plan and
        // an unknown period.
        if (plan.is_null() || !plan.contains(period.toStdString()) || !plan[period.toStdString()].is_number_integer())
            return refuse(400, "This payment period cannot be purchased, please choose another period");
        std::int64_t total = plan[period.toStdString()].get<std::int64_t>();
        std::int64_t discount = 0;
        // Whole cents, rounded down: 2880 gives a discount of 288 and a total of 2592. Another
        // code is ignored here and the full price stands.
        if (text(body, "coupon_code").compare(QLatin1String("KOLVEN10"), Qt::CaseInsensitive) == 0)
            discount = total / 10;
        const int serial = m_state["next_order"].get<int>();
        m_state["next_order"] = serial + 1;
        const QString tradeNo = QDateTime::fromSecsSinceEpoch(now).toString(QStringLiteral("yyyyMMddhhmmss"))
            + QStringLiteral("%1").arg(serial, 6, 10, QLatin1Char('0'));
        // The type is 2 when the account already has this plan and 1 otherwise. The order waits
        // with "polls" at -1 until checkout.
        orders.push_back(Json{{"email", email}, {"trade_no", tradeNo.toStdString()}, {"plan_id", plan["id"]},
            {"period", period.toStdString()}, {"type", account["plan_id"] == plan["id"] ? 2 : 1},
            {"total_amount", total - discount}, {"discount_amount", discount}, {"balance_amount", 0},
            {"surplus_amount", 0}, {"surplus_credit", 0}, {"handling_amount", nullptr}, {"status", 0},
            {"payment_id", nullptr}, {"created_at", now}, {"paid_at", nullptr}, {"polls", -1}});
        save();
        return ok(tradeNo.toStdString());
    }
    if (path == QLatin1String("order/getPaymentMethod"))
        return ok(Json::array({
            Json{{"id", 1}, {"name", "Demo card"}, {"payment", "StripeCheckout"}, {"icon", nullptr},
                {"handling_fee_fixed", nullptr}, {"handling_fee_percent", nullptr}},
            Json{{"id", 2}, {"name", "Demo wallet (QR code)"}, {"payment", "AlipayF2F"}, {"icon", nullptr},
                {"handling_fee_fixed", 10}, {"handling_fee_percent", "1.5"}},
        }));
    if (path == QLatin1String("order/checkout")) {
        Json* order = orderOf(text(body, "trade_no"));
        if (!order || (*order)["status"] != 0)
            return refuse(400, "Order does not exist or has been paid");
        const QString method = text(body, "method");
        (*order)["payment_id"] = method.isEmpty() ? Json(nullptr) : Json(method.toInt());
        // Checking out again, perhaps with another method, keeps the count already reached.
        if ((*order)["polls"].get<int>() < 0)
            (*order)["polls"] = 0;
        // Nothing is left to pay, for instance after setOrderStatus took the whole price off. The
        // count is set one short so that advance() completes the order right now, and no payment
        // page is returned.
        if ((*order)["total_amount"].get<std::int64_t>() == 0) {
            (*order)["polls"] = kPollsUntilPaid - 1;
            advance(*order);
            save();
            return json(200, Json{{"type", -1}, {"data", true}});
        }
        save();
        const QString pages = m_pageOrigin.isEmpty() ? m_origin : m_pageOrigin;
        const std::string page = (pages + QStringLiteral("/pay/") + text(body, "trade_no")).toStdString();
        // "type" sits beside "data" without the usual envelope, hence json() and not ok(). Method
        // 2, the QR wallet, gives type 0 and the others type 1.
        return json(200, Json{{"type", method == QLatin1String("2") ? 0 : 1}, {"data", page}});
    }
    if (path == QLatin1String("order/cancel")) {
        Json* order = orderOf(text(body, "trade_no"));
        // An order can be cancelled even after checkout, as long as its status is still 0. Later
        // status checks then leave it alone.
        if (!order || (*order)["status"] != 0)
            return refuse(400, "Only pending orders can be cancelled");
        (*order)["status"] = 2;
        save();
        return ok(true);
    }
    if (path == QLatin1String("invite/fetch")) {
        Json codes = Json::array();
        for (const auto& code : account["invite_codes"])
            codes.push_back(code);
        return ok(Json{{"codes", codes}, {"stat", Json::array({0, 0, 0, 10, 0})}});
    }
    if (path == QLatin1String("invite/save")) {
        // Five codes is the limit, and the sixth request is refused. Each code has eight hex
        // digits from four random bytes.
        if (account["invite_codes"].size() >= 5)
            return refuse(400, "The maximum number of creations has been reached");
        account["invite_codes"].push_back(Json{{"code", randomHex(random(), 4).toStdString()}, {"status", 0}, {"pv", 0},
            {"created_at", now}, {"updated_at", now}});
        save();
        return ok(true);
    }
    return refuse(404, "Not found");
}

} // namespace kolven::panelsim
