/*
 * Tests the IP quality sheet on two levels: the function that turns a lookup state into sections
 * of rows, and the widget that runs the lookup and reacts to taps. The fixture puts a counted,
 * scripted lookup behind the provider, so a test sets answer, lets settle() carry the result
 * through the coroutines and the Qt event loop, and then reads the detail's sections. Rows are
 * addressed by section and row index, so a change in their order has to be followed here. The last
 * test covers which outbound card makes its address pressable.
 */
#include "dashboard_test_support.h"

#include "l10n/app_localizations.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/fake_scheduler.h"
#include "providers/dashboard_probes.h"
#include "providers/ip_quality_state.h"
#include "providers/settings_state.h"
#include "views/dashboard/current_outbound_card.h"
#include "views/dashboard/ip_quality_sheet.h"
#include "vantor_ui/controls/switch.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/theme.h"
#include "warning_collector.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

namespace providers = kolven::providers;
namespace views = kolven::views;
using kolven::config::IpQualityLookupException;
using kolven::config::IpQualitySourceStatus;
using kolven::models::IpQuality;
using kolven::models::IpQualitySource;
using kolven::models::IpType;
using Row = views::dashboard::IpQualityRow;
using State = kolven::reactive::AsyncValue<IpQuality>;

const QString kIp = QStringLiteral("203.0.113.48");

// The source is fixed, so the network section's source row has one known value. The flags are
// passed by position: VPN, proxy, Tor, abuser, which is not the order in which their chips appear.
IpQuality qualityOf(IpType type, bool vpn = false, bool proxy = false, bool tor = false, bool abuser = false)
{
    IpQuality q;
    q.ip = kIp;
    q.source = IpQualitySource::ipApiIs;
    q.type = type;
    q.organization = QStringLiteral("Example Telecom");
    q.asn = 64500;
    q.isVpn = vpn;
    q.isProxy = proxy;
    q.isTor = tor;
    q.isAbuser = abuser;
    return q;
}

// The result points into the given vector and is valid only as long as that lives. It is null when
// no section has the title, which the failure checks use to show that a section is absent.
const views::dashboard::IpQualitySection* sectionTitled(const std::vector<views::dashboard::IpQualitySection>& sections, const QString& title)
{
    for (const auto& s : sections)
        if (s.title == title)
            return &s;
    return nullptr;
}

class IpQualitySheetTest : public ::testing::Test {
protected:
    IpQualitySheetTest() { kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en"))); }
    // Microtasks and Qt events can each queue more of the other, so one pass of both may not carry
    // a finished lookup to the widget. The number of rounds is fixed instead of waiting for idle.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            clock.drainMicrotasks();
            QCoreApplication::processEvents();
        }
    }
    kolven::l10n::AppLocalizations t;
    kolven::runtime::FakeScheduler clock;
    int lookups = 0;
    // Called at the time of each lookup, so a test can replace it between two lookups and the next
    // one returns the new result.
    std::function<IpQuality()> answer = [] { return qualityOf(IpType::residential); };
    std::shared_ptr<dashboard_test::ScriptedCore> core = std::make_shared<dashboard_test::ScriptedCore>();
    // Declared last because its services capture this fixture: members are destroyed in reverse
    // order, so the container goes while lookups, answer and core still exist.
    kolven::reactive::ProviderContainer c {{providers::coreHandlerProvider.overrideWithValue(
                                                std::static_pointer_cast<kolven::core::CoreHandlerInterface>(core)),
                                            providers::ipQualityServicesProvider.overrideWith([this](kolven::reactive::Ref&) {
        auto s = std::make_shared<providers::IpQualityServices>();
        // With no cached record to offer, a check has to go on to lookup, where it is counted.
        s->fresh = [](QString, std::chrono::milliseconds) -> QCoro::Task<std::optional<kolven::database::IpQualityRecord>> {
            co_return std::nullopt;
        };
        s->lookup = [this](QString, std::shared_ptr<kolven::config::CancelToken>) -> QCoro::Task<IpQuality> {
            ++lookups;
            co_return answer();
        };
        s->put = [](IpQuality, QDateTime, std::chrono::milliseconds) -> QCoro::Task<void> { co_return; };
        return std::shared_ptr<const providers::IpQualityServices>(s);
    })}};
};

// The rows of every state of the lookup: placeholders while it runs, the level by type and the
// Tor and abuse flags only, the flags as chips in their fixed order, "—" for what is missing, and
// the sources only for a lookup in which every source failed.
TEST_F(IpQualitySheetTest, SectionsFollowTheStateOfTheLookup)
{
    const auto loading = views::dashboard::ipQualitySections(kIp, State::loading(), false);
    ASSERT_EQ(loading.size(), 3u) << "basic info, network, other";
    std::vector<double> widths;
    for (const auto* s : {&loading[0], &loading[1]})
        for (const Row& r : s->rows)
            if (r.kind == Row::Kind::placeholder)
                widths.push_back(r.placeholderWidth);
    // The exact list fixes the number and order of the placeholders over both sections, so a row
    // added, removed or moved shows up here.
    EXPECT_EQ(widths, (std::vector<double> {40, 64, 40, 120, 56, 72}));

    struct Case {
        IpQuality quality;
        QString level;
        QStringList chips;
    };
    // A VPN leaves a residential address good and a proxy leaves a hosting one normal; both appear
    // only as chips. The mobile address is risky through its Tor and abuse flags, and its four
    // chips start with those two, whatever the order of the arguments.
    const Case cases[] = {
        {qualityOf(IpType::residential, true), t.ipQualityGood(), {t.ipFlagVpn()}},
        {qualityOf(IpType::hosting, false, true), t.ipQualityNormal(), {t.ipFlagProxy()}},
        {qualityOf(IpType::mobile, true, true, true, true), t.ipQualityRisky(),
         {t.ipFlagTor(), t.ipFlagAbuser(), t.ipFlagVpn(), t.ipFlagProxy()}},
        {qualityOf(IpType::business), t.ipQualityGood(), {}},
    };
    for (const Case& k : cases) {
        const auto sections = views::dashboard::ipQualitySections(kIp, State::data(k.quality), false);
        const auto& basic = sections[0].rows;
        ASSERT_EQ(basic.size(), 4u);
        EXPECT_EQ(basic[1].value, k.level);
        EXPECT_EQ(basic[0].level, basic[1].level) << "the address takes the level's colour";
        // The flags row changes its kind, not just its value: without flags it is a text row
        // saying there are none.
        if (k.chips.isEmpty()) {
            EXPECT_EQ(basic[3].kind, Row::Kind::text);
            EXPECT_EQ(basic[3].value, t.none());
        } else {
            EXPECT_EQ(basic[3].kind, Row::Kind::chips);
            EXPECT_EQ(basic[3].chips, k.chips);
        }
        EXPECT_EQ(sectionTitled(sections, t.network())->rows[2].value,
                  kolven::config::ipQualitySourceDisplayName(IpQualitySource::ipApiIs));
    }

    IpQuality bare = qualityOf(IpType::hosting);
    bare.organization.reset();
    bare.asn.reset();
    // The rows are copied out before the temporary sections are destroyed at the end of the
    // statement; a pointer kept from sectionTitled would dangle.
    const auto network = sectionTitled(views::dashboard::ipQualitySections(kIp, State::data(bare), false), t.network())->rows;
    EXPECT_EQ(network[0].value, QStringLiteral("\u2014"));
    EXPECT_EQ(network[1].value, QStringLiteral("\u2014"));
    // A dash standing for a missing value must not be offered for copying.
    EXPECT_FALSE(network[0].copy.has_value());
    const auto full = sectionTitled(views::dashboard::ipQualitySections(kIp, State::data(qualityOf(IpType::hosting)), false), t.network())->rows;
    // What is copied is the text as shown, with its AS prefix, not the bare number 64500.
    EXPECT_EQ(full[1].copy, std::optional(QStringLiteral("AS64500")));

    // The exception carries one status for each source, and each becomes a row in the given order:
    // identMe timed out, ipApiIs was rate limited.
    const auto lookupFailed = views::dashboard::ipQualitySections(
        kIp,
        State::error(std::make_exception_ptr(IpQualityLookupException(
            {{IpQualitySource::identMe, IpQualitySourceStatus::timeout},
             {IpQualitySource::ipApiIs, IpQualitySourceStatus::rateLimited}}))),
        false);
    EXPECT_EQ(sectionTitled(lookupFailed, t.network()), nullptr);
    EXPECT_TRUE(lookupFailed[0].rows[1].error);
    EXPECT_EQ(lookupFailed[0].rows[1].value, t.ipQualityFailed());
    const auto* sources = sectionTitled(lookupFailed, t.ipQualitySources());
    ASSERT_NE(sources, nullptr);
    ASSERT_EQ(sources->rows.size(), 2u);
    EXPECT_EQ(sources->rows[0].label, kolven::config::ipQualitySourceDisplayName(IpQualitySource::identMe));
    EXPECT_EQ(sources->rows[0].value, t.timeout());
    EXPECT_EQ(sources->rows[1].value, t.ipSourceRateLimited());

    // A plain exception has no statuses by source, so there is no sources section to build. The
    // hide-IP row still closes the last section, so the address can be masked after a failure too.
    const auto otherFailure = views::dashboard::ipQualitySections(kIp, State::error(std::make_exception_ptr(std::runtime_error("x"))), false);
    EXPECT_EQ(sectionTitled(otherFailure, t.ipQualitySources()), nullptr);
    EXPECT_EQ(sectionTitled(otherFailure, t.network()), nullptr);
    EXPECT_EQ(otherFailure.back().rows.back().kind, Row::Kind::hideIp);
}

// "Check again" runs the lookup anew and is busy meanwhile; hiding addresses masks the sheet's
// address (the setting is written, every other setting kept) while a tap still copies the real one.
TEST_F(IpQualitySheetTest, CheckAgainRunsTheLookupAndHidingMasksButCopiesTheRealAddress)
{
    auto settings = c.read(providers::appSettingProvider);
    // Stores a card list of the test's own, so that the comparison after hiding would notice a
    // write that replaced the other settings.
    settings.dashboardWidgets = {kolven::models::DashboardWidget::memoryInfo};
    c.read(providers::appSettingProvider.notifier())->setState(settings);

    views::dashboard::IpQualityDetail detail(c, kIp);
    detail.resize(400, detail.sizeHint().height());
    std::vector<bool> busy;
    detail.onLoadingChanged = [&busy](bool b) { busy.push_back(b); };
    settle();
    EXPECT_EQ(lookups, 1);
    EXPECT_FALSE(detail.loading());
    EXPECT_EQ(detail.sections()[0].rows[1].value, t.ipQualityGood());

    // Hosting alone would give the normal level; the Tor flag makes it risky. The level therefore
    // moves from good to risky only if the second result really arrived.
    answer = [] { return qualityOf(IpType::hosting, false, false, true); };
    detail.retry();
    settle();
    EXPECT_EQ(lookups, 2);
    // The list is not cleared after the first lookup, so this exact pair also shows that the
    // callback heard nothing before retry().
    EXPECT_EQ(busy, (std::vector<bool> {true, false})) << "busy while the new lookup ran";
    EXPECT_EQ(detail.sections()[0].rows[1].value, t.ipQualityRisky());

    // Taken from the end, since the number of sections depends on the state: a failed lookup has
    // no network section.
    const int other = int(detail.sections().size()) - 1;
    detail.activate(other, 0); // the hide-IP row
    EXPECT_TRUE(c.read(providers::appSettingProvider).hideIp);
    EXPECT_EQ(c.read(providers::appSettingProvider).dashboardWidgets, settings.dashboardWidgets);
    EXPECT_TRUE(detail.hideIpSwitch()->value());
    EXPECT_EQ(detail.sections()[0].rows[0].value, QStringLiteral("*****"));
    // The address row is tapped while it shows the mask, so the clipboard text must come from the
    // real address and not from the row's value.
    detail.activate(0, 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kIp);
    detail.activate(other, 0);
    EXPECT_FALSE(c.read(providers::appSettingProvider).hideIp) << "a second tap stores the opposite again";
    EXPECT_FALSE(detail.hideIpSwitch()->value());
}

// The sheet makes its detail before placing it: it reads no measurer while it is made and takes
// the height of the text scale it is placed under, before it is ever shown.
TEST_F(IpQualitySheetTest, ADetailMadeBeforeItIsPlacedTakesTheHeightOfItsPlace)
{
    // Declared before both details, so they are destroyed first and leave their parent; otherwise
    // the host would delete objects that live on the stack.
    QWidget host;
    vantor_ui::Theme::install(&host, vantor_ui::ThemeData::create({}));
    // A text scale other than 1 makes a height taken without this scope differ from the one
    // expected in it.
    vantor_ui::MeasureScope::install(&host, std::make_shared<vantor_ui::Measure>(&host, 1.6));
    views::dashboard::IpQualityDetail inPlace(c, kIp, &host);
    inPlace.resize(400, inPlace.height());
    // Hidden, it hears of its new width only when shown: its hint is the height at that width.
    const int expected = inPlace.sizeHint().height();

    // Listens from before the detail is made until it has its parent, the time in which reading a
    // measurer too early would warn. Only messages naming the measure scope count below, so other
    // warnings do not fail the test.
    kolven::test_support::WarningCollector warnings;
    views::dashboard::IpQualityDetail early(c, kIp);
    early.resize(400, early.height());
    early.setParent(&host);
    warnings.stop();

    const QStringList unmeasured = warnings.containing(QStringLiteral("measure scope"));
    EXPECT_TRUE(unmeasured.isEmpty()) << unmeasured.join(QLatin1Char('\n')).toStdString();
    // Keeps the next comparison from passing on two empty heights.
    EXPECT_GT(expected, 0);
    EXPECT_EQ(early.height(), expected);
    EXPECT_EQ(early.sizeHint(), inPlace.sizeHint());
}

// The plain card's address opens the sheet; the titled card's and a missing address do not.
TEST_F(IpQualitySheetTest, OnlyThePlainCardsAddressIsPressable)
{
    views::dashboard::CurrentOutboundCard plain(c);
    views::dashboard::CurrentOutboundCard titled(c, {.title = QStringLiteral("Tokyo 03")});
    // Gives both cards at least 420 in width at the height they ask for, so a lack of room is not
    // what leaves an address rectangle empty.
    for (auto* card : {&plain, &titled})
        card->resize(card->sizeHint().expandedTo(QSize(420, 0)));
    EXPECT_TRUE(plain.addressRect().isEmpty()) << "no address yet";
    providers::RoutedProbeState<QString, kolven::models::IpInfo> ip;
    ip.entries.set(QString(), {kolven::models::ProbePhase::fresh, kolven::models::IpInfo {kIp, QStringLiteral("JP")}, std::nullopt});
    c.read(providers::outboundIpProbeProvider.notifier())->setState(ip);
    // No events are processed after the state is written, so the card must already answer with the
    // new address.
    EXPECT_FALSE(plain.addressRect().isEmpty());
    // Both cards read the same container, so the address is there for this one too; it is the
    // title that leaves it without a pressable area.
    EXPECT_TRUE(titled.addressRect().isEmpty());
}

} // namespace
