/*
 * Holds the commerce screens of the panel account (shop, purchase form, order with its payment,
 * order list, invitations) and the helpers that read, check and format the panel's JSON for them.
 * The shop, order, order list and invitation pages hand callbacks to an XBoardDataPage, which
 * loads the data, owns the loading and error state and draws everything anew on each rebuild; the
 * purchase form manages its own widgets through sync(). Checks report trouble by throwing
 * XBoardException, which the load, the running action or the redraw turns into a banner. A
 * purchase starts in the shop, passes through the form, which saves an order and replaces itself
 * with the order page, and continues there with checkout, polling and the success view. Network
 * answers arrive in coroutines, so state that may have moved on during a wait is tested again
 * before it is used.
 */
#include "views/xboard/xboard_commerce.h"
#include "ui/xboard_desktop_form.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n_labels.h"
#include "platform/runtime/scheduler.h"
#include "providers/runtime_state.h"
#include "ui/active_polling.h"
#include "ui/bar_bottom.h"
#include "ui/dialogs.h"
#include "ui/picker.h"
#include "ui/qr_code_view.h"
#include "ui/shell_glyphs.h"
#include "ui/shell_pages.h"
#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/input_decoration.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/surfaces/card.h"
#include "vantor_ui/surfaces/chips.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/surfaces/tooltip.h"
#include "views/xboard/xboard_pages.h"
#include "views/xboard/xboard_pieces.h"
#include "views/xboard/xboard_texts.h"
#include "xboard/api.h"
#include "xboard/controller.h"
#include "xboard/json_readers.h"
#include "xboard/xboard_config.h"
#include "xboard/xboard_errors.h"
#include "xboard/xboard_providers.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <algorithm>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace kolven::views::xboard {

using kolven::xboard::XBoardController;
using kolven::xboard::XBoardException;
using kolven::xboard::XBoardFailure;
using kolven::xboard::XBoardSubscription;
using kolven::xboard::xboardInt;
using kolven::xboard::xboardTextForm;

namespace {

// 9999-12-31 00:00:00 UTC, the last instant an order time may name.
constexpr std::int64_t kLastOrderTime = 253402214400;

// Being noreturn, it lets a caller use a value straight after a failed check without an else
// branch. The response kind matters beyond the message: the purchase form looks for open orders
// when a sent order fails with it.
[[noreturn]] void responseFailure(std::optional<QString> message = std::nullopt)
{
    throw XBoardException(XBoardFailure::response, std::move(message));
}

// Reads a display field leniently: a non-object, a missing key and a null give an empty string, so
// optional fields need no test at the call site. The key is tested before it is read because a
// const object cannot insert a missing one when indexed.
QString textOf(const Json& object, const char* key)
{
    if (!object.is_object() || !object.contains(key) || object[key].is_null())
        return {};
    return xboardTextForm(object[key]);
}

// Gives 0 for a non-object or a missing key. Since 0 is also a real order status (pending), code
// that must tell absent from zero reads the value through xboardIntegerOf instead, as the order
// page's load() does.
std::int64_t intOf(const Json& object, const char* key)
{
    if (!object.is_object() || !object.contains(key))
        return 0;
    return xboardInt(object[key]);
}

// A number (whole or decimal) in a value's text form; none when absent or not one.
std::optional<double> numberOf(const Json& value)
{
    if (value.is_null())
        return std::nullopt;
    bool ok = false;
    const double number = xboardTextForm(value).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// A holder whose background stays transparent, so the surface behind it shows. Without a parent it
// belongs to nobody until the caller puts it into a layout or another widget.
QWidget* clearWidget(QWidget* parent = nullptr)
{
    auto* w = new QWidget(parent);
    w->setAttribute(Qt::WA_TranslucentBackground);
    return w;
}

// A label on the leading side and a value on the trailing side. Each keeps its one-line width
// while both fit; when they do not, the wider gives way first, so a short figure never squeezes a
// long label into pieces of words.
vantor_ui::TextLabel* detailRow(QWidget* parent, QVBoxLayout* into, const QString& label, const QString& value,
                                bool emphasized = false)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* name = textLine(parent, emphasized ? vantor_ui::AppTextStyle::headline : vantor_ui::AppTextStyle::subheadline,
                          false, 2, !emphasized);
    name->setText(label);
    // The label has stretch 1 and the value stretch 0, so spare width goes to the label and the
    // value ends at the trailing edge.
    row->addWidget(name, 1, Qt::AlignTop);
    auto* text = textLine(parent, emphasized ? vantor_ui::AppTextStyle::title3 : vantor_ui::AppTextStyle::subheadline,
                          emphasized, 3);
    if (emphasized)
        text->setColorRole([](const vantor_ui::ColorScheme& s) { return s.primary; });
    text->setAlignment(Qt::AlignRight | Qt::AlignTop);
    text->setText(value);
    // The label is a separate widget, so the value repeats it as its accessible name; otherwise a
    // screen reader would meet a figure with nothing to say what it is.
    text->setAccessibleName(label);
    row->addWidget(text, 0, Qt::AlignTop);
    into->addLayout(row);
    // Returned so that the caller can name the value widget or change its text later, as the
    // purchase form does with price, discount and total.
    return text;
}

// Mid grey at a quarter of full opacity stays visible on a light as well as on a dark surface, so
// the line needs no theme colour.
QWidget* amountsDivider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.25);"));
    return line;
}

// Empties a layout before it is filled again. takeAt() hands the item over, so it has to be
// deleted here, and nested layouts are emptied first because deleting a layout does not delete the
// widgets placed in it.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // Deleted later and not at once, because a redraw can start inside the press handler
            // of one of these very widgets, such as a period card. Hiding it first keeps the old
            // widget from showing over its replacement until the event loop removes it.
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}

// controller() returns a reference, so its failure path needs an object that outlives the call.
// This static null pointer serves as that object.
const std::shared_ptr<XBoardController>& noController()
{
    static const std::shared_ptr<XBoardController> none;
    return none;
}

} // namespace

// ---- panel data and money ------------------------------------------------------------------

std::vector<Json> xboardList(const Json& value)
{
    // A null or missing list counts as a broken response here, not as an empty list. A caller that
    // accepts absence tests for null first, as the invitation page does with its codes.
    if (!value.is_array())
        responseFailure();
    std::vector<Json> out;
    out.reserve(value.size());
    for (const auto& element : value)
        out.push_back(kolven::xboard::xboardMap(element));
    return out;
}

// Reduces panel HTML to plain text: break tags and the closing tags of paragraphs, blocks and list
// items become newlines, other tags disappear, a few entities are decoded and both ends are
// trimmed. A null gives an empty string.
QString xboardText(const Json& value)
{
    QString text = value.is_null() ? QString() : xboardTextForm(value);
    static const QRegularExpression breaks(QStringLiteral("<br\\s*/?\\s*>|</(p|div|li)\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    // Has to run before the general tag removal, which would otherwise swallow the breaks and join
    // the lines.
    text.replace(breaks, QStringLiteral("\n"));
    text.remove(tags);
    // Entities are decoded after the tags are gone, so an escaped less-than sign stays in the text
    // and does not begin a tag that would be removed.
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    return text.trimmed();
}

namespace {

// The panel's price keys in the order plans list them, each with its name.
struct XBoardPeriodName {
    const char* key;
    // A pointer to the getter and not a finished text, so the name comes from whichever
    // localization is passed at the time of use.
    QString (l10n::AppLocalizations::*name)() const;
};
// The order of the rows matters beyond display. xboardPrices() follows it, and the first price
// found is the one the shop shows and passes to the purchase form, so reset_price stands last and
// leads only when a plan has no other price.
constexpr XBoardPeriodName kPeriodNames[] = {
    {"month_price", &l10n::AppLocalizations::xboardMonthly},
    {"quarter_price", &l10n::AppLocalizations::xboardQuarterly},
    {"half_year_price", &l10n::AppLocalizations::xboardHalfYear},
    {"year_price", &l10n::AppLocalizations::xboardYearly},
    {"two_year_price", &l10n::AppLocalizations::xboardTwoYears},
    {"three_year_price", &l10n::AppLocalizations::xboardThreeYears},
    {"onetime_price", &l10n::AppLocalizations::xboardOneTime},
    {"reset_price", &l10n::AppLocalizations::xboardResetTraffic},
};

} // namespace

// Built on the first call and then shared, in the order of the table above. A new period is added
// by a new row there, and both the price list and the names follow.
const std::vector<QString>& xboardPeriodKeys()
{
    static const std::vector<QString> keys = [] {
        std::vector<QString> out;
        for (const XBoardPeriodName& p : kPeriodNames)
            out.push_back(QString::fromLatin1(p.key));
        return out;
    }();
    return keys;
}

// Collects the usable prices of a plan in table order. A missing, null, unreadable or negative
// amount drops that period without failing the plan, while 0 is kept, so a free period remains on
// offer. A plan with a month_price of 1500 and a null year_price gives one entry.
XBoardPriceTable xboardPrices(const Json& plan)
{
    XBoardPriceTable out;
    if (!plan.is_object())
        return out;
    for (const QString& key : xboardPeriodKeys()) {
        const std::string k = key.toStdString();
        if (!plan.contains(k) || plan[k].is_null())
            continue;
        const auto amount = kolven::xboard::xboardIntegerOf(plan[k]);
        if (!amount || *amount < 0)
            continue;
        out.emplace_back(key, *amount);
    }
    return out;
}

// Narrows the plan's prices to those that can be bought now: reset_price stays only if the
// subscription holds this same plan, has traffic to reset and has not expired at the given time.
// The other prices pass unchanged. An empty result means the plan cannot be bought, and the pages
// treat it so.
XBoardPriceTable xboardPurchasePrices(const Json& plan, const std::optional<XBoardSubscription>& subscription,
                                      std::int64_t now)
{
    XBoardPriceTable out = xboardPrices(plan);
    const std::int64_t id = intOf(plan, "id");
    // The test for a positive id covers a plan without one: intOf() gives 0 for it, which could
    // otherwise match a subscription whose planId is 0.
    const bool resettable = id > 0 && subscription && subscription->planId == id && subscription->transferEnable > 0
                            && subscription->statusAt(now) != kolven::xboard::XBoardSubscriptionStatus::expired;
    if (!resettable)
        std::erase_if(out, [](const auto& entry) { return entry.first == QLatin1String("reset_price"); });
    return out;
}

// None means that the period is not offered, which is not the same as a price of 0. Callers use it
// as the test of whether a period can be chosen at all.
std::optional<std::int64_t> xboardPriceOf(const XBoardPriceTable& prices, const QString& key)
{
    for (const auto& [k, amount] : prices)
        if (k == key)
            return amount;
    return std::nullopt;
}

QString xboardMoney(std::int64_t amount, const QString& currency)
{
    // Amounts are whole hundredths of the currency unit. The sign is removed in unsigned
    // arithmetic because the smallest int64 has no positive counterpart, so a plain negation would
    // overflow. For example, -1205 has the magnitude 1205, which splits into 12 and 05 and gives
    // -12.05.
    const std::uint64_t magnitude = amount < 0 ? std::uint64_t(0) - std::uint64_t(amount) : std::uint64_t(amount);
    const QString number = (amount < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) + u'.'
                           + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    // Trimming removes the leading space that is left when the currency is empty.
    return (currency + u' ' + number).trimmed();
}

// The short form used for plans and orders: a trailing .00 is dropped, and the yuan codes and
// signs get either the ¥ sign or the localized wording, as the symbol flag asks. So 1500 in CNY
// with the symbol becomes ¥15, and 1550 in USD becomes USD 15.50.
QString xboardPlanMoney(const l10n::AppLocalizations& t, std::int64_t amount, const QString& currency, bool symbol)
{
    QString text = xboardMoney(amount);
    if (text.endsWith(QLatin1String(".00")))
        text.chop(3);
    const QString code = currency.toUpper();
    if (code == QLatin1String("CNY") || code == QLatin1String("RMB") || code == QStringLiteral("¥")
        || code == QStringLiteral("￥"))
        return symbol ? QStringLiteral("¥") + text : t.xboardYuanAmount(text);
    return (currency + u' ' + text).trimmed();
}

std::int64_t xboardPaymentFee(std::int64_t amount, const Json& method)
{
    if (amount < 0)
        responseFailure();
    if (amount == 0)
        return 0;
    const auto part = [&method](const char* key) -> double {
        // An absent or null part counts as 0. A part that is present but negative or not a number
        // fails the response, so that a malformed fee is not shown as no fee.
        if (!method.is_object() || !method.contains(key) || method[key].is_null())
            return 0;
        const auto number = numberOf(method[key]);
        if (!number || *number < 0)
            responseFailure();
        return *number;
    };
    const double percent = part("handling_fee_percent");
    const double fixed = part("handling_fee_fixed");
    const double fee = double(amount) * percent / 100.0 + fixed;
    // llround() has no defined result for a value outside its range, so a fee that is not finite
    // or exceeds half the int64 range is refused before the conversion.
    if (!std::isfinite(fee) || fee > double(std::numeric_limits<std::int64_t>::max() / 2))
        responseFailure();
    return std::llround(fee);
}

// A key the table does not know is returned as it stands, so an order with such a period still
// shows something in its period row.
QString xboardPeriod(const l10n::AppLocalizations& t, const QString& key)
{
    for (const XBoardPeriodName& p : kPeriodNames)
        if (key == QLatin1String(p.key))
            return (t.*p.name)();
    return key;
}

// The month has a short wording of its own; any other period gets a slash in front of its table
// name.
QString xboardShopPeriod(const l10n::AppLocalizations& t, const QString& key)
{
    if (key == QLatin1String("month_price"))
        return t.xboardPerMonth();
    return u'/' + xboardPeriod(t, key);
}

QString xboardOrderStatus(const l10n::AppLocalizations& t, const Json& value)
{
    // The same numbers steer the pages below: 0 and 1 are the open states that are polled and that
    // can block a new order, and 3 brings up the success view. Other values become the unknown
    // text here, which the order list needs because it does not check the range itself.
    switch (xboardInt(value)) {
    case 0: return t.xboardPending();
    case 1: return t.xboardProcessing();
    case 2: return t.xboardCancelled();
    case 3: return t.xboardCompleted();
    case 4: return t.xboardDiscounted();
    default: return t.unknown();
    }
}

std::optional<QString> xboardOrderTime(const Json& value)
{
    const auto seconds = kolven::xboard::xboardIntegerOf(value);
    // Values below 1 count as no time, so a field of 0 is not shown as the year 1970. The upper
    // limit is the start of the last day and not its end, so the conversion to a local time ahead
    // of UTC still stays within a four-digit year.
    if (!seconds || *seconds < 1 || *seconds > kLastOrderTime)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(*seconds).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Type 1 is a fixed amount and type 2 a percentage of the price; any other type fails the
// response. The result is rounded down and kept between 0 and the price: 15 percent of 999 is
// 149.85 and gives 149, while a fixed 2000 on a price of 999 gives 999.
std::int64_t xboardCouponDiscount(const Json& coupon, std::int64_t price)
{
    const auto value = coupon.is_object() && coupon.contains("value") ? numberOf(coupon["value"]) : std::nullopt;
    if (!value || *value < 0)
        responseFailure();
    std::int64_t discount = 0;
    switch (intOf(coupon, "type")) {
    case 1:
        // Capped before the cast because converting a double beyond the int64 range is undefined;
        // 9.0e18 lies just below that limit.
        discount = std::int64_t(std::floor(std::min(*value, 9.0e18)));
        break;
    case 2:
        // More than 100 percent is taken as a malformed coupon and refused, not silently cut down
        // by the clamp below.
        if (*value > 100)
            responseFailure();
        discount = std::int64_t(std::floor(double(price) * *value / 100.0));
        break;
    default:
        responseFailure();
    }
    // std::clamp needs a lower bound that does not exceed the upper one, so a negative price is
    // raised to 0 before it serves as the bound.
    return std::clamp<std::int64_t>(discount, 0, std::max<std::int64_t>(price, 0));
}

// Checks the checkout answer and reduces it to a type and a text. Type -1 carries no text, type 0
// carries the text that the order page draws as a QR code, and type 1 carries the address of a
// payment page. Anything else throws, so a returned payment can be used without further tests of
// its shape.
XBoardPayment XBoardPayment::fromJson(const Json& answer)
{
    Json object = answer;
    // The payment may be the whole answer or sit inside its data object. A bare payment has a data
    // field of its own, so the outer level is removed only when it has no type; otherwise the
    // payload itself would be taken for the payment.
    if (!(answer.is_object() && answer.contains("type")) && answer.is_object() && answer.contains("data")
        && answer["data"].is_object())
        object = kolven::xboard::xboardMap(answer["data"]);
    if (!object.is_object() || !object.contains("type"))
        responseFailure();
    const auto type = kolven::xboard::xboardIntegerOf(object["type"]);
    const Json data = object.contains("data") ? object["data"] : Json();
    // Type -1 counts only together with a data value of exactly true. There is nothing to open
    // then, and pay() goes straight on to reading the order again.
    if (type && *type == -1 && data.is_boolean() && data.get<bool>())
        return XBoardPayment{-1, std::nullopt};
    if (!type || (*type != 0 && *type != 1) || !data.is_string() || data.get<std::string>().empty())
        responseFailure();
    const QString text = QString::fromStdString(data.get<std::string>());
    if (*type == 1) {
        const QUrl url(text, QUrl::StrictMode);
        // The address is going to be opened outside the application, so it must parse strictly,
        // use https, name a host and carry no user part. A failure here surfaces as an error of
        // the checkout, before any button for the address is drawn.
        if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty())
            responseFailure();
    }
    return XBoardPayment{*type, text};
}

// Reads the plan's content as either a list of features or free text. The result has features, or
// a text, or neither when there is nothing to show. An object with a features array is treated
// like the bare array.
XBoardPlanDescription xboardPlanDescription(const Json& content)
{
    Json value = content;
    if (content.is_string()) {
        const QString raw = QString::fromStdString(content.get<std::string>());
        bool decoded = false;
        // A text is tried as JSON twice, first as it came and then with markup and entities
        // removed, since the list may arrive wrapped in tags or with escaped quotes. If both
        // attempts fail, the content is kept as plain text.
        for (const QString& candidate : {raw, xboardText(content)}) {
            try {
                value = Json::parse(candidate.toStdString());
                decoded = true;
                break;
            } catch (const std::exception&) {
            }
        }
        if (!decoded)
            value = content;
    }
    // The explicit copy is made before value is overwritten, because the list lives inside value
    // itself.
    if (value.is_object() && value.contains("features") && value["features"].is_array())
        value = Json(value["features"]);
    XBoardPlanDescription out;
    // Text that happens to be valid JSON but is no list, such as a bare 100, ends up here and is
    // shown as it was written.
    if (!value.is_array()) {
        out.text = xboardText(content);
        return out;
    }
    // An empty list gives neither text nor features, which leads the shop to show the plan's
    // traffic allowance in their place.
    if (value.empty())
        return out;
    for (const auto& element : value) {
        XBoardPlanFeature feature;
        if (element.is_object()) {
            feature.text = xboardText(element.contains("feature") ? element["feature"] : Json());
            // The outcome has three states: included, excluded, or unset when the key is missing
            // or holds something unknown, in which case no mark is drawn. The type is tested
            // before each value is fetched, because fetching it as the wrong type would throw.
            if (element.contains("support")) {
                const Json& s = element["support"];
                if ((s.is_boolean() && s.get<bool>()) || (s.is_number_integer() && s.get<long long>() == 1)
                    || (s.is_string() && (s == "1" || s == "true")))
                    feature.supported = true;
                else if ((s.is_boolean() && !s.get<bool>()) || (s.is_number_integer() && s.get<long long>() == 0)
                         || (s.is_string() && (s == "0" || s == "false")))
                    feature.supported = false;
            }
        } else if (element.is_string()) {
            feature.text = xboardText(element);
        } else {
            // An entry that is neither an object nor a string is skipped; it does not spoil the
            // rest of the list.
            continue;
        }
        if (!feature.text.isEmpty())
            out.features.push_back(std::move(feature));
    }
    // With no usable entry in the list, the content is shown as text, so the information is not
    // lost without a trace.
    if (out.features.empty())
        out.text = xboardText(content);
    return out;
}

bool openXBoardPaymentPage(const QString& address)
{
    // Makes the same tests as XBoardPayment::fromJson(), so the function can be called with any
    // string. False covers a refused address as well as a launch that did not work, and both
    // callers turn it into a visible error.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    return ui::Dialogs::launchExternal(url);
}

// ---- the data page -------------------------------------------------------------------------

XBoardDataPage::XBoardDataPage(reactive::ProviderContainer& container, Args args, QWidget* parent)
    : KitWidget(parent), m_container(container), m_args(std::move(args))
{
    setObjectName(QStringLiteral("xboard-data-page"));
    auto* body = clearWidget();
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    QVBoxLayout* column = nullptr;
    // The column takes all the stretch, so the footer holder below it keeps to the bottom and uses
    // no more than the height of its content.
    stack->addWidget(centredColumn(column), 1);
    m_column = column;
    m_footerHolder = new QVBoxLayout;
    m_footerHolder->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(m_footerHolder);
    m_scaffold = new ui::Scaffold(ui::Scaffold::Args{.title = m_args.title, .body = body, .isLoading = true});
    addToPage(this, m_scaffold);
    // The page that owns this one has not stored its pointer yet, as this constructor is still
    // running. The body and footer callbacks are not reached because there is no data, but the
    // actions callback does run here, so it must work from the page it is given and not from the
    // owner's m_page.
    rebuild();
    // After the screen around it has finished putting itself together.
    QMetaObject::invokeMethod(this, [this] { (void)reload(1); }, Qt::QueuedConnection);
}

XBoardDataPage::~XBoardDataPage() = default;

const std::shared_ptr<XBoardController>& XBoardDataPage::controller() const
{
    // Valid once reload() has stored a controller. Body and footer callbacks may rely on it,
    // because m_data is set after m_controller; code that can run earlier has to allow for null.
    KOLVEN_ASSERT(m_controller, return noController());
    return m_controller;
}

// Every reload passes its controller through here, and it is often the one already in use. The
// early return then prevents a second connection, which would deliver each change twice; for a
// different controller the old connections are cut first.
void XBoardDataPage::listenTo(const Controller& controller)
{
    if (controller == m_listened)
        return;
    if (m_listened)
        m_listened->disconnect(this);
    m_listened = controller;
    if (m_listened) {
        connect(m_listened.get(), &XBoardController::changed, this, [this] {
            // Coalesced: a burst of notifications redraws once.
            if (m_rebuildQueued)
                return;
            m_rebuildQueued = true;
            // Posted to the event loop, so the redraw runs after the code that raised the signal
            // has finished and covers further changes made in between.
            QMetaObject::invokeMethod(this, [this] {
                // Cleared before the redraw and not after it, so that a change raised during
                // rebuild() can queue another one.
                m_rebuildQueued = false;
                rebuild();
            }, Qt::QueuedConnection);
        });
    }
}

// Loads a page of data, or the current page again when no number is given. Old data stays in place
// during the load and after a failure. Failures are caught here and kept in m_error, so a caller
// that awaits this has to look at error() to learn how it went.
QCoro::Task<void> XBoardDataPage::reload(std::optional<int> targetPage)
{
    const int target = targetPage.value_or(m_page);
    m_loading = true;
    m_error.reset();
    rebuild();
    try {
        Controller controller = co_await m_scope.guard(m_container.read(kolven::xboard::xboardControllerProvider.future()));
        if (!controller)
            throw XBoardException(XBoardFailure::unauthorized);
        m_controller = controller;
        listenTo(controller);
        Json data = co_await m_scope.guard(m_args.load(controller, target));
        m_data = std::move(data);
        // Advanced only after the load has succeeded: if going from page 2 to page 3 fails, page 2
        // stays on show and Retry asks for page 2 again.
        m_page = target;
    } catch (...) {
        m_error = xboardError(textsOf(this), std::current_exception());
        m_showRetry = true;
    }
    // When reload() is called from inside run(), m_running is still set and the page stays locked
    // until the surrounding action has ended. Called on its own, this ends the loading state.
    m_loading = m_running;
    rebuild();
}

// Runs one action at a time. A call while something is loading is dropped and not queued, so a
// double press cannot send a request twice. An exception from the action becomes the banner's
// text.
QCoro::Task<void> XBoardDataPage::run(std::function<QCoro::Task<void>()> action, bool showRetryOnError)
{
    if (m_loading)
        co_return;
    m_running = true;
    m_loading = true;
    m_error.reset();
    rebuild();
    try {
        // The action's coroutine may use variables captured by the function object, so that object
        // must live until the wait is over. It does, because action is taken by value and
        // therefore kept in this coroutine's frame.
        co_await m_scope.guard(action());
    } catch (...) {
        m_error = xboardError(textsOf(this), std::current_exception());
        // The Retry button calls reload() and does not repeat the action, so callers pass false
        // where loading the page again would not help, such as copying a text.
        m_showRetry = showRetryOnError;
    }
    m_running = false;
    m_loading = false;
    rebuild();
}

// Draws the column, the footer and the bar's actions from the current error, data, page number and
// loading state. The old widgets are discarded, so no pointer to a widget made by a callback may
// be kept past the next call.
void XBoardDataPage::rebuild()
{
    const auto t = textsOf(this);
    QWidget* content = m_column->parentWidget();
    clearLayout(m_column);
    clearLayout(m_footerHolder);
    m_scaffold->setLoading(m_loading);
    if (m_args.actions)
        m_scaffold->setActions(m_args.actions(*this));

    if (m_error) {
        auto banner = makeErrorBanner(content);
        banner.label->setText(*m_error);
        banner.box->setAccessibleName(*m_error);
        banner.box->show();
        if (m_showRetry) {
            // During a load the button stays in its place but gets no handler, so a second reload
            // cannot be started from it.
            auto* retry = new vantor_ui::TextButton(
                {.label = t.retry(), .onPressed = m_loading ? std::function<void()>() : [this] { (void)reload(); }},
                banner.actions);
            retry->setObjectName(QStringLiteral("xboard-retry"));
            banner.actions->layout()->addWidget(retry);
            banner.actions->show();
        }
        m_column->addWidget(banner.box);
    }

    bool hasNext = false;
    if (m_data) {
        // The callbacks fill this separate widget, which joins the column after they have
        // succeeded. A body that throws halfway therefore leaves nothing half drawn.
        auto* rows = clearWidget(content);
        auto* rowColumn = new QVBoxLayout(rows);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(12);
        QWidget* footer = nullptr;
        try {
            m_args.body(*this, *m_data, rowColumn, rows);
            if (m_args.footer)
                footer = m_args.footer(*this, *m_data);
            m_column->addWidget(rows);
            if (footer)
                m_footerHolder->addWidget(footer);
        } catch (...) {
            // Neither widget has been placed in a layout when a callback throws, so both are
            // deleted by hand; deleting a null footer does nothing. One banner for a malformed
            // response takes the place of the whole content.
            delete rows;
            delete footer;
            auto banner = makeErrorBanner(content);
            banner.label->setText(t.xboardResponseError());
            banner.box->setAccessibleName(t.xboardResponseError());
            banner.box->show();
            m_column->addWidget(banner.box);
        }
        // Without a callback, or when the callback has no answer, a further page is assumed to
        // exist. This has an effect only on pages marked as paged.
        hasNext = !m_args.hasNextPage || m_args.hasNextPage(*m_data).value_or(true);
    } else if (m_loading) {
        auto* wait = textLine(content, vantor_ui::AppTextStyle::body, false, 1, true);
        wait->setObjectName(QStringLiteral("xboard-loading"));
        wait->setText(QStringLiteral("…"));
        m_column->addWidget(wait, 0, Qt::AlignHCenter);
    }

    // A list that fits on its first page gets no paging row at all.
    if (m_args.paged && m_data && (m_page > 1 || hasNext)) {
        auto* paging = clearWidget(content);
        auto* row = new QHBoxLayout(paging);
        row->setContentsMargins(0, 0, 0, 0);
        if (m_page > 1) {
            auto* previous = new vantor_ui::OutlinedButton(
                {.label = t.xboardPreviousPage(),
                 .onPressed = m_loading ? std::function<void()>() : [this] { (void)reload(m_page - 1); }},
                paging);
            previous->setObjectName(QStringLiteral("xboard-previous-page"));
            row->addWidget(previous);
        }
        // Added even when there is no Previous button, so Next keeps its place at the trailing
        // edge.
        row->addStretch(1);
        if (hasNext) {
            auto* next = new vantor_ui::OutlinedButton(
                {.label = t.xboardNextPage(),
                 .onPressed = m_loading ? std::function<void()>() : [this] { (void)reload(m_page + 1); }},
                paging);
            next->setObjectName(QStringLiteral("xboard-next-page"));
            row->addWidget(next);
        }
        m_column->addWidget(paging);
    }
    m_column->addStretch(1);
}

// ---- the purchase form ---------------------------------------------------------------------

QCoro::Task<void> showXBoardPurchaseForm(QWidget* context, std::function<QWidget*()> builder)
{
    // The form helper passes a widget to its builder, which the builders used here do not need;
    // the lambda drops it and owns a copy of the caller's builder.
    co_await ui::showXBoardForm(context, [builder](QWidget*) { return builder(); });
}

// ---- shop ----------------------------------------------------------------------------------

namespace {

// Adds nothing to the layout when the description is empty. The shop relies on this: it compares
// the layout's item count before and after the call to find out whether a replacement is needed.
void addPlanDescription(QWidget* parent, QVBoxLayout* into, const l10n::AppLocalizations& t, const Json& content)
{
    const XBoardPlanDescription description = xboardPlanDescription(content);
    if (!description.text.isEmpty()) {
        auto* text = textLine(parent, vantor_ui::AppTextStyle::footnote, false, 12, true);
        text->setText(description.text);
        into->addWidget(text);
    }
    for (const auto& feature : description.features) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        if (feature.supported) {
            auto* mark = textLine(parent, vantor_ui::AppTextStyle::footnote, true, 1, !*feature.supported);
            mark->setText(*feature.supported ? QStringLiteral("✓") : QStringLiteral("✕"));
            // A tick or a cross alone says little, so its meaning is given both as a tooltip and
            // as the accessible name.
            const QString meaning = *feature.supported ? t.xboardFeatureIncluded() : t.xboardFeatureExcluded();
            vantor_ui::Tooltip::set(mark, meaning);
            mark->setAccessibleName(meaning);
            row->addWidget(mark, 0, Qt::AlignTop);
        }
        auto* text = textLine(parent, vantor_ui::AppTextStyle::footnote, false, 3);
        text->setText(feature.text);
        row->addWidget(text, 1);
        into->addLayout(row);
    }
}

// Asks the panel for its currency; the result is empty if the panel names none. A failed request
// is passed on, and the callers differ in what they do: the shop and the order list fail their
// load, while the invitation page mostly carries on without a currency.
QCoro::Task<QString> panelCurrency(std::shared_ptr<XBoardController> controller)
{
    const Json answer = co_await controller->request(QStringLiteral("user/comm/config"), std::nullopt, std::nullopt, true);
    const Json config = kolven::xboard::xboardMap(answer.contains("data") ? answer["data"] : Json());
    co_return textOf(config, "currency");
}

} // namespace

XBoardShopPage::XBoardShopPage(reactive::ProviderContainer& container, QWidget* parent) : KitWidget(parent)
{
    setObjectName(QStringLiteral("xboard-shop"));
    XBoardDataPage::Args args;
    args.title = textsOf(parent).xboardShop();
    // Captures nothing and takes the controller by value, so the coroutine keeps it alive across
    // its waits and depends on no state of the shop. Plans and currency are returned as one value,
    // so a redraw finds both or neither. The page number is ignored because the shop is not paged.
    args.load = [](std::shared_ptr<XBoardController> controller, int) -> QCoro::Task<Json> {
        const Json answer = co_await controller->request(QStringLiteral("user/plan/fetch"), std::nullopt, std::nullopt, true);
        Json plans = Json::array();
        for (auto& plan : xboardList(answer.contains("data") ? answer["data"] : Json()))
            plans.push_back(std::move(plan));
        const QString currency = co_await panelCurrency(controller);
        co_return Json{{"currency", currency.toStdString()}, {"plans", plans}};
    };
    args.body = [this](XBoardDataPage& page, const Json& data, QVBoxLayout* column, QWidget* content) {
        const auto t = textsOf(this);
        const QString currency = textOf(data, "currency");
        const Json& plans = data["plans"];
        if (plans.empty()) {
            auto* none = textLine(content, vantor_ui::AppTextStyle::body, false, 1, true);
            none->setText(t.noData());
            column->addWidget(none, 0, Qt::AlignHCenter);
            return;
        }
        const auto chosen = selected(data);
        const auto subscription = page.controller()->subscription();
        for (std::size_t i = 0; i < plans.size(); ++i) {
            const Json& plan = plans[i];
            const XBoardPriceTable prices = xboardPurchasePrices(plan, subscription, nowMs());
            const bool available = !prices.empty();
            // Compared by content, because selected() returns a copy of the plan and not a
            // reference into the list.
            const bool isSelected = chosen && *chosen == plan;
            const std::int64_t id = intOf(plan, "id");
            std::function<void()> onTap;
            // A plan without a price, or any plan during a load, gets no handler and so cannot
            // become the choice by a tap.
            if (available && !page.loading())
                onTap = [this, id] { selectPlan(id); };
            const QString key = QStringLiteral("xboard-shop-plan-")
                                + (plan.contains("id") ? xboardTextForm(plan["id"]) : QString::number(i));
            QVBoxLayout* outer = cardColumn(content, column, key, isSelected, std::move(onTap));
            // The chosen option carries the accent along its leading edge and the filled dot.
            auto* sides = new QHBoxLayout;
            sides->setContentsMargins(0, 0, 0, 0);
            sides->setSpacing(12);
            // The others keep its room, so the plans' names stay in one line down the page: a
            // spacer gets no layout spacing beside it, so it stands for the bar and the gap both.
            if (isSelected)
                sides->addWidget(new vantor_ui::AccentBar(content));
            else
                sides->addSpacing(vantor_ui::AccentBar::kWidth + sides->spacing());
            auto* card = new QVBoxLayout;
            card->setContentsMargins(0, 0, 0, 0);
            card->setSpacing(8);
            sides->addLayout(card, 1);
            outer->addLayout(sides);
            auto* head = new QHBoxLayout;
            head->setSpacing(10);
            auto* mark = new vantor_ui::RadioMark(isSelected, content);
            mark->setObjectName(QStringLiteral("xboard-shop-plan-mark"));
            head->addWidget(mark, 0, Qt::AlignVCenter);
            auto* name = textLine(content, vantor_ui::AppTextStyle::headline, true, 2, !available);
            name->setText(textOf(plan, "name"));
            head->addWidget(name, 1);
            auto* price = textLine(content, vantor_ui::AppTextStyle::headline, true, 1, !available);
            price->setAlignment(Qt::AlignRight);
            // The first price in table order stands for the plan. The footer shows the same entry
            // and buy() passes its period on, so the three must keep choosing it in the same way.
            price->setText(available ? xboardPlanMoney(t, prices.front().second, currency, true) + u' '
                                           + xboardShopPeriod(t, prices.front().first)
                                     : t.xboardUnavailable());
            if (available && isSelected)
                price->setColorRole([](const vantor_ui::ColorScheme& s) { return s.primary; });
            head->addWidget(price);
            card->addLayout(head);
            const int before = card->count();
            addPlanDescription(content, card, t, plan.contains("content") ? plan["content"] : Json());
            // An unchanged count means that the description added nothing, and the plan's traffic
            // allowance is shown so that the card says more than a name and a price.
            if (card->count() == before) {
                auto* allowance = textLine(content, vantor_ui::AppTextStyle::footnote, false, 1, true);
                allowance->setText(QString::number(intOf(plan, "transfer_enable")) + QStringLiteral(" GB"));
                card->addWidget(allowance);
            }
            // The card that cardColumn() created is still the last item of the column, since
            // everything after it went into the card. It is named after the plan for screen
            // readers.
            column->itemAt(column->count() - 1)->widget()->setAccessibleName(name->text());
        }
    };
    args.footer = [this](XBoardDataPage& page, const Json& data) -> QWidget* {
        const auto chosen = selected(data);
        if (!chosen)
            return nullptr;
        const auto t = textsOf(this);
        const XBoardPriceTable prices = xboardPurchasePrices(*chosen, page.controller()->subscription(), nowMs());
        // Made without a parent: rebuild() either places it in the footer holder or deletes it if
        // drawing fails.
        auto* bar = clearWidget();
        bar->setObjectName(QStringLiteral("xboard-shop-footer"));
        auto* outer = new QHBoxLayout(bar);
        outer->setContentsMargins(16, 8, 16, 16);
        auto* inner = clearWidget(bar);
        inner->setMaximumWidth(kXBoardColumnWidth);
        auto* column = new QVBoxLayout(inner);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto* line = new QHBoxLayout;
        auto* name = textLine(inner, vantor_ui::AppTextStyle::subheadline, false, 2, true);
        name->setText(t.xboardSelectedPlan(textOf(*chosen, "name")));
        line->addWidget(name, 1);
        if (!prices.empty()) {
            auto* price = textLine(inner, vantor_ui::AppTextStyle::headline, true, 1);
            price->setText(xboardPlanMoney(t, prices.front().second, textOf(data, "currency"), true) + u' '
                           + xboardShopPeriod(t, prices.front().first));
            line->addWidget(price);
        }
        column->addLayout(line);
        // An error on the page also blocks buying, as the plans on show may then be out of date.
        // buy() makes the same tests again before it opens the form.
        const bool enabled = !prices.empty() && !page.loading() && !page.error();
        column->addWidget(xboardMainButton(prices.empty() ? t.xboardUnavailable() : t.xboardBuyNow(),
                                           enabled ? std::function<void()>([this] { buy(); }) : std::function<void()>(),
                                           "xboard-shop-buy", inner));
        outer->addStretch(1);
        // The weights 1, 100 and 1 give the inner part nearly the whole width until its maximum is
        // reached; beyond that the two outer stretches share the rest and keep it centred.
        outer->addWidget(inner, 100);
        outer->addStretch(1);
        return bar;
    };
    m_page = new XBoardDataPage(container, std::move(args));
    addToPage(this, m_page);
}

// Picks the plan the user tapped if it is still listed, otherwise the first plan that can be
// bought, otherwise the first plan. None is returned only for an empty list. Because the id is
// looked up again each time, a chosen plan that disappears in a reload leads to the next rule and
// not to an error.
std::optional<Json> XBoardShopPage::selected(const Json& data) const
{
    const Json& plans = data["plans"];
    if (plans.empty())
        return std::nullopt;
    if (m_selectedPlanId)
        for (const auto& plan : plans)
            if (intOf(plan, "id") == *m_selectedPlanId)
                return plan;
    const auto subscription = m_page->controller() ? m_page->controller()->subscription() : std::nullopt;
    for (const auto& plan : plans)
        if (!xboardPurchasePrices(plan, subscription, nowMs()).empty())
            return plan;
    return plans.front();
}

void XBoardShopPage::selectPlan(std::int64_t id)
{
    if (m_page->loading())
        return;
    // The id is remembered and not the plan, so the choice survives a reload that brings new plan
    // data.
    m_selectedPlanId = id;
    m_page->rebuild();
}

void XBoardShopPage::buy()
{
    if (!m_page->data() || m_page->loading() || m_page->error())
        return;
    const auto chosen = selected(*m_page->data());
    if (!chosen)
        return;
    // Worked out again at the moment of the press, because the subscription may have changed or
    // expired since the button was drawn.
    const XBoardPriceTable prices = xboardPurchasePrices(*chosen, m_page->controller()->subscription(), nowMs());
    if (prices.empty())
        return;
    // The builder receives copies of the plan, period and currency, so a later redraw or reload of
    // the shop does not change what the open form sells.
    reactive::ProviderContainer* container = &m_page->container();
    const Json plan = *chosen;
    const QString period = prices.front().first;
    const QString currency = textOf(*m_page->data(), "currency");
    const auto controller = m_page->controller();
    (void)showXBoardPurchaseForm(this, [container, plan, period, currency, controller]() -> QWidget* {
        return new XBoardPurchasePage(*container, plan, period, currency, controller);
    });
}

// ---- purchase ------------------------------------------------------------------------------

XBoardPurchasePage::XBoardPurchasePage(reactive::ProviderContainer& container, Json plan, QString period,
                                       QString currency, std::shared_ptr<XBoardController> controller, QWidget* parent)
    : KitWidget(parent)
    , m_container(container)
    , m_plan(std::move(plan))
    , m_currency(std::move(currency))
    , m_controller(std::move(controller))
    , m_coupon(new vantor_ui::TextEditingController(this))
{
    setObjectName(QStringLiteral("xboard-purchase"));
    // The starting period is looked up among all of the plan's prices, not just those on offer
    // now. A traffic reset that is not possible at present therefore stays selected, and sync()
    // can show the notice that explains it.
    const XBoardPriceTable all = xboardPrices(m_plan);
    if (xboardPriceOf(all, period))
        m_period = period;
    else if (!all.empty())
        m_period = all.front().first;

    const auto t = textsOf(parent);
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    m_form = clearWidget();
    auto* stack = new QVBoxLayout(m_form);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    QVBoxLayout* column = nullptr;
    stack->addWidget(centredColumn(column), 1);
    QWidget* content = column->parentWidget();

    // Unlike the data page, this form builds its widgets once and lets sync() show, hide and fill
    // them. The button of this banner has no handler yet; sync() assigns one that suits the orders
    // found.
    auto block = makeErrorBanner(content);
    m_blockBox = block.box;
    m_blockBox->setObjectName(QStringLiteral("xboard-blocking-orders"));
    m_blockLabel = block.label;
    m_blockAction = new vantor_ui::TextButton({.label = t.xboardOrders()}, block.actions);
    m_blockAction->setObjectName(QStringLiteral("xboard-resolve-order"));
    block.actions->layout()->addWidget(m_blockAction);
    block.actions->show();
    column->addWidget(m_blockBox);
    auto banner = makeErrorBanner(content);
    m_errorBox = banner.box;
    m_errorLabel = banner.label;
    column->addWidget(m_errorBox);

    auto* heading = textLine(content, vantor_ui::AppTextStyle::headline, true, 1);
    heading->setText(t.xboardBillingPeriod());
    column->addWidget(heading);
    // Holder for the period cards, the one part of the form that sync() rebuilds each time.
    m_periods = clearWidget(content);
    auto* grid = new QVBoxLayout(m_periods);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    column->addWidget(m_periods);
    m_resetUnavailable = textLine(content, vantor_ui::AppTextStyle::subheadline, false, 3, true);
    m_resetUnavailable->setText(t.xboardResetUnavailable());
    column->addWidget(m_resetUnavailable);

    auto* couponRow = new QHBoxLayout;
    couponRow->setSpacing(8);
    vantor_ui::TextField::Options field;
    field.controller = m_coupon;
    vantor_ui::InputDecoration decoration;
    decoration.hintText = t.xboardCouponHint();
    field.decoration = decoration;
    field.textInputAction = vantor_ui::TextInputAction::done;
    // Enter in the field does the same as the Verify button. verifyCoupon() makes its own tests,
    // so nothing has to be checked here.
    field.onSubmitted = [this](const QString&) { verifyCoupon(); };
    m_couponInput = new vantor_ui::TextField(std::move(field), content);
    // Every edit of the text, typed or set, drops the verdict on the old one.
    connect(m_coupon, &vantor_ui::TextEditingController::changed, this, [this] {
        // A notification that leaves the text as it was is ignored, so it does not throw away a
        // valid verdict.
        if (m_coupon->text() == m_couponText)
            return;
        m_couponText = m_coupon->text();
        clearCoupon();
        sync();
    });
    m_couponInput->setObjectName(QStringLiteral("xboard-coupon"));
    m_couponInput->setAccessibleName(t.xboardCouponHint());
    couponRow->addWidget(m_couponInput, 1);
    m_verify = new vantor_ui::TextButton({.label = t.xboardVerify()}, content);
    m_verify->setObjectName(QStringLiteral("xboard-verify-coupon"));
    couponRow->addWidget(m_verify, 0, Qt::AlignTop);
    column->addLayout(couponRow);
    m_couponState = textLine(content, vantor_ui::AppTextStyle::footnote, false, 2);
    column->addWidget(m_couponState);

    auto* amountsInner = clearWidget();
    auto* amounts = new QVBoxLayout(amountsInner);
    amounts->setContentsMargins(0, 0, 0, 0);
    amounts->setSpacing(8);
    m_price = detailRow(amountsInner, amounts, t.xboardOriginalPrice(), QString());
    m_discountText = detailRow(amountsInner, amounts, t.xboardDiscount(), QString());
    amounts->addWidget(amountsDivider(amountsInner));
    m_total = detailRow(amountsInner, amounts, t.xboardTotal(), QString(), true);
    m_amounts = new vantor_ui::Card({.inert = true, .padding = QMarginsF(20, 14, 20, 14)}, amountsInner, content);
    m_amounts->setObjectName(QStringLiteral("xboard-purchase-amounts"));
    column->addWidget(m_amounts);
    m_orders = new vantor_ui::TextButton(
        {.label = t.xboardOrders(),
         .onPressed = [this] {
             (void)vantor_ui::showExtendRoute(this, [container = &m_container](QWidget*) -> QWidget* {
                 return new XBoardOrdersPage(*container);
             });
         }},
        content);
    m_orders->setObjectName(QStringLiteral("xboard-purchase-orders"));
    column->addWidget(m_orders, 0, Qt::AlignLeft);
    column->addStretch(1);

    auto* pinned = clearWidget(m_form);
    auto* pinnedRow = new QHBoxLayout(pinned);
    pinnedRow->setContentsMargins(16, 8, 16, 16);
    m_confirm = xboardMainButton(t.xboardConfirmOrder(), {}, "xboard-confirm-order", pinned);
    m_confirm->setMaximumWidth(kXBoardColumnWidth);
    pinnedRow->addStretch(1);
    pinnedRow->addWidget(m_confirm, 100);
    pinnedRow->addStretch(1);
    stack->addWidget(pinned);

    m_scaffold = new ui::Scaffold(t.xboardBuy() + QStringLiteral(" · ") + textOf(m_plan, "name"), m_form);
    m_root->addWidget(m_scaffold);
    // A change in the controller can alter the subscription and with it the prices on offer, so
    // the whole form is brought up to date.
    if (m_controller)
        connect(m_controller.get(), &XBoardController::changed, this, [this] { sync(); });
    sync();
}

XBoardPurchasePage::~XBoardPurchasePage() = default;

XBoardPriceTable XBoardPurchasePage::availablePrices() const
{
    // Computed on each call and not stored, because the result depends on the controller's
    // subscription and on the current time.
    return xboardPurchasePrices(m_plan, m_controller ? m_controller->subscription() : std::nullopt, nowMs());
}

bool XBoardPurchasePage::couponReady() const
{
    // The form is ready without any code, or with a code equal to the verified one. Both are
    // trimmed, so blanks around the code do not count. A code that was typed but not verified
    // blocks the order, so the user is not charged a price other than the one expected.
    const QString code = m_coupon->text().trimmed();
    return code.isEmpty() || (m_verifiedCoupon && *m_verifiedCoupon == code);
}

void XBoardPurchasePage::clearCoupon()
{
    // Raising the number makes a check that is still on its way stale: its coroutine compares
    // numbers when the answer arrives and leaves the form alone. That is what allows m_verifying
    // to be reset here while a request is still out.
    ++m_couponRequest;
    m_verifiedCoupon.reset();
    m_couponError.reset();
    m_discount = 0;
    m_verifying = false;
}

void XBoardPurchasePage::selectPeriod(const QString& key)
{
    if (m_busy || m_uncertain || m_period == key || !xboardPriceOf(availablePrices(), key))
        return;
    m_period = key;
    m_error.reset();
    // The discount was worked out for the old period's price, so the verdict goes with it. The
    // typed code stays in the field and has to be verified again.
    clearCoupon();
    sync();
}

// Brings every widget in line with the members; it has to be called after each change to them.
// Because it replaces the period cards, no card pointer may be kept between calls.
void XBoardPurchasePage::sync()
{
    // Once an order exists or the form has been replaced, the widgets below may be gone. The
    // controller's signal can still arrive then, so this test must stay first.
    if (m_tradeNo || !m_form)
        return;
    const auto t = textsOf(this);
    const XBoardPriceTable prices = availablePrices();
    // None when the selected period cannot be bought now. The coupon field, the amounts and the
    // confirm button are then hidden, and the notice about the reset may appear.
    const std::optional<std::int64_t> price = m_period ? xboardPriceOf(prices, *m_period) : std::nullopt;
    // The discount was limited to the price when the coupon was verified and is reset when the
    // period changes, so the total does not fall below 0.
    const std::optional<std::int64_t> total = price ? std::optional(*price - m_discount) : std::nullopt;
    const bool locked = m_busy || m_uncertain;
    // While a question is open to the user nothing is in progress, so no loading sign is shown,
    // although m_busy still keeps the form locked.
    m_scaffold->setLoading(m_busy && !m_confirming);

    // Blocking orders.
    m_blockBox->setVisible(!m_blockingOrders.empty());
    if (!m_blockingOrders.empty()) {
        // A single pending order can be cancelled from here, while anything else leads to the
        // orders. resolveBlockingOrder() branches on the same condition, so label and effect have
        // to be changed together.
        const bool onePending = m_blockingOrders.size() == 1 && intOf(m_blockingOrders.front(), "status") == 0;
        const bool allProcessing = std::all_of(m_blockingOrders.begin(), m_blockingOrders.end(),
                                               [](const Json& o) { return intOf(o, "status") == 1; });
        const QString text = onePending      ? t.xboardUnpaidOrderExists()
                             : allProcessing ? t.xboardProcessingOrderExists()
                                             : t.xboardOpenOrdersExist();
        m_blockLabel->setText(text);
        m_blockBox->setAccessibleName(text);
        m_blockAction->setLabel(onePending ? t.xboardCancelThisOrder() : t.xboardOrders());
        m_blockAction->setOnPressed(m_busy ? std::function<void()>() : [this] { resolveBlockingOrder(); });
    }
    m_errorBox->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorBox->setAccessibleName(m_error.value_or(QString()));

    // Period cards, two to a row where there is room.
    QVBoxLayout* grid = static_cast<QVBoxLayout*>(m_periods->layout());
    // selectPeriod() gets here from the press handler of one of these cards. That works because
    // clearLayout() postpones the deletion until the handler has returned.
    clearLayout(grid);
    const int columns = width() >= 300 + 32 ? 2 : 1;
    QHBoxLayout* row = nullptr;
    int placed = 0;
    for (const auto& [key, amount] : prices) {
        if (placed % columns == 0) {
            row = new QHBoxLayout;
            row->setSpacing(12);
            grid->addLayout(row);
        }
        ++placed;
        const bool chosen = m_period == key;
        auto* inner = clearWidget();
        auto* texts = new QVBoxLayout(inner);
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(2);
        auto* label = textLine(inner, vantor_ui::AppTextStyle::subheadline, false, 1, !chosen);
        label->setText(xboardPeriod(t, key));
        texts->addWidget(label);
        auto* money = textLine(inner, vantor_ui::AppTextStyle::headline, true, 1);
        money->setText(xboardPlanMoney(t, amount, m_currency));
        if (chosen)
            money->setColorRole([](const vantor_ui::ColorScheme& s) { return s.primary; });
        texts->addWidget(money);
        const QString k = key;
        auto* card = new vantor_ui::Card({.inert = locked, .selected = chosen,
                                          .onPressed = locked ? std::function<void()>() : [this, k] { selectPeriod(k); },
                                          .padding = QMarginsF(16, 12, 16, 12)},
                                         inner, m_periods);
        card->setObjectName(QStringLiteral("xboard-period-") + key);
        card->setAccessibleName(label->text() + QStringLiteral(", ") + money->text());
        row->addWidget(card, 1);
    }
    // An odd last card gets an empty neighbour of equal stretch, so it keeps half the width: with
    // three prices in two columns the rows hold two cards, then one card and the filler.
    if (row && columns == 2 && placed % 2 == 1)
        row->addWidget(clearWidget(m_periods), 1);

    // Left out when an error is already on show, so that the form does not give two explanations
    // at once.
    m_resetUnavailable->setVisible(!price && !m_error);
    m_couponInput->setVisible(price.has_value());
    m_verify->setVisible(price.has_value());
    m_amounts->setVisible(price.has_value());
    m_couponInput->setEnabledOption(!locked);
    m_verify->setLabel(m_verifying ? t.xboardVerifying() : t.xboardVerify());
    const bool canVerify = !locked && !m_verifying && !m_coupon->text().trimmed().isEmpty();
    m_verify->setOnPressed(canVerify ? std::function<void()>([this] { verifyCoupon(); }) : std::function<void()>());
    vantor_ui::InputDecoration decoration;
    decoration.hintText = t.xboardCouponHint();
    decoration.errorText = m_couponError;
    m_couponInput->setDecoration(decoration);
    const bool ready = couponReady();
    // The line appears for a verified code or for one that still needs verifying. With an empty
    // field neither applies and it stays hidden.
    m_couponState->setVisible(price && (m_verifiedCoupon || !ready));
    if (m_verifiedCoupon) {
        m_couponState->setText(t.xboardCouponValid());
        m_couponState->setColorRole([](const vantor_ui::ColorScheme& s) { return s.primary; });
    } else {
        m_couponState->setText(t.xboardCouponVerifyFirst());
        m_couponState->setColorRole([](const vantor_ui::ColorScheme& s) { return s.onSurfaceVariant; });
    }
    if (price) {
        m_price->setText(xboardPlanMoney(t, *price, m_currency));
        // Shown as a deduction: a discount of 250 appears as -2.50, and no discount as a plain 0.
        m_discountText->setText(xboardPlanMoney(t, -m_discount, m_currency));
        m_total->setText(xboardPlanMoney(t, *total, m_currency));
    }
    // After an uncertain answer the order may or may not exist. The user gets a way to the order
    // list to find out, while confirming again stays locked.
    m_orders->setVisible(m_uncertain);
    m_confirm->setVisible(total.has_value());
    if (total)
        m_confirm->setLabel(t.xboardConfirmOrder() + QStringLiteral("  ") + xboardPlanMoney(t, *total, m_currency));
    const bool canConfirm = !m_busy && !m_uncertain && !m_verifying && ready;
    m_confirm->setOnPressed(canConfirm ? std::function<void()>([this] { purchase(); }) : std::function<void()>());
}

void XBoardPurchasePage::checkTrafficReset(const std::optional<XBoardSubscription>& subscription) const
{
    // Applies the same rule that decides whether the reset price is on offer. purchase() calls
    // this before it asks the user and again after the answer, since the subscription can expire
    // or change while the dialog is open.
    if (!xboardPriceOf(xboardPurchasePrices(m_plan, subscription, nowMs()), QStringLiteral("reset_price")))
        throw XBoardException(XBoardFailure::response, textsOf(this).xboardResetUnavailable());
}

void XBoardPurchasePage::verifyCoupon()
{
    const QString code = m_coupon->text().trimmed();
    if (m_busy || m_uncertain || m_verifying || code.isEmpty() || !m_period
        || !xboardPriceOf(availablePrices(), *m_period))
        return;
    // The answer will be accepted only if this is still the latest number, which makes a newer
    // check or an edit of the code win over a slow older request.
    const std::int64_t request = ++m_couponRequest;
    m_verifying = true;
    m_couponError.reset();
    m_verifiedCoupon.reset();
    m_discount = 0;
    sync();
    // The lambda is a temporary that is gone after the first suspension, so captures would dangle.
    // Everything the coroutine needs is passed as a parameter instead, because parameters are
    // copied into its frame.
    [](runtime::ScopeRef scope, XBoardPurchasePage* self, std::int64_t request, QString code) -> QCoro::Task<void> {
        std::exception_ptr failure;
        std::int64_t discount = 0;
        try {
            const Json body{{"code", code.toStdString()},
                            {"plan_id", self->m_plan.contains("id") ? self->m_plan["id"] : Json()},
                            {"period", self->m_period->toStdString()}};
            const Json answer = co_await scope.guard(
                self->m_controller->request(QStringLiteral("user/coupon/check"), body, std::nullopt, true));
            const Json coupon = kolven::xboard::xboardMap(answer.contains("data") ? answer["data"] : Json());
            // The discount is worked out against the price as it stands now, after the wait. If
            // the period is no longer on offer the price counts as 0, and so does the discount.
            const auto price = xboardPriceOf(self->availablePrices(), *self->m_period);
            discount = xboardCouponDiscount(coupon, price.value_or(0));
        } catch (...) {
            failure = std::current_exception();
        }
        // Stands before any change to the form and covers failures too: the error of an outdated
        // check must not appear beside a new code. m_verifying is left alone as well, since it
        // belongs to whoever raised the number.
        if (request != self->m_couponRequest)
            co_return;
        if (failure) {
            self->m_couponError = xboardError(textsOf(self), failure);
        } else {
            self->m_verifiedCoupon = code;
            self->m_discount = discount;
        }
        self->m_verifying = false;
        self->sync();
    }(m_scope.ref(), this, request, code);
}

// Saves the order. The path is to learn the current subscription, ask for consent when traffic is
// reset or the plan changes, send the order, and then switch to the order page or show what went
// wrong. m_busy is set before the first wait, so a second press finds the form locked.
void XBoardPurchasePage::purchase()
{
    if (m_busy || m_uncertain || m_verifying || !couponReady() || !m_period)
        return;
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    m_busy = true;
    m_error.reset();
    m_blockingOrders.clear();
    sync();
    [](runtime::ScopeRef scope, XBoardPurchasePage* self) -> QCoro::Task<void> {
        const auto t = textsOf(self);
        // Tells a failure of the sent order from one that happened earlier; only the former is
        // worth a look at the open orders.
        bool submitted = false;
        // The failure is carried out of the catch block because C++ does not allow co_await inside
        // a handler, and the search for open orders has to wait for an answer.
        std::exception_ptr failure;
        try {
            std::optional<XBoardSubscription> subscription = self->m_controller->subscription();
            // Without a known subscription the panel is asked first, because the warning about a
            // change of plan depends on the plan the user holds.
            if (!subscription) {
                const Json answer = co_await scope.guard(self->m_controller->request(
                    QStringLiteral("user/getSubscribe"), std::nullopt, std::nullopt, true));
                subscription = XBoardSubscription::fromJson(kolven::xboard::xboardMap(
                    answer.contains("data") ? answer["data"] : Json()));
            }
            const bool isReset = *self->m_period == QLatin1String("reset_price");
            if (isReset)
                self->checkTrafficReset(subscription);
            const std::int64_t planId = intOf(self->m_plan, "id");
            // A warning is due only when the user already holds a different plan. An unset planId
            // or one of 0 means there is none to lose, so the first purchase goes through without
            // a question.
            const bool isChange = subscription->planId && *subscription->planId > 0 && *subscription->planId != planId;
            bool go = true;
            if (isReset || isChange) {
                self->m_confirming = true;
                self->sync();
                ui::DialogMessageOptions options;
                options.title = isReset ? t.xboardResetTraffic() : t.xboardChangePlan();
                options.cancelText = t.cancel();
                options.confirmText = t.confirm();
                const std::optional<bool> answer = co_await scope.guard(ui::Dialogs::instance().showMessage(
                    isReset ? t.xboardResetTrafficWarning() : t.xboardChangePlanConfirm(), options));
                // Closing the dialog without an answer gives no value and counts as a refusal,
                // just like Cancel.
                go = answer == true;
                // Prefers the controller's subscription, which may have been renewed while the
                // dialog was open, and falls back on the one read above.
                if (go && isReset)
                    self->checkTrafficReset(self->m_controller->subscription() ? self->m_controller->subscription()
                                                                                : subscription);
                self->m_confirming = false;
            }
            if (go) {
                submitted = true;
                Json body{{"plan_id", self->m_plan.contains("id") ? self->m_plan["id"] : Json()},
                          {"period", self->m_period->toStdString()}};
                // Only a verified code is sent. couponReady() has made sure that a typed code is
                // the verified one, so nothing the user entered is dropped silently.
                if (self->m_verifiedCoupon)
                    body["coupon_code"] = self->m_verifiedCoupon->toStdString();
                const Json answer =
                    co_await scope.guard(self->m_controller->request(QStringLiteral("user/order/save"), body));
                // The request was answered but without an order number, so the order may exist all
                // the same. It is reported as uncertain and not as failed, which locks the form
                // against sending it twice.
                if (!answer.contains("data") || !answer["data"].is_string() || answer["data"].get<std::string>().empty())
                    throw XBoardException(XBoardFailure::uncertain);
                self->m_tradeNo = QString::fromStdString(answer["data"].get<std::string>());
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            self->m_error = xboardError(t, failure);
            std::optional<XBoardFailure> kind;
            try {
                // Thrown again merely to learn its kind. Any other exception type leaves kind
                // empty, which matches neither of the comparisons below.
                std::rethrow_exception(failure);
            } catch (const XBoardException& e) {
                kind = e.failure();
            } catch (...) {
            }
            // After an uncertain result this form offers no further attempt; other failures leave
            // it open for another try.
            self->m_uncertain = kind == XBoardFailure::uncertain;
            // A refused order may be due to one that is still open. If any are found, their banner
            // with its button replaces the general error text; if none are found or the search
            // fails, the original error stays.
            if (submitted && kind == XBoardFailure::response) {
                try {
                    co_await scope.guard(self->loadBlockingOrders());
                    if (!self->m_blockingOrders.empty())
                        self->m_error.reset();
                } catch (...) {
                }
            }
        }
        self->m_busy = false;
        self->m_confirming = false;
        // A saved order ends the form for good, so sync() is not needed on that path.
        if (self->m_tradeNo)
            self->showOrder();
        else
            self->sync();
    }(m_scope.ref(), this);
}

void XBoardPurchasePage::showOrder()
{
    if (!m_form)
        return;
    // Cleared before the scaffold is discarded, so that a second call returns at once and sync()
    // stays away from the old widgets. The scaffold is deleted later because this can run on
    // behalf of a widget inside it.
    m_form = nullptr;
    m_scaffold->hide();
    m_scaffold->deleteLater();
    auto* order = new XBoardOrderPage(m_container, *m_tradeNo, m_currency, false, this);
    m_root->addWidget(order);
}

QCoro::Task<void> XBoardPurchasePage::loadBlockingOrders()
{
    // Keeps the orders that are pending (0) or processing (1). The member is replaced at the very
    // end, so a failure on the way leaves the earlier list as it was.
    const Json answer =
        co_await m_scope.guard(m_controller->request(QStringLiteral("user/order/fetch"), std::nullopt, std::nullopt, true));
    std::vector<Json> kept;
    for (auto& order : xboardList(answer.contains("data") ? answer["data"] : Json())) {
        const auto status = order.contains("status") ? kolven::xboard::xboardIntegerOf(order["status"]) : std::nullopt;
        if (!status || (*status != 0 && *status != 1))
            continue;
        // An open order is cancelled or opened by its number, so one without a number fails the
        // response and is not offered with a button that could not work.
        if (!order.contains("trade_no") || !order["trade_no"].is_string() || order["trade_no"].get<std::string>().empty())
            responseFailure();
        kept.push_back(std::move(order));
    }
    m_blockingOrders = std::move(kept);
}

void XBoardPurchasePage::resolveBlockingOrder()
{
    if (m_busy)
        return;
    if (m_blockingOrders.size() == 1 && intOf(m_blockingOrders.front(), "status") == 0)
        (void)cancelBlockingOrder();
    else
        (void)viewBlockingOrders();
}

QCoro::Task<void> XBoardPurchasePage::cancelBlockingOrder()
{
    if (m_busy || m_blockingOrders.size() != 1 || intOf(m_blockingOrders.front(), "status") != 0)
        co_return;
    // Copied before the first wait, because loadBlockingOrders() replaces the list the value comes
    // from.
    const QString tradeNo = textOf(m_blockingOrders.front(), "trade_no");
    const auto t = textsOf(this);
    m_busy = true;
    m_confirming = true;
    m_error.reset();
    sync();
    try {
        ui::DialogMessageOptions options;
        options.title = t.xboardCancelThisOrder();
        const std::optional<bool> answer = co_await m_scope.guard(
            ui::Dialogs::instance().showMessage(t.xboardCancelOrderConfirm() + u'\n' + tradeNo, options));
        if (answer == true) {
            m_confirming = false;
            // The order is read again before it is cancelled, because it may have been paid or
            // closed since the list was loaded, not least while the question was open. It is
            // cancelled only if it is still pending.
            const Json detail = co_await m_scope.guard(m_controller->request(
                QStringLiteral("user/order/detail"), std::nullopt, Json{{"trade_no", tradeNo.toStdString()}}, true));
            const Json order = kolven::xboard::xboardMap(detail.contains("data") ? detail["data"] : Json());
            // Makes sure the answer describes the order the user agreed to cancel before its
            // status is trusted for the next step.
            if (textOf(order, "trade_no") != tradeNo)
                responseFailure();
            if (intOf(order, "status") == 0) {
                const Json done = co_await m_scope.guard(m_controller->request(
                    QStringLiteral("user/order/cancel"), Json{{"trade_no", tradeNo.toStdString()}}));
                // The cancellation counts only if the panel answers with exactly true; anything
                // else is reported as a failure.
                if (!done.contains("data") || done["data"] != true)
                    responseFailure();
            }
            // Loaded again whether or not a cancellation was needed, so the banner disappears when
            // no open order remains.
            co_await loadBlockingOrders();
        }
    } catch (...) {
        m_error = xboardError(t, std::current_exception());
    }
    m_busy = false;
    m_confirming = false;
    sync();
}

QCoro::Task<void> XBoardPurchasePage::viewBlockingOrders()
{
    if (m_busy)
        co_return;
    reactive::ProviderContainer* container = &m_container;
    // A single order is opened directly, and several lead to the list. Either way the open orders
    // are read again on return, since the user may have paid or cancelled something there.
    if (m_blockingOrders.size() == 1) {
        const QString tradeNo = textOf(m_blockingOrders.front(), "trade_no");
        const QString currency = m_currency;
        (void)co_await m_scope.guard(vantor_ui::showExtend<bool>(this, [container, tradeNo, currency](QWidget*) -> QWidget* {
            return new XBoardOrderPage(*container, tradeNo, currency, true);
        }));
    } else {
        (void)co_await m_scope.guard(vantor_ui::showExtend<bool>(
            this, [container](QWidget*) -> QWidget* { return new XBoardOrdersPage(*container); }));
    }
    // The form is not locked while the other page is open, so another action may have begun in the
    // meantime. It then has the form to itself and this refresh is left out.
    if (m_busy)
        co_return;
    m_busy = true;
    m_error.reset();
    sync();
    try {
        co_await loadBlockingOrders();
    } catch (...) {
        m_error = xboardError(textsOf(this), std::current_exception());
    }
    m_busy = false;
    sync();
}

// ---- payment success -----------------------------------------------------------------------

namespace {

// The settled emblem: a halo in the primary colour holding the badge with its check mark.
class SuccessEmblem final : public vantor_ui::KitWidget {
public:
    // The fixed size leaves room around the drawing: a halo of radius 66 in a square of 160 keeps
    // 14 free on each side.
    explicit SuccessEmblem(QWidget* parent) : KitWidget(parent) { setFixedSize(160, 160); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const vantor_ui::ColorScheme s = scheme();
        vantor_ui::SmoothPainter p(this);
        p.setPen(Qt::NoPen);
        const QPointF centre(width() / 2.0, height() / 2.0);
        p.setBrush(s.primary.withAlpha(0.08).toQColor());
        p.drawEllipse(centre, 66, 66);
        p.setBrush(s.primary.toQColor());
        p.drawEllipse(centre, 48, 48);
        QPen mark(s.onPrimary.toQColor(), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(mark);
        p.setBrush(Qt::NoBrush);
        QPainterPath check;
        // The points are offsets from the centre. The farthest, at 20 and -13, lies about 24 away,
        // so the mark stays within the badge of radius 48 even with its thick round pen.
        check.moveTo(centre + QPointF(-19, 1));
        check.lineTo(centre + QPointF(-6, 14));
        check.lineTo(centre + QPointF(20, -13));
        p.drawPath(check);
    }
};

} // namespace

XBoardPaymentSuccess::XBoardPaymentSuccess(QWidget* notice, std::function<void()> onDone,
                                           std::function<void()> onOrderDetails, QWidget* parent)
    : KitWidget(parent)
{
    setObjectName(QStringLiteral("xboard-payment-success"));
    const auto t = textsOf(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 0);
    column->setSpacing(12);
    auto* emblem = new SuccessEmblem(this);
    emblem->setObjectName(QStringLiteral("xboard-success-emblem"));
    column->addWidget(emblem, 0, Qt::AlignHCenter);
    auto* title = textLine(this, vantor_ui::AppTextStyle::title2, true, 2);
    title->setAlignment(Qt::AlignHCenter);
    title->setText(t.xboardActivationSuccess());
    title->setAccessibleName(title->text());
    column->addWidget(title);
    auto* hint = textLine(this, vantor_ui::AppTextStyle::body, false, 3, true);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setText(t.xboardActivationSuccessHint());
    column->addWidget(hint);
    // The notice is optional. The caller makes it without a parent, and this view takes it over
    // and deletes it with itself.
    if (notice) {
        notice->setParent(this);
        column->addWidget(notice);
    }
    column->addWidget(xboardMainButton(t.done(), std::move(onDone), "xboard-success-done", this));
    auto* details = new vantor_ui::TextButton({.label = t.xboardOrderDetail(), .onPressed = std::move(onOrderDetails)},
                                              this);
    details->setObjectName(QStringLiteral("xboard-success-details"));
    column->addWidget(details, 0, Qt::AlignHCenter);
}

// ---- order page ----------------------------------------------------------------------------

XBoardOrderPage::XBoardOrderPage(reactive::ProviderContainer& container, QString tradeNo, QString currency,
                                 bool showDetails, QWidget* parent)
    : KitWidget(parent)
    , m_container(container)
    , m_tradeNo(std::move(tradeNo))
    , m_currency(std::move(currency))
    , m_showDetails(showDetails)
{
    setObjectName(QStringLiteral("xboard-order"));
    XBoardDataPage::Args args;
    args.title = textsOf(parent).xboardOrderDetail();
    args.load = [this](std::shared_ptr<XBoardController> controller, int) { return load(std::move(controller)); };
    args.body = [this](XBoardDataPage&, const Json& data, QVBoxLayout* column, QWidget* content) {
        body(data, column, content);
    };
    args.footer = [this](XBoardDataPage&, const Json& data) { return footer(data); };
    args.actions = [this](XBoardDataPage& page) {
        std::vector<ui::IconButtonData> out;
        // The button to check the payment exists while the order is pending or processing. It
        // depends on the last status that load() stored, so it disappears with the redraw after
        // the order is closed.
        if (m_lastStatus == 0 || m_lastStatus == 1)
            out.push_back({.glyph = &ui::resetGlyph(),
                           .onPressed = page.loading() ? std::function<void()>() : [this] { checkPayment(); },
                           .tooltip = textsOf(this).xboardCheckPayment(),
                           .isLoading = page.loading()});
        return out;
    };
    // Made before m_page, which is why poll() tests that pointer. load() starts and stops the
    // polling by status, and the extra condition ties it to the same two open states.
    m_polling = new ui::ActivePolling(
        this,
        {.interval = [] { return runtime::Millis(kPollIntervalMs); },
         .pollAtStart = true,
         .name = QStringLiteral("_OrderState"),
         .extraCondition = [this] { return m_lastStatus == 0 || m_lastStatus == 1; }},
        [this](ui::ActivePolling::IsCurrent isCurrent) { return poll(std::move(isCurrent)); });
    m_page = new XBoardDataPage(container, std::move(args));
    addToPage(this, m_page);
}

XBoardOrderPage::~XBoardOrderPage()
{
    // The callbacks of the polling hold this page, so it is ended explicitly before the members
    // they use are destroyed.
    m_polling->dispose();
}

// Fetches the order and, where needed, the payment methods, and returns both as one value. It also
// updates the page's own state: the selected method, the switch to the success view, the last
// status and the polling. These change only after all checks have passed, so a malformed answer
// leaves them as they were.
QCoro::Task<Json> XBoardOrderPage::load(std::shared_ptr<XBoardController> controller)
{
    const Json answer = co_await m_scope.guard(controller->request(
        QStringLiteral("user/order/detail"), std::nullopt, Json{{"trade_no", m_tradeNo.toStdString()}}, true));
    const Json order = kolven::xboard::xboardMap(answer.contains("data") ? answer["data"] : Json());
    const auto total = order.contains("total_amount") ? kolven::xboard::xboardIntegerOf(order["total_amount"]) : std::nullopt;
    const auto status = order.contains("status") ? kolven::xboard::xboardIntegerOf(order["status"]) : std::nullopt;
    // Total and status decide what is charged and which parts are drawn. If either is missing or
    // out of range the whole load fails, because the 0 that intOf() would give reads as a free or
    // a pending order.
    if (!total || *total < 0 || !status || *status < 0 || *status > 4)
        responseFailure();
    std::vector<Json> methods;
    // Methods are fetched only for a pending order with something to pay. A pending order with a
    // total of 0 has none, and its button activates it without one.
    if (*status == 0 && *total >= 1) {
        const Json listed = co_await m_scope.guard(controller->request(
            QStringLiteral("user/order/getPaymentMethod"), std::nullopt, std::nullopt, true));
        methods = xboardList(listed.contains("data") ? listed["data"] : Json());
    }
    Json methodList = Json::array();
    for (const auto& method : methods) {
        // Each method is checked once here, its id as well as its fee, whose value is thrown away.
        // body() and footer() can then work out fees during a redraw without meeting a malformed
        // one.
        if (!method.contains("id") || method["id"].is_null())
            responseFailure();
        (void)xboardPaymentFee(*total, method);
        methodList.push_back(method);
    }
    // The user's own choice comes first, then the method stored with the order, then the first one
    // listed. A choice that is no longer offered is replaced by the first method, or by none when
    // the list is empty.
    std::optional<QString> candidate = m_selectedMethodId;
    if (!candidate && order.contains("payment_id") && !order["payment_id"].is_null())
        candidate = xboardTextForm(order["payment_id"]);
    const bool known = candidate && std::any_of(methods.begin(), methods.end(), [&](const Json& m) {
        return xboardTextForm(m["id"]) == *candidate;
    });
    if (!known)
        candidate = methods.empty() ? std::nullopt : std::optional(xboardTextForm(methods.front()["id"]));
    m_selectedMethodId = candidate;
    // The success view belongs to a change this page has seen, from an open status to 3; an order
    // that was already complete when opened shows its details. The test needs the previous status,
    // so it has to stay before m_lastStatus is overwritten.
    if (*status == 3 && (m_lastStatus == 0 || m_lastStatus == 1) && !m_successShown) {
        m_successShown = true;
        m_showSuccess = true;
    }
    m_lastStatus = *status;
    if (*status == 0 || *status == 1)
        m_polling->startPolling();
    else
        m_polling->stopPolling();
    co_return Json{{"order", order}, {"methods", methodList}};
}

void XBoardOrderPage::body(const Json& data, QVBoxLayout* column, QWidget* content)
{
    const auto t = textsOf(this);
    const Json& order = data.at("order");
    const Json& methods = data.at("methods");
    const std::int64_t status = intOf(order, "status");
    const bool pending = status == 0;
    const std::int64_t total = intOf(order, "total_amount");
    // The success view replaces the whole order. The footer is absent as well, since the status is
    // no longer 0.
    if (m_showSuccess && status == 3) {
        auto* notice = new XBoardRefreshNotice;
        notice->update(m_page->controller());
        column->addWidget(new XBoardPaymentSuccess(notice, [this] { done(); }, [this] { showOrderDetails(); }, content));
        return;
    }
    // Points into the data passed in, which outlives this call. Further down the address itself
    // tells which card is the chosen one.
    const Json* chosen = nullptr;
    for (const auto& method : methods)
        if (m_selectedMethodId && xboardTextForm(method["id"]) == *m_selectedMethodId)
            chosen = &method;
    // While the order is pending the fee is worked out from the chosen method and changes with it.
    // Afterwards the fee recorded in the order is shown.
    const std::int64_t fee = pending ? (chosen ? xboardPaymentFee(total, *chosen) : 0) : intOf(order, "handling_amount");
    // A missing or null plan merely leaves its row empty, but any other value that is no object
    // fails the response; rebuild() then shows its banner in place of the order.
    if (order.contains("plan") && !order["plan"].is_null() && !order["plan"].is_object())
        responseFailure();

    QVBoxLayout* card = cardColumn(content, column, QStringLiteral("xboard-order-details"));
    QWidget* cardWidget = card->parentWidget();
    detailRow(cardWidget, card, t.xboardOrderNumber(), m_tradeNo)->setObjectName(QStringLiteral("xboard-order-number"));
    detailRow(cardWidget, card, t.xboardPlan(), order.contains("plan") ? textOf(order["plan"], "name") : QString());
    const QString period = textOf(order, "period");
    detailRow(cardWidget, card, t.xboardOrderPeriod(), period.isEmpty() ? QString() : xboardPeriod(t, period));
    // Left out for a pending order in the detailed view, where the payment section and its buttons
    // already make the state plain.
    if (!(pending && m_showDetails))
        detailRow(cardWidget, card, t.status(), xboardOrderStatus(t, order.contains("status") ? order["status"] : Json()))
            ->setObjectName(QStringLiteral("xboard-order-status"));
    if (m_showDetails) {
        detailRow(cardWidget, card, t.creationTime(),
                  xboardOrderTime(order.contains("created_at") ? order["created_at"] : Json()).value_or(QStringLiteral("—")));
        if (!pending) {
            // The time may be missing on an order that is no longer pending. A cancelled order (2)
            // is then marked as unpaid, and other statuses get a dash.
            const auto paid = xboardOrderTime(order.contains("paid_at") ? order["paid_at"] : Json());
            detailRow(cardWidget, card, t.xboardPaymentTime(),
                      paid ? *paid : (status == 2 ? t.xboardUnpaid() : QStringLiteral("—")));
        }
    }
    card->addWidget(amountsDivider(cardWidget));
    detailRow(cardWidget, card, t.xboardTotal(), xboardPlanMoney(t, total, m_currency), true)
        ->setObjectName(QStringLiteral("xboard-order-total"));
    detailRow(cardWidget, card, t.xboardOrderDiscount(), xboardPlanMoney(t, -intOf(order, "discount_amount"), m_currency));
    if (const std::int64_t balance = intOf(order, "balance_amount"); balance != 0)
        detailRow(cardWidget, card, t.xboardBalanceUsed(), xboardPlanMoney(t, -balance, m_currency));
    if (const std::int64_t surplus = intOf(order, "surplus_amount"); surplus != 0) {
        // Refused before the clamp below, which needs an upper bound of at least 0.
        if (surplus < 0)
            responseFailure();
        // The part of the old plan's value that counts towards this order. With a surplus of 800
        // and a surplus_credit of 300 it is 500, shown as a deduction; the clamp keeps it between
        // 0 and the surplus.
        const std::int64_t credit = std::clamp<std::int64_t>(surplus - intOf(order, "surplus_credit"), 0, surplus);
        detailRow(cardWidget, card, t.xboardPlanCredit(), xboardPlanMoney(t, -credit, m_currency));
    }
    detailRow(cardWidget, card, t.xboardHandlingFee(), xboardPlanMoney(t, fee, m_currency))
        ->setObjectName(QStringLiteral("xboard-order-fee"));

    const bool busy = m_page->loading();
    if (pending && total > 0) {
        auto* heading = textLine(content, vantor_ui::AppTextStyle::headline, true, 1);
        heading->setText(t.xboardPay());
        column->addWidget(heading);
        if (methods.empty()) {
            auto* none = textLine(content, vantor_ui::AppTextStyle::subheadline, false, 3, true);
            none->setText(t.xboardNoPaymentMethods());
            column->addWidget(none);
        }
        for (const auto& method : methods) {
            const QString id = xboardTextForm(method["id"]);
            const bool isChosen = chosen == &method;
            auto* inner = clearWidget();
            auto* line = new QHBoxLayout(inner);
            line->setContentsMargins(0, 0, 0, 0);
            auto* name = textLine(inner, vantor_ui::AppTextStyle::body, isChosen, 1);
            name->setText(textOf(method, "name"));
            line->addWidget(name, 1);
            if (isChosen) {
                auto* mark = textLine(inner, vantor_ui::AppTextStyle::headline, true, 1);
                mark->setText(QStringLiteral("✓"));
                mark->setColorRole([](const vantor_ui::ColorScheme& s) { return s.primary; });
                line->addWidget(mark);
            }
            // After an uncertain checkout the method cannot be changed until checkPayment() has
            // read the order again, as a payment with the old method may already be under way.
            const bool enabled = !busy && !m_uncertain;
            auto* methodCard = new vantor_ui::Card(
                {.inert = !enabled, .selected = isChosen,
                 .onPressed = enabled ? std::function<void()>([this, id] { chooseMethod(id); }) : std::function<void()>(),
                 .padding = QMarginsF(20, 14, 20, 14)},
                inner, content);
            methodCard->setObjectName(QStringLiteral("xboard-payment-") + id);
            methodCard->setAccessibleName(name->text());
            methodCard->setMinimumHeight(52);
            column->addWidget(methodCard);
        }
    }
    // The code is drawn from the payment this page holds. Choosing another method or checking the
    // payment drops it, so an outdated code does not stay on the screen.
    if (pending && m_payment && m_payment->type == 0 && m_payment->data) {
        auto* qr = new ui::QrCodeView(*m_payment->data, 240, content);
        qr->setObjectName(QStringLiteral("xboard-payment-qr"));
        column->addWidget(qr, 0, Qt::AlignHCenter);
    }
    if (pending && m_payment && m_payment->type == 1 && m_payment->data) {
        const QString address = *m_payment->data;
        auto* open = new vantor_ui::TextButton(
            {.label = t.xboardOpenPayment(),
             .onPressed = busy ? std::function<void()>() : [this, address] {
                 (void)m_page->run([this, address]() -> QCoro::Task<void> {
                     if (!openXBoardPaymentPage(address))
                         throw XBoardException(XBoardFailure::response, textsOf(this).xboardOpenPaymentFailed());
                     co_return;
                 });
             }},
            content);
        open->setObjectName(QStringLiteral("xboard-open-payment"));
        column->addWidget(open, 0, Qt::AlignHCenter);
    }
    if (pending) {
        auto* cancel = new vantor_ui::TextButton(
            {.label = t.xboardCancelOrder(),
             .onPressed = busy ? std::function<void()>() : std::function<void()>([this] { cancelOrder(); })},
            content);
        cancel->setObjectName(QStringLiteral("xboard-cancel-order"));
        column->addWidget(cancel, 0, Qt::AlignHCenter);
    }
}

QWidget* XBoardOrderPage::footer(const Json& data)
{
    const Json& order = data.at("order");
    if (intOf(order, "status") != 0 || (m_showSuccess && intOf(order, "status") == 3))
        return nullptr;
    const auto t = textsOf(this);
    const std::int64_t total = intOf(order, "total_amount");
    const Json* chosen = nullptr;
    for (const auto& method : data.at("methods"))
        if (m_selectedMethodId && xboardTextForm(method["id"]) == *m_selectedMethodId)
            chosen = &method;
    // The same calculation as in body(), so the sum on the button equals the total and fee rows of
    // the card.
    const std::int64_t fee = chosen ? xboardPaymentFee(total, *chosen) : 0;
    auto* bar = clearWidget();
    bar->setObjectName(QStringLiteral("xboard-payment-actions"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 16, 16);
    // An order with a total other than 0 needs a chosen method; one with a total of 0 can be
    // activated without. An error on the page blocks payment until a load or action has cleared
    // it.
    const bool enabled = !m_uncertain && !m_page->loading() && !m_page->error() && !(total != 0 && !chosen);
    auto* payButton = xboardMainButton((total != 0 ? t.xboardPayNow() : t.xboardActivate()) + QStringLiteral("  ")
                                           + xboardPlanMoney(t, total + fee, m_currency),
                                       enabled ? std::function<void()>([this] { pay(); }) : std::function<void()>(),
                                       "xboard-pay-order", bar);
    payButton->setMaximumWidth(kXBoardColumnWidth);
    row->addStretch(1);
    row->addWidget(payButton, 100);
    row->addStretch(1);
    return bar;
}

void XBoardOrderPage::chooseMethod(const QString& id)
{
    if (m_page->loading() || m_uncertain)
        return;
    m_selectedMethodId = id;
    // A started payment belongs to the method it was made with, so its QR code or link goes when
    // the method changes.
    m_payment.reset();
    m_page->rebuild();
}

void XBoardOrderPage::pay()
{
    (void)m_page->run([this]() -> QCoro::Task<void> {
        // The request carries the order number and, if one is chosen, the method. What follows
        // depends on the type of payment: a code to scan, a page to open, or nothing more to do.
        Json body{{"trade_no", m_tradeNo.toStdString()}};
        if (m_selectedMethodId && m_page->data()) {
            for (const auto& method : m_page->data()->at("methods"))
                if (xboardTextForm(method["id"]) == *m_selectedMethodId && !method["id"].is_null())
                    body["method"] = method["id"];
        }
        XBoardPayment payment;
        try {
            const Json answer =
                co_await m_scope.guard(m_page->controller()->request(QStringLiteral("user/order/checkout"), body));
            payment = XBoardPayment::fromJson(answer);
        } catch (const XBoardException& e) {
            // The panel may have accepted the checkout although no clear answer came back. Paying
            // and changing the method stay locked until checkPayment() has succeeded. The
            // exception is passed on so that run() shows it.
            if (e.failure() == XBoardFailure::uncertain)
                m_uncertain = true;
            throw;
        }
        m_payment = payment;
        // Draws the QR code or the button for the payment page before the launch below, so the
        // button is there for another try if the launch fails.
        m_page->rebuild();
        if (payment.type == 1 && payment.data) {
            if (!openXBoardPaymentPage(*payment.data))
                throw XBoardException(XBoardFailure::response, textsOf(this).xboardOpenPaymentFailed());
        } else if (payment.type == -1) {
            // Nothing is left to pay, so the order is read again at once to show its new status,
            // and the controller is refreshed so that the account data follows.
            co_await m_scope.guard(m_page->reload());
            co_await m_scope.guard(m_page->controller()->refresh());
        }
    });
}

void XBoardOrderPage::cancelOrder()
{
    (void)m_page->run([this]() -> QCoro::Task<void> {
        const auto t = textsOf(this);
        ui::DialogMessageOptions options;
        options.title = t.xboardCancelOrder();
        options.destructive = true;
        // The question is asked inside the action, so the page stays locked while the dialog is
        // open and no payment can be started beside it.
        const std::optional<bool> answer =
            co_await m_scope.guard(ui::Dialogs::instance().showMessage(t.xboardCancelOrderConfirm(), options));
        if (answer != true)
            co_return;
        (void)co_await m_scope.guard(m_page->controller()->request(
            QStringLiteral("user/order/cancel"), Json{{"trade_no", m_tradeNo.toStdString()}}));
        // The new status is read from the panel and not assumed, and load() stops the polling if
        // the order is closed.
        co_await m_scope.guard(m_page->reload());
    });
}

void XBoardOrderPage::checkPayment()
{
    (void)m_page->run([this]() -> QCoro::Task<void> {
        // The order is read first. Only if that worked is the uncertain lock lifted and the old
        // payment dropped; error() has to be looked at because reload() keeps its failure there
        // and does not throw.
        co_await m_scope.guard(m_page->reload());
        if (m_page->error())
            co_return;
        m_uncertain = false;
        m_payment.reset();
        m_page->rebuild();
        co_await m_scope.guard(m_page->controller()->refresh());
    });
}

// A quiet check that reads the status without showing a loading state. When it differs from the
// last one known, checkPayment() takes over and does the full reload, so there is one place that
// handles a change.
QCoro::Task<void> XBoardOrderPage::poll(std::function<bool()> isCurrent)
{
    if (!m_page || m_page->loading() || !m_page->data())
        co_return;
    const Json answer = co_await m_scope.guard(m_page->controller()->request(
        QStringLiteral("user/order/detail"), std::nullopt, Json{{"trade_no", m_tradeNo.toStdString()}}, true));
    // Tested again after the wait: the polling may have been stopped or an action begun while the
    // request was out, and this answer would then be out of date.
    if (!isCurrent() || m_page->loading())
        co_return;
    const Json data = answer.contains("data") ? answer["data"] : Json();
    const auto status = data.is_object() && data.contains("status") ? kolven::xboard::xboardIntegerOf(data["status"])
                                                                    : std::nullopt;
    // A missing status or one outside 0 to 4 is ignored here, and the next round tries again;
    // load() would fail on it and show an error the user did not ask for.
    if (status && *status >= 0 && *status <= 4 && status != m_lastStatus)
        checkPayment();
}

void XBoardOrderPage::showOrderDetails()
{
    // m_successShown stays set, so the success view does not come back with a later reload.
    m_showSuccess = false;
    m_page->rebuild();
}

void XBoardOrderPage::done()
{
    vantor_ui::popSheet(this);
    m_container.read(providers::currentPageLabelProvider.notifier())->setState(l10n::PageLabel::dashboard);
}

// ---- orders --------------------------------------------------------------------------------

XBoardOrdersPage::XBoardOrdersPage(reactive::ProviderContainer& container, QWidget* parent)
    : KitWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("xboard-orders"));
    XBoardDataPage::Args args;
    args.title = textsOf(parent).xboardOrders();
    args.paged = true;
    args.load = [this](std::shared_ptr<XBoardController> controller, int page) -> QCoro::Task<Json> {
        // The panel sends the complete list at once. It is kept after the first load, and moving
        // between pages cuts the rows from memory without another request.
        if (!m_allOrders) {
            const Json answer = co_await m_scope.guard(
                controller->request(QStringLiteral("user/order/fetch"), std::nullopt, std::nullopt, true));
            const Json list = answer.contains("data") ? answer["data"] : Json();
            if (!list.is_array())
                responseFailure();
            const QString currency = co_await m_scope.guard(panelCurrency(controller));
            // Stored only after both requests have succeeded, so a Retry after a failed currency
            // request starts again from the beginning.
            m_allOrders = std::vector<Json>(list.begin(), list.end());
            m_currency = currency;
        }
        Json orders = Json::array();
        // Page 1 starts at index 0 and page 2 at kPageSize. The lower limit of 0 keeps a page
        // number below 1 from wrapping round to a huge unsigned index.
        const std::size_t from = std::size_t(std::max(page - 1, 0)) * kPageSize;
        for (std::size_t i = from; i < from + kPageSize && i < m_allOrders->size(); ++i)
            orders.push_back(kolven::xboard::xboardMap((*m_allOrders)[i]));
        // A further page exists when page × kPageSize is below the number of orders, so a list of
        // exactly kPageSize orders has no second page.
        co_return Json{{"currency", m_currency.toStdString()},
                       {"hasNext", std::size_t(page) * kPageSize < m_allOrders->size()},
                       {"orders", orders}};
    };
    args.hasNextPage = [](const Json& data) -> std::optional<bool> { return data.value("hasNext", false); };
    args.body = [this](XBoardDataPage&, const Json& data, QVBoxLayout* column, QWidget* content) {
        const auto t = textsOf(this);
        const Json& orders = data.at("orders");
        const QString currency = textOf(data, "currency");
        if (orders.empty()) {
            auto* none = textLine(content, vantor_ui::AppTextStyle::body, false, 1, true);
            none->setText(t.noData());
            column->addWidget(none, 0, Qt::AlignHCenter);
            return;
        }
        for (const auto& order : orders) {
            // One order with a malformed plan fails the whole list, because rebuild() replaces
            // everything the callback drew with a single banner.
            if (order.contains("plan") && !order["plan"].is_null() && !order["plan"].is_object())
                responseFailure();
            const QString tradeNo = textOf(order, "trade_no");
            const QString planName = order.contains("plan") ? textOf(order["plan"], "name") : QString();
            const QString period = textOf(order, "period").trimmed();
            // The order number stands in for a missing plan name, so a row has something to tell
            // it by.
            QString title = planName.isEmpty() ? tradeNo : planName;
            if (!period.isEmpty())
                title += QStringLiteral(" · ") + xboardPeriod(t, period);
            const std::int64_t status = intOf(order, "status");
            QString statusLine = xboardOrderStatus(t, order.contains("status") ? order["status"] : Json());
            if (const auto when = xboardOrderTime(order.contains("created_at") ? order["created_at"] : Json()))
                statusLine += QStringLiteral(" · ") + *when;
            QVBoxLayout* card = cardColumn(content, column, QStringLiteral("xboard-order-row"), false,
                                           [this, tradeNo] { openOrder(tradeNo); });
            card->setSpacing(2);
            QWidget* inner = card->parentWidget();
            auto* heading = new QHBoxLayout;
            auto* glyph = textLine(inner, vantor_ui::AppTextStyle::body, false, 1, true);
            glyph->setText(period == QLatin1String("reset_price") ? QStringLiteral("↻") : QStringLiteral("▦"));
            heading->addWidget(glyph);
            auto* name = textLine(inner, vantor_ui::AppTextStyle::body, true, 1);
            name->setText(title);
            heading->addWidget(name, 1);
            card->addLayout(heading);
            auto* amount = textLine(inner, vantor_ui::AppTextStyle::footnote, false, 1);
            amount->setText(xboardMoney(intOf(order, "total_amount"), currency));
            card->addWidget(amount);
            auto* state = textLine(inner, vantor_ui::AppTextStyle::footnote, false, 1);
            state->setText(statusLine);
            if (status == 0 || status == 2)
                state->setColorRole([](const vantor_ui::ColorScheme& s) { return s.error; });
            else if (status == 3)
                state->setColorRole([](const vantor_ui::ColorScheme& s) { return vantor_ui::ColorSchemeExtension::success(s); });
            card->addWidget(state);
            // The card is the last item of the column at this point. Its accessible name joins
            // title and status, so a screen reader gets the gist of the row in one go.
            column->itemAt(column->count() - 1)->widget()->setAccessibleName(title + QStringLiteral(", ") + statusLine);
        }
    };
    m_page = new XBoardDataPage(container, std::move(args));
    addToPage(this, m_page);
}

void XBoardOrdersPage::openOrder(const QString& tradeNo)
{
    reactive::ProviderContainer* container = &m_container;
    const QString currency = m_currency;
    (void)vantor_ui::showExtendRoute(this, [container, tradeNo, currency](QWidget*) -> QWidget* {
        // Opened with the details on, which adds the creation and payment times that the page
        // leaves out right after a purchase.
        return new XBoardOrderPage(*container, tradeNo, currency, true);
    });
}

// ---- invitations ---------------------------------------------------------------------------

std::optional<QString> xboardInviteLink(const QString& website, const QString& code)
{
    // Without a usable website there is no link, and the invitation page then offers the bare code
    // for copying and draws no QR code.
    if (website.isEmpty())
        return std::nullopt;
    QUrl url;
    try {
        url = kolven::xboard::XBoardConfig::secureUri(website);
    } catch (...) {
        return std::nullopt;
    }
    // An empty path becomes a slash, so the fragment added below follows a complete address.
    if (url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    // Blanks are spared from the encoding and then turned into plus signs, while a real plus has
    // already become %2B, so the two stay apart: the code a b+c gives a+b%2Bc.
    QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(code, QByteArrayLiteral(" ")));
    encoded.replace(u' ', u'+');
    // The fragment is appended as text because the code in it is already encoded and must not be
    // encoded a second time.
    return url.toString(QUrl::FullyEncoded) + QStringLiteral("#/register?code=") + encoded;
}

// A null or unreadable amount is shown as no data, which is not the same as 0. Unlike plan prices,
// commissions keep their two decimals: 1500 in CNY gives ¥15.00.
QString xboardCommission(const l10n::AppLocalizations& t, const Json& value, const QString& currency)
{
    const auto amount = value.is_null() ? std::nullopt : kolven::xboard::xboardIntegerOf(value);
    if (!amount)
        return t.noData();
    const QString money = xboardMoney(*amount);
    const QString code = currency.toUpper();
    if (code == QLatin1String("CNY") || code == QLatin1String("RMB") || code == QStringLiteral("¥")
        || code == QStringLiteral("￥"))
        return QStringLiteral("¥") + money;
    return (currency + u' ' + money).trimmed();
}

XBoardInvitePage::XBoardInvitePage(reactive::ProviderContainer& container, QWidget* parent) : KitWidget(parent)
{
    setObjectName(QStringLiteral("xboard-invite"));
    XBoardDataPage::Args args;
    args.title = textsOf(parent).xboardInvite();
    args.load = [](std::shared_ptr<XBoardController> controller, int) -> QCoro::Task<Json> {
        const Json answer =
            co_await controller->request(QStringLiteral("user/invite/fetch"), std::nullopt, std::nullopt, true);
        const Json data = kolven::xboard::xboardMap(answer.contains("data") ? answer["data"] : Json());
        const Json stat = data.contains("stat") ? data["stat"] : Json();
        const std::vector<Json> codes =
            data.contains("codes") && !data["codes"].is_null() ? xboardList(data["codes"]) : std::vector<Json>();
        Json code;
        // The loop runs through all the codes without stopping, so the last one that has status 0
        // and a non-empty text is taken. If none qualifies, the code stays null and the page
        // offers to generate one.
        for (const auto& entry : codes)
            if (intOf(entry, "status") == 0 && entry.contains("code") && entry["code"].is_string()) {
                const QString text = QString::fromStdString(entry["code"].get<std::string>()).trimmed();
                if (!text.isEmpty())
                    code = text.toStdString();
            }
        QString currency;
        try {
            currency = (co_await panelCurrency(controller)).trimmed();
        } catch (const XBoardException& e) {
            // The figures are still useful without a currency, so other panel failures leave it
            // empty. An unauthorized answer is passed on, because it concerns the account itself
            // and has to reach the user.
            if (e.failure() == XBoardFailure::unauthorized)
                throw;
        }
        // The statistics come as a list read by position: 1 is the total, 2 the pending amount and
        // 3 the rate. A list that is missing or too short gives null, which is shown as no data.
        const auto at = [&stat](std::size_t i) { return stat.is_array() && stat.size() > i ? stat[i] : Json(); };
        co_return Json{{"code", code}, {"currency", currency.toStdString()}, {"pending", at(2)}, {"rate", at(3)},
                       {"total", at(1)}};
    };
    args.body = [this](XBoardDataPage& page, const Json& data, QVBoxLayout* column, QWidget* content) {
        const auto t = textsOf(this);
        const bool busy = page.loading();
        const std::optional<QString> code =
            data["code"].is_string() ? std::optional(QString::fromStdString(data["code"].get<std::string>())) : std::nullopt;
        const std::optional<QString> link = code ? xboardInviteLink(page.controller()->config().website, *code) : std::nullopt;
        // A link too long for a QR code can still be copied; the image and the button to save it
        // are left out, and a tip takes the place of the code.
        const bool fits = link && ui::QrCodeView::fits(*link);
        QVBoxLayout* card = cardColumn(content, column, QStringLiteral("xboard-invite-card"));
        QWidget* inner = card->parentWidget();
        card->setAlignment(Qt::AlignHCenter);
        const auto button = [&](vantor_ui::LabelButton* b, const char* key) {
            b->setObjectName(QString::fromLatin1(key));
            b->setMinimumHeight(40);
            // As wide as a long label needs, and that label shrinks a little before it is cut.
            b->setMaximumWidth(std::max(260, b->sizeHint().width()));
            b->labelWidget()->setFit(true);
            card->addWidget(b, 0, Qt::AlignHCenter);
        };
        if (!code) {
            button(new vantor_ui::FilledButton({.label = t.xboardGenerateInvite(),
                                                .onPressed = busy ? std::function<void()>() : [this] { generate(); }},
                                               inner),
                   "xboard-generate-invite");
        } else {
            auto* caption = textLine(inner, vantor_ui::AppTextStyle::footnote, false, 1, true);
            caption->setText(t.xboardInviteCode());
            caption->setAlignment(Qt::AlignHCenter);
            card->addWidget(caption);
            auto* codeText = textLine(inner, vantor_ui::AppTextStyle::title2, true, 2);
            codeText->setObjectName(QStringLiteral("xboard-invite-code"));
            codeText->setAlignment(Qt::AlignHCenter);
            codeText->setText(*code);
            card->addWidget(codeText);
            if (link && fits) {
                auto* qr = new ui::QrCodeView(*link, 144, inner);
                qr->setObjectName(QStringLiteral("xboard-invite-qr"));
                card->addWidget(qr, 0, Qt::AlignHCenter);
            } else if (link) {
                auto* tip = textLine(inner, vantor_ui::AppTextStyle::footnote, false, 3, true);
                tip->setText(t.qrcodeTooLongTip());
                card->addWidget(tip);
            }
            // The link is preferred, and the code alone is copied when there is no website to
            // build a link from.
            const QString copied = link.value_or(*code);
            button(new vantor_ui::FilledButton(
                       {.label = m_copied ? t.copySuccess() : t.xboardCopyInvite(),
                        .icon = m_copied ? &vantor_ui::Glyphs::check() : &vantor_ui::Glyphs::copy(),
                        .onPressed = busy ? std::function<void()>() : [this, copied] { copy(copied); }},
                       inner),
                   "xboard-copy-invite");
            if (fits) {
                const QString l = *link;
                const QString c = *code;
                button(new vantor_ui::OutlinedButton({.label = t.xboardSaveInviteQr(),
                                                      .onPressed = busy ? std::function<void()>()
                                                                        : [this, l, c] { saveQr(l, c); }},
                                                     inner),
                       "xboard-save-invite-qr");
            }
        }
        const QString currency = textOf(data, "currency");
        QVBoxLayout* figures = cardColumn(content, column, QStringLiteral("xboard-invite-commission"));
        QWidget* box = figures->parentWidget();
        detailRow(box, figures, t.xboardCommissionRate(),
                  data["rate"].is_null() ? t.noData() : xboardTextForm(data["rate"]) + u'%');
        detailRow(box, figures, t.xboardCommissionPending(), xboardCommission(t, data["pending"], currency));
        detailRow(box, figures, t.xboardCommissionTotal(), xboardCommission(t, data["total"], currency));
    };
    m_page = new XBoardDataPage(container, std::move(args));
    addToPage(this, m_page);
}

void XBoardInvitePage::clearCopied()
{
    // The timer is stopped first, so it cannot reset the label of a later copy. The page is
    // redrawn only if the label was in its copied state.
    m_copyTimer.cancel();
    if (m_copied) {
        m_copied = false;
        m_page->rebuild();
    }
}

void XBoardInvitePage::generate()
{
    (void)m_page->run(
        [this]() -> QCoro::Task<void> {
            clearCopied();
            (void)co_await m_scope.guard(m_page->controller()->request(QStringLiteral("user/invite/save")));
            // The new code is not taken from the answer; it shows up once the page's data has been
            // loaded again.
            co_await m_scope.guard(m_page->reload());
        },
        false);
}

void XBoardInvitePage::copy(const QString& text)
{
    (void)m_page->run(
        [this, text]() -> QCoro::Task<void> {
            clearCopied();
            QGuiApplication::clipboard()->setText(text);
            // No redraw is needed here, because run() draws the page when the action ends. The
            // timer fires outside of run() and therefore has to redraw by itself.
            m_copied = true;
            m_copyTimer.start(runtime::Millis(2000), [this] {
                m_copied = false;
                m_page->rebuild();
            });
            co_return;
        },
        false);
}

void XBoardInvitePage::saveQr(const QString& link, const QString& code)
{
    (void)m_page->run(
        [this, link, code]() -> QCoro::Task<void> {
            // The code becomes part of the file name only if it consists of 1 to 64 ASCII letters,
            // digits, underscores or hyphens. Anything else, such as a slash, could change the
            // path or be refused by the file system, so a fixed name is used.
            static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
            const QString name = plain.match(code).hasMatch() ? QStringLiteral("invite-") + code + QStringLiteral(".png")
                                                              : QStringLiteral("invite-qr.png");
            std::optional<QString> saved;
            try {
                const auto bytes = ui::QrCodeView::pngBytes(link);
                // The exception only leads to the general handler below, which replaces it by the
                // localized message, so its text is not shown.
                if (!bytes)
                    throw std::runtime_error("no code");
                saved = co_await m_scope.guard(ui::Picker::instance().saveFile(name, *bytes, QStringLiteral("image/png")));
            } catch (const runtime::TaskDropped&) {
                // A dropped task is not a failed save, so it passes through unchanged and is not
                // turned into a storage error.
                throw;
            } catch (...) {
                throw XBoardException(XBoardFailure::storage, textsOf(this).cannotSave());
            }
            // No value without an exception means that nothing was saved, for instance because the
            // dialog was closed; neither success nor an error is reported then.
            if (saved)
                ui::Dialogs::instance().showBanner(textsOf(this).exportSuccess(), vantor_ui::BannerLevel::success);
        },
        false);
}

// ---- installation --------------------------------------------------------------------------

void installXBoardCommerce(reactive::ProviderContainer& container)
{
    // The shell keeps this factory and calls it to get a shop page. It holds the container by
    // reference, so the container has to outlive the registration.
    ui::setShellPageContent(l10n::PageLabel::xboardShop,
                            [&container](QWidget* parent) { return new XBoardShopPage(container, parent); });
}

} // namespace kolven::views::xboard
