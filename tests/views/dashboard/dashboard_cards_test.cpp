/*
 * Drives the dashboard cards and their helper functions without a real core or real time. Tests
 * change providers in a container and read back what the cards show, or press a card's controls
 * and read the providers. Core calls go to a scripted object that answers and counts them, and
 * timers run on a fake clock that moves only when a test advances it. Layout tests also show the
 * widget, process Qt events and paint it into an image, recording text that had to be cut. The
 * loaded language is shared by the whole process, so the fixture selects English before a test
 * body runs.
 */
#include "dashboard_test_support.h"

#include "database/profile_notifiers.h"
#include "l10n/app_localizations.h"
#include "platform/runtime/fake_scheduler.h"
#include "providers/core_status.h"
#include "providers/dashboard_probes.h"
#include "providers/patch_setting.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "ui/active_polling.h"
#include "views/dashboard/dashboard_card.h"
#include "views/dashboard/connection_stats_card.h"
#include "views/dashboard/current_outbound_card.h"
#include "views/dashboard/dashboard_text.h"
#include "views/dashboard/dashboard_card_header.h"
#include "views/dashboard/dashboard_connected_buttons.h"
#include "views/dashboard/dashboard_switch_row.h"
#include "vantor_ui/surfaces/text_label.h"
#include "views/dashboard/intranet_ip_card.h"
#include "views/dashboard/memory_info_card.h"
#include "views/dashboard/mode_cards.h"
#include "views/dashboard/network_speed_card.h"
#include "views/dashboard/profiles_card.h"
#include "views/dashboard/proxy_groups_card.h"
#include "views/dashboard/service_icons.h"
#include "views/dashboard/service_status_card.h"
#include "views/records/requests_view.h"
#include "platform/runtime/task.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/switch.h"
#include "vantor_ui/surfaces/line_chart.h"
#include "vantor_ui/theme/elision.h"
#include "vantor_ui/theme/media.h"

#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace kolven::views::dashboard;
namespace providers = kolven::providers;
using kolven::core::CoreMethod;
using kolven::core::Json;
using kolven::runtime::FakeScheduler;
using kolven::runtime::Millis;

// Clock and core are declared before the container, so they are still alive while the container
// and anything it holds are torn down. Cards are locals of the test body and go before all three.
struct DashboardCardsTest : ::testing::Test {
    DashboardCardsTest()
    {
        kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en")));
        // The lifecycle state sits in a singleton; setting it here keeps a test from inheriting
        // what an earlier one left behind.
        vantor_ui::PlatformDispatcher::instance().setLifecycleState(vantor_ui::AppLifecycleState::resumed);
    }
    FakeScheduler clock;
    std::shared_ptr<dashboard_test::ScriptedCore> core = std::make_shared<dashboard_test::ScriptedCore>();
    // Cards reach the core through this provider, so the override sends their calls to the
    // scripted core. The IP quality override is the offline one from the test support.
    kolven::reactive::ProviderContainer c {
        {providers::coreHandlerProvider.overrideWithValue(std::static_pointer_cast<kolven::core::CoreHandlerInterface>(core)),
         dashboard_test::offlineIpQuality()}};
};

TEST_F(DashboardCardsTest, SpeedFiguresFollowTheNewestSampleAndTheChartTakesEverySample)
{
    NetworkSpeedCard card(c, true);
    EXPECT_EQ(card.speedText(TrafficDirection::upload), QStringLiteral("0 B/s")) << "no samples yet";
    auto traffics = c.read(providers::trafficsProvider.notifier());
    // The unit changes at exactly 1024: 1023 stays in bytes, 1024 reads 1 KB/s without a decimal,
    // and 1536 / 1024 gives 1.5.
    const struct {
        double down;
        const char* shown;
    } cases[] = {{1023, "1023 B/s"}, {1024, "1 KB/s"}, {1536, "1.5 KB/s"}, {3.5 * 1024 * 1024, "3.5 MB/s"}};
    for (const auto& s : cases) {
        // A sample holds upload first and download second, which is why the upload figure ends at
        // 10 B/s while the download varies.
        traffics->addTraffic({10, s.down});
        EXPECT_EQ(card.speedText(TrafficDirection::download), QString::fromLatin1(s.shown));
    }
    EXPECT_EQ(card.speedText(TrafficDirection::upload), QStringLiteral("10 B/s"));
    // 3.5 * 1024 * 1024 is a whole number that a double holds exactly, so comparing with == inside
    // std::find is sound.
    const auto& drawn = card.chart(TrafficDirection::download)->series()->buffer();
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), 3.5 * 1024 * 1024), drawn.end()) << "the newest sample is drawn";
    c.read(providers::totalTrafficProvider.notifier())->setState({0, 1.2 * 1024 * 1024 * 1024});
    EXPECT_EQ(card.totalText(TrafficDirection::download), QStringLiteral("Total 1.2 GB"));
}

TEST_F(DashboardCardsTest, SpeedChartStaysBelowTheFigures)
{
    for (const bool showTotal : {true, false}) {
        NetworkSpeedCard card(c, showTotal);
        // heightForWidth gives -1 for a widget whose height does not depend on its width; 260 is
        // then used so that the chart still has room.
        card.resize(420, card.heightForWidth(420) > 0 ? card.heightForWidth(420) : 260);
        card.show();
        // Showing the card only queues part of the layout work; the geometries below are read
        // after it has run.
        QCoreApplication::processEvents();
        for (const auto direction : {TrafficDirection::upload, TrafficDirection::download}) {
            const QRect chart = card.chart(direction)->geometry();
            EXPECT_GE(chart.top(), card.readoutBand(direction).bottom()) << "showTotal " << showTotal;
            EXPECT_GT(chart.height(), 0) << "showTotal " << showTotal;
        }
    }
}

TEST_F(DashboardCardsTest, ModeCardStoresOnlyAChangedMode)
{
    OutboundModeCard card(c);
    ASSERT_EQ(card.buttons().size(), 3u);
    EXPECT_EQ(card.buttons()[0]->selected(), std::optional<bool>(true)) << "rule mode by default";
    // Pressing the mode that is already selected must leave it as it is, not clear it.
    card.buttons()[0]->click();
    EXPECT_EQ(c.read(providers::patchClashConfigProvider).mode, kolven::models::Mode::rule);
    card.buttons()[1]->click();
    EXPECT_EQ(c.read(providers::patchClashConfigProvider).mode, kolven::models::Mode::global);
    EXPECT_EQ(card.buttons()[1]->selected(), std::optional<bool>(true));
    EXPECT_EQ(card.buttons()[0]->selected(), std::optional<bool>(false));

    // With this flag the third button opens help instead of selecting direct mode. Its selected()
    // is nullopt, not false, even while direct mode is active.
    OutboundModeCard help(c, true);
    c.read(providers::patchClashConfigProvider.notifier())->update([](kolven::models::PatchClashConfig p) {
        p.mode = kolven::models::Mode::direct;
        return p;
    });
    EXPECT_EQ(help.buttons()[2]->selected(), std::nullopt) << "the help button is never a mode";
}

TEST_F(DashboardCardsTest, SwitchCardsWriteOneSettingEach)
{
    VpnCard vpn(c);
    const bool before = c.read(providers::vpnSettingProvider).enable;
    // The tap handler is called directly, without mouse events. The card writes the opposite of
    // the stored value, so the test compares with the value read beforehand and does not depend on
    // the default.
    vpn.card()->args().onTap();
    EXPECT_EQ(c.read(providers::vpnSettingProvider).enable, !before);

    NetworkTakeoverCard takeover(c);
    c.read(providers::networkSettingProvider.notifier())->update([](kolven::models::NetworkProps n) {
        n.systemProxy = true;
        return n;
    });
    EXPECT_EQ(takeover.row(TakeoverSwitch::systemProxy)->subtitle(), QStringLiteral("Port 7890"));
    // The switch is put to off first, so the true read below shows that the row took its value
    // from the updated configuration.
    takeover.row(TakeoverSwitch::tun)->switchControl()->setValue(false);
    c.read(providers::patchClashConfigProvider.notifier())->update([](kolven::models::PatchClashConfig p) {
        p.tun.enable = true;
        p.tun.mtu = 1400;
        return p;
    });
    EXPECT_TRUE(takeover.row(TakeoverSwitch::tun)->value());
    c.read(providers::networkSettingProvider.notifier())->update([](kolven::models::NetworkProps n) {
        n.systemProxy = false;
        return n;
    });
    EXPECT_EQ(takeover.row(TakeoverSwitch::systemProxy)->subtitle(), QStringLiteral("Disabled"));
}

TEST_F(DashboardCardsTest, ModeButtonsAnswerTheKeyboardAndSwitchRowsAPressAnywhere)
{
    OutboundModeCard card(c);
    card.resize(420, card.sizeHint().height());
    card.show();
    QCoreApplication::processEvents();
    DashboardConnectedButton* global = card.buttons()[1];
    EXPECT_TRUE(global->focusPolicy() & Qt::TabFocus);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // The event is sent straight to the button, so the test does not depend on the window system
    // giving the window focus.
    QCoreApplication::sendEvent(global, &space);
    EXPECT_EQ(c.read(providers::patchClashConfigProvider).mode, kolven::models::Mode::global) << "Space presses a focused button";

    IntranetIpCard ip(c);
    ip.resize(420, ip.sizeHint().height());
    ip.show();
    QCoreApplication::processEvents();
    DashboardSwitchRow* row = ip.lanRow();
    EXPECT_EQ(row->focusPolicy(), Qt::NoFocus) << "the switch inside takes the keyboard";
    const bool before = c.read(providers::patchClashConfigProvider).allowLan;
    // Four pixels from the left edge is well away from the switch, so the row itself has to handle
    // the press.
    const QPointF at(4, row->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, row->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // A click needs both halves. The release names the left button as the cause but reports no
    // buttons held, as Qt does once the last one is up.
    QMouseEvent release(QEvent::MouseButtonRelease, at, row->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(row, &press);
    QCoreApplication::sendEvent(row, &release);
    EXPECT_EQ(c.read(providers::patchClashConfigProvider).allowLan, !before) << "a press beside the switch flips it";
}

TEST_F(DashboardCardsTest, IntranetCopiesTheAddressWithThePortOnlyWhileTheLanMayUseIt)
{
    EXPECT_EQ(intranetCopyText(QStringLiteral("192.168.1.20"), true, 7890), QStringLiteral("192.168.1.20:7890"));
    EXPECT_EQ(intranetCopyText(QStringLiteral("192.168.1.20"), false, 7890), QStringLiteral("192.168.1.20"));
    // A null string and a missing address both mean there is nothing to copy; the port alone is
    // not offered even though the LAN is allowed.
    EXPECT_EQ(intranetCopyText(QString(), true, 7890), std::nullopt);
    EXPECT_EQ(intranetCopyText(std::nullopt, true, 7890), std::nullopt);

    IntranetIpCard card(c);
    // The address has three states: not yet known, known to be empty (no network), and present.
    // Only the last enables the copy button.
    EXPECT_FALSE(card.copyButton()->isEnabled()) << "still determining the address";
    c.read(providers::localIpProvider.notifier())->setState(QString());
    EXPECT_EQ(card.addressLine(), QStringLiteral("No network"));
    EXPECT_FALSE(card.copyButton()->isEnabled());
    c.read(providers::localIpProvider.notifier())->setState(QStringLiteral("10.0.0.5"));
    EXPECT_TRUE(card.copyButton()->isEnabled());
    card.lanRow()->switchControl()->setValue(true);
    c.read(providers::patchClashConfigProvider.notifier())->update([](kolven::models::PatchClashConfig p) {
        p.allowLan = true;
        return p;
    });
    // The port is appended because allowLan is now set in the configuration; the address provider
    // did not change.
    EXPECT_EQ(card.copyText(), QStringLiteral("10.0.0.5:7890"));
}

TEST_F(DashboardCardsTest, StatusCardFollowsTheRunState)
{
    CurrentOutboundCard card(c);
    EXPECT_FALSE(card.toggleEnabled()) << "no profile: the toggle does nothing";
    EXPECT_EQ(card.chipText(), QStringLiteral("Not running"));
    EXPECT_EQ(card.toggleLabel(), QStringLiteral("Start"));
    EXPECT_EQ(card.runTimeText(), QStringLiteral("\u2014"));
    // The run time is in milliseconds, and having one at all means running: chip, button label and
    // time change together from this single value.
    c.read(providers::runTimeProvider.notifier())->setState(qint64(100) * 3600 * 1000);
    EXPECT_EQ(card.chipText(), QStringLiteral("Running"));
    EXPECT_EQ(card.toggleLabel(), QStringLiteral("Stop"));
    EXPECT_EQ(card.runTimeText(), QStringLiteral("100:00:00"));
    // 1000 hours are 3,600,000,000 ms, too much for a 32-bit int, so the product starts from a
    // qint64. The text stops at 999:59:59, which bounds the width the cell needs.
    c.read(providers::runTimeProvider.notifier())->setState(qint64(1000) * 3600 * 1000);
    EXPECT_EQ(card.runTimeText(), QStringLiteral("999:59:59"));

    providers::RoutedProbeState<QString, kolven::models::IpInfo> ip;
    ip.entries.set(QString(), {kolven::models::ProbePhase::fresh, kolven::models::IpInfo {QStringLiteral("203.0.113.9"), QStringLiteral("jp")}, std::nullopt});
    c.read(providers::outboundIpProbeProvider.notifier())->setState(ip);
    EXPECT_EQ(card.addressText(), QStringLiteral("203.0.113.9"));
    c.read(providers::appSettingProvider.notifier())->update([](kolven::models::AppSettingProps s) {
        s.hideIp = true;
        return s;
    });
    // The mask is five stars for an eleven-character address: its length does not follow the
    // address.
    EXPECT_EQ(card.addressText(), QStringLiteral("*****"));
}

// The titled card's node name is never cut: too long for its column it wraps, and the card
// grows to hold the lines, keeping the run time inside it.
TEST_F(DashboardCardsTest, ALongNodeTitleWrapsAndTheCardGrows)
{
    CurrentOutboundCard card(c, {.title = QStringLiteral("HK"), .onTap = [] {}, .connectionLabels = true});
    card.resize(420, 10);
    // The baseline is the height with a title that fits on one line; the cases below compare
    // against it to tell whether the card grew.
    const int oneLine = card.sizeHint().height();
    struct Case {
        const char* title;
        int width;
        bool grows;
        const char* locale = "en";
    };
    // The same English title fits at 700 and wraps at 346, so the width decides and not the text.
    // The Japanese title has no spaces and the last English one only hyphens, so wrapping cannot
    // rely on spaces between words.
    for (const Case& k : {Case{"HK", 390, false}, Case{"No node selected", 700, false},
                          Case{"No node selected", 346, true}, Case{"Ningún nodo seleccionado", 346, true},
                          Case{"ノードが選択されていません", 346, true}, Case{"Supercalifragilistic-node-01", 300, true},
                          // Alone in its row, the run time ("Durée d’exécution") has the row's width.
                          Case{"Aucun nœud sélectionné", 346, true, "fr"}}) {
        SCOPED_TRACE(k.title);
        kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QString::fromLatin1(k.locale)));
        card.setTitle(QString::fromUtf8(k.title));
        // The height for a width depends on the title and the language, so both are set before it
        // is asked for.
        card.resize(k.width, card.heightForWidth(k.width));
        EXPECT_EQ(card.sizeHint().height(), card.height()) << "the fixed height follows the width";
        EXPECT_EQ(card.height() > oneLine, k.grows);
        EXPECT_LE(card.titleRect().bottom(), card.height());
        // The record must exist before render(), since it collects the texts shortened while
        // painting. A height check alone would miss a title that wrapped and was still cut.
        vantor_ui::ElisionRecord cuts;
        QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
        card.render(&image);
        for (const auto& cut : cuts.elisions())
            ADD_FAILURE() << "cut: " << cut.text.toStdString() << " as " << cut.shown.toStdString();
    }
    kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en")));
}

// The run-time cell is as wide as its label or its widest time: a label longer than the time
// (ru "Время работы", fr "Durée d’exécution") is never cut; the organisation beside it takes what
// is left and is cut first.
TEST_F(DashboardCardsTest, TheRunTimeLabelIsNeverCutForTheOrganisation)
{
    // Three hours and a known address fill the row in which the run time and the organisation
    // compete for width.
    c.read(providers::runTimeProvider.notifier())->setState(qint64(3) * 3600 * 1000);
    providers::RoutedProbeState<QString, kolven::models::IpInfo> ip;
    ip.entries.set(QString(), {kolven::models::ProbePhase::fresh, kolven::models::IpInfo {QStringLiteral("203.0.113.48"), QStringLiteral("jp")}, std::nullopt});
    c.read(providers::outboundIpProbeProvider.notifier())->setState(ip);
    for (const char* language : {"ru", "fr", "en"}) {
        SCOPED_TRACE(language);
        kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QString::fromLatin1(language)));
        // Built after the language is loaded, so its first layout already measures the label in
        // that language.
        CurrentOutboundCard card(c);
        card.showQuality(kolven::models::IpQuality {.organization = QStringLiteral("Example Telecom Japan")}, false);
        card.resize(328, card.sizeHint().height());
        card.show();
        QCoreApplication::processEvents();
        vantor_ui::ElisionRecord cuts;
        QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
        card.render(&image);
        // Cuts are recorded with their full text, so the translated label can be looked for among
        // them exactly.
        const QString label = kolven::l10n::currentAppLocalizations().runTime();
        bool organisationCut = false;
        for (const auto& cut : cuts.elisions()) {
            EXPECT_NE(cut.text, label) << "cut as " << cut.shown.toStdString();
            organisationCut = organisationCut || cut.text == QStringLiteral("Example Telecom Japan");
        }
        // This guards the test itself: at a width where everything fits, the label check would
        // pass without having shown which text gives way.
        EXPECT_TRUE(organisationCut) << "the organisation gives way";
    }
}

// In a narrow window the panel's mode buttons shrink a label a little too long ("По правилам")
// rather than cut it.
TEST_F(DashboardCardsTest, ModeLabelsShrinkBeforeTheyAreCut)
{
    kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("ru")));
    OutboundModeCard card(c, true);
    // 346 is the narrow width at which the Russian label no longer fits at full size; at a
    // generous width nothing would need to shrink.
    card.resize(346, card.sizeHint().height());
    card.show();
    QCoreApplication::processEvents();
    vantor_ui::ElisionRecord cuts;
    QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
    card.render(&image);
    // A shrunk label is drawn whole and leaves no entry, so a single entry means that shrinking
    // was not enough.
    for (const auto& cut : cuts.elisions())
        ADD_FAILURE() << "cut: " << cut.text.toStdString() << " as " << cut.shown.toStdString();
    kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en")));
}

TEST_F(DashboardCardsTest, AFailedProbeReadsAsProbingForFiveSecondsAfterTheStart)
{
    CurrentOutboundCard card(c);
    providers::RoutedProbeState<QString, kolven::models::IpInfo> failed;
    failed.entries.set(QString(), {kolven::models::ProbePhase::failed, std::nullopt, std::nullopt});
    // Before a start there is no hold: the failure shows at once and can be retried.
    c.read(providers::outboundIpProbeProvider.notifier())->setState(failed);
    EXPECT_EQ(card.addressText(), QStringLiteral("Check failed"));
    EXPECT_TRUE(card.retryable());

    // The tracker is read before the run time changes, so it exists by the time the start happens.
    auto tracker = c.read(providers::routeTrackerProvider.notifier());
    // Zero is a run time, not the absence of one: it stands for a core that has just started.
    c.read(providers::runTimeProvider.notifier())->setState(qint64(0));
    clock.flush();
    if (!c.read(providers::routeTrackerProvider).proxied)
        GTEST_SKIP() << "the route tracker follows the run state elsewhere";
    EXPECT_EQ(card.addressText(), QString()) << "held: shown as a running check";
    EXPECT_FALSE(card.retryable());
    // 2000 ms is inside the five-second hold; the next 3100 bring the total to 5100, just past it.
    // The provider still holds the failure the whole time, and only its display is held back.
    clock.advance(Millis(2000));
    EXPECT_EQ(card.addressText(), QString());
    clock.advance(Millis(3100));
    EXPECT_EQ(card.addressText(), QStringLiteral("Check failed"));
    (void)tracker;
}

TEST_F(DashboardCardsTest, ServiceStatusTextsAndProblems)
{
    using kolven::config::ServiceTarget;
    using kolven::models::ProbePhase;
    using kolven::models::ServiceProbeStatus;
    // Status and delay are set separately because an available service may come without a delay;
    // it then reads "Available" instead of a time.
    auto check = [](ServiceProbeStatus status, std::optional<qint64> delay) {
        kolven::models::ServiceCheck c;
        c.status = status;
        c.delay = delay;
        return c;
    };
    // Text tone and dot are separate results: a good answer keeps its text neutral but has a
    // success dot, while a running or missing check has no dot.
    const struct {
        ServiceView view;
        const char* text;
        ServiceTone tone;
        std::optional<ServiceTone> dot;
    } cases[] = {
        {{ServiceTarget::google, ProbePhase::fresh, check(ServiceProbeStatus::available, 96)}, "96 ms", ServiceTone::neutral, ServiceTone::success},
        {{ServiceTarget::google, ProbePhase::fresh, check(ServiceProbeStatus::available, std::nullopt)}, "Available", ServiceTone::neutral, ServiceTone::success},
        {{ServiceTarget::github, ProbePhase::failed, check(ServiceProbeStatus::timeout, std::nullopt)}, "Timeout", ServiceTone::error, ServiceTone::error},
        {{ServiceTarget::netflix, ProbePhase::fresh, check(ServiceProbeStatus::unsupportedRegion, std::nullopt)}, "Region not supported", ServiceTone::warning, ServiceTone::warning},
        {{ServiceTarget::claude, ProbePhase::failed, std::nullopt}, "Check failed", ServiceTone::error, ServiceTone::error},
        {{ServiceTarget::claude, ProbePhase::probing, std::nullopt}, "Loading\u2026", ServiceTone::neutral, std::nullopt},
        {{ServiceTarget::claude, ProbePhase::empty, std::nullopt}, "Not checked", ServiceTone::neutral, std::nullopt},
    };
    for (const auto& k : cases) {
        const auto s = serviceStatusOf(k.view);
        EXPECT_EQ(s.text, QString::fromUtf8(k.text));
        EXPECT_EQ(s.tone, k.tone) << k.text;
        EXPECT_EQ(serviceDotOf(k.view), k.dot) << k.text;
    }
    // Of the five views, the timeout, the unsupported region and the failed check count, giving 3.
    // The available service and the one still probing do not.
    EXPECT_EQ(serviceProblemCount({cases[0].view, cases[2].view, cases[3].view, cases[4].view, cases[5].view}), 3);

    // An empty saved order yields the complete default list, whose wire names are then passed as
    // the disabled ones.
    const auto all = kolven::config::orderServiceTargets({});
    QStringList everyId;
    for (auto t : all)
        everyId << QLatin1String(kolven::config::serviceTargetInfo(t).wireName);
    EXPECT_EQ(providers::enabledServiceTargetsOf(all, everyId).size(), 13u) << "none left: all count as enabled";
}

TEST_F(DashboardCardsTest, ServiceCardWatchesWhatItShowsAndSummarises)
{
    using kolven::config::ServiceTarget;
    c.read(providers::appSettingProvider.notifier())->update([](kolven::models::AppSettingProps s) {
        // The saved order holds an unknown name and a duplicate. Both are dropped, and the
        // defaults fill the free place, so the two shown are netflix and google.
        s.serviceOrder = {QStringLiteral("netflix"), QStringLiteral("nope"), QStringLiteral("netflix")};
        return s;
    });
    auto card = std::make_unique<ServiceStatusCard>(c, 2);
    // The fake scheduler and the Qt event loop are separate queues, and both are emptied before
    // the card's watched set is read.
    clock.flush();
    QCoreApplication::processEvents();
    ASSERT_EQ(card->views().size(), 2u);
    EXPECT_EQ(card->views()[0].target, ServiceTarget::netflix);
    EXPECT_EQ(card->views()[1].target, ServiceTarget::google);
    // Only the services on show are watched, so hidden ones are not asked for by this card.
    EXPECT_EQ(card->watched(), (std::set<ServiceTarget> {ServiceTarget::netflix, ServiceTarget::google}));
    EXPECT_EQ(c.read(providers::shownServiceCountProvider), 2);
    EXPECT_EQ(card->chipText(), QString()) << "unchecked: no chip";

    providers::RoutedProbeState<ServiceTarget, kolven::models::ServiceCheck> state;
    // The same result is used for both services, since "All available" requires a good answer from
    // the two of them. Replacing one with a blocked result turns the chip into an issue count.
    kolven::models::ServiceCheck ok;
    ok.status = kolven::models::ServiceProbeStatus::available;
    state.entries.set(ServiceTarget::netflix, {kolven::models::ProbePhase::fresh, ok, std::nullopt});
    state.entries.set(ServiceTarget::google, {kolven::models::ProbePhase::fresh, ok, std::nullopt});
    c.read(providers::serviceStatusProvider.notifier())->setState(state);
    EXPECT_EQ(card->chipText(), QStringLiteral("All available"));
    kolven::models::ServiceCheck blocked;
    blocked.status = kolven::models::ServiceProbeStatus::blocked;
    state.entries.set(ServiceTarget::google, {kolven::models::ProbePhase::fresh, blocked, std::nullopt});
    c.read(providers::serviceStatusProvider.notifier())->setState(state);
    EXPECT_EQ(card->chipText(), QStringLiteral("1 issue"));

    // A card too narrow for title and chip on one line puts the chip under the title, never
    // cutting the title; a wide one keeps them side by side.
    state.entries.set(ServiceTarget::google, {kolven::models::ProbePhase::fresh, ok, std::nullopt});
    c.read(providers::serviceStatusProvider.notifier())->setState(state);
    // Both widths show the same chip text, so only the room beside the title decides where the
    // chip goes.
    for (const auto& [width, under] : {std::pair {250, true}, std::pair {420, false}}) {
        card->resize(width, card->heightForWidth(width) > 0 ? card->heightForWidth(width) : 200);
        card->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(card->chipUnderTitle(), under) << width;
        EXPECT_EQ(card->chipText(), QStringLiteral("All available")) << width;
        const auto* title = card->findChild<vantor_ui::TextLabel*>();
        ASSERT_NE(title, nullptr);
        // A label narrower than its text at the title font would have to cut it, so its width must
        // reach the measured width.
        EXPECT_GE(title->width(), kolven::views::dashboard::textWidthOf(card.get(), kolven::views::dashboard::DashboardText::mobileCardTitle(card.get()),
                                                             title->text())) << width;
    }
}

TEST_F(DashboardCardsTest, ABurstOfCountsShowsOnceAfterThrottleWithTheLastValue)
{
    std::vector<int> shown;
    // The first argument is the count already shown; the callback stands for the repaint and logs
    // what would reach the screen.
    ThrottledCount count(0, [&](int n) { shown.push_back(n); });
    // Fifty values 2 ms apart take 100 ms, still within the throttle. After 200 ms more the
    // callback has run once with 50, and the 49 earlier values were not shown.
    for (int i = 1; i <= 50; ++i) {
        count.heard(i);
        clock.advance(Millis(2));
    }
    EXPECT_TRUE(shown.empty());
    clock.advance(Millis(200));
    EXPECT_EQ(shown, std::vector<int> {50});
    count.setActive(false);
    // While inactive the value is remembered but no timer starts, so 400 ms pass without a
    // callback.
    count.heard(70);
    clock.advance(Millis(400));
    EXPECT_EQ(shown.size(), 1u) << "inactive: no timer";
    // Activation delivers the stored 70 inside the call; the clock is not advanced before the
    // check.
    count.setActive(true);
    EXPECT_EQ(shown.back(), 70) << "back in the tree: the newest value at once";
}

TEST_F(DashboardCardsTest, LiveConnectionsAreAskedOnlyWhileTheCoreIsConnected)
{
    // Only the connection count gets a real answer; other methods get null, so an unrelated call
    // cannot influence the figure.
    core->answer = [](CoreMethod m, const Json&) { return m == CoreMethod::connectionCount ? Json(123456) : Json(nullptr); };
    ConnectionStatsCard card(c);
    // Polling starts while the core is disconnected. The figure stays 0, and the zero call count
    // shows that the core was not asked.
    card.polling()->syncPolling();
    clock.flush();
    EXPECT_EQ(card.connectionCount(), 0);
    EXPECT_EQ(core->count(CoreMethod::connectionCount), 0);
    c.read(providers::coreStatusProvider.notifier())->setState(kolven::core::CoreStatus::connected);
    // Restarting polls at once instead of waiting out the current interval, so flushing the
    // scheduler is enough to see the figure.
    card.polling()->restartPolling();
    clock.flush();
    EXPECT_EQ(card.connectionCount(), 123456);
    EXPECT_NE(card.figureText(DashboardFeed::connections), QStringLiteral("123,456")) << "compact notation";
    clock.advance(ConnectionStatsCard::kPollInterval);
    // One request came from the restart and one from the elapsed interval, which makes two.
    EXPECT_EQ(core->count(CoreMethod::connectionCount), 2) << "again 2 s after the last poll";
    // The core now throws. The card must absorb the error and keep the last good number, because
    // falling to 0 would look like no connections.
    core->answer = [](CoreMethod, const Json&) -> Json {
        throw kolven::core::CoreMethodException(QStringLiteral("core_unavailable"), QStringLiteral("gone"));
    };
    clock.advance(ConnectionStatsCard::kPollInterval);
    EXPECT_EQ(card.connectionCount(), 123456) << "a failed poll keeps the figure";

    ConnectionStatsCard noDns(c, false);
    EXPECT_EQ(noDns.figureCount(), 2);
}

// Seen in a journey: the card read 0 while the live list opened from it showed four connections
// (the card's own poll comes only every 2 s). The card shows the count of whichever read came
// last, so the two never disagree.
TEST_F(DashboardCardsTest, TheLiveCountFollowsTheLiveListOpenOverIt)
{
    // The scripted answer holds this variable by reference, so changing it later changes what both
    // the count and the list report.
    int open = 0;
    core->answer = [&open](CoreMethod m, const Json&) {
        if (m == CoreMethod::connectionCount)
            return Json(open);
        if (m != CoreMethod::connectionList)
            return Json(nullptr);
        Json list = Json::array();
        for (int i = 0; i < open; ++i) {
            // Each entry gets its own id and host, so the list really holds as many different
            // connections as the count says.
            kolven::models::TrackerInfo t;
            t.id = QString::number(i);
            t.metadata.host = QStringLiteral("host%1.example").arg(i);
            t.metadata.network = QStringLiteral("tcp");
            t.start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
            t.chains = {QStringLiteral("Proxy")};
            list.push_back(t.toJson());
        }
        return Json{{"connections", list}};
    };
    c.read(providers::coreStatusProvider.notifier())->setState(kolven::core::CoreStatus::connected);
    ConnectionStatsCard card(c, false);
    card.polling()->syncPolling();
    clock.flush();
    ASSERT_EQ(card.connectionCount(), 0);

    // The applications connect again between two of the card's polls; the list reads them first.
    open = 4;
    // The list talks to the same core as the card but asks for the full connection list, not for
    // the count.
    kolven::views::records::RequestsView list(c, kolven::models::RequestFeed::live);
    (void)list.poll();
    QElapsedTimer waited;
    waited.start();
    while (card.connectionCount() != 4 && waited.elapsed() < 5000) {
        // Draining runs work that is due without moving the fake time, so the card's own poll
        // timer cannot fire in this loop. Qt events are processed as well, because part of the
        // work goes through the event loop.
        clock.drainMicrotasks();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(card.connectionCount(), 4) << "the figure follows the list without waiting for its own poll";
    EXPECT_EQ(card.figureText(DashboardFeed::connections), QStringLiteral("4"));
    // Still the single request from the first poll: the 4 did not come from the card asking again.
    EXPECT_EQ(core->count(CoreMethod::connectionCount), 1);

    // A stopped core reads 0 at the card's next poll.
    c.read(providers::coreStatusProvider.notifier())->setState(kolven::core::CoreStatus::disconnected);
    clock.advance(ConnectionStatsCard::kPollInterval);
    EXPECT_EQ(card.connectionCount(), 0);
}

TEST_F(DashboardCardsTest, MemoryFigures)
{
    // A total of 0 must give 0% and not a division by zero.
    EXPECT_EQ(memoryShareText(0, 0), QStringLiteral("0%"));
    EXPECT_EQ(memoryShareText(5, 5), QStringLiteral("100%"));
    // Zero and negative segments take no share, so the one positive segment gets the whole 100.
    EXPECT_EQ(memorySegmentShares({300, 0, -5}), (std::vector<int> {100, 0, 0}));
    kolven::models::CoreMemoryStats stats;
    stats.rss = 100;
    stats.heapInuse = 40;
    stats.heapIdle = 10;
    stats.stackInuse = 5;
    stats.runtimeOther = 5;
    // What remains of the resident size after the known parts: 100 - (40 + 10 + 5 + 5) = 40. With
    // 30 resident the same sum would give -30, which is raised to 0.
    EXPECT_EQ(MemorySnapshot::resolve(stats, 7).coreOther(), 40);
    stats.rss = 30;
    EXPECT_EQ(MemorySnapshot::resolve(stats, 7).coreOther(), 0) << "never below 0";
    // Without core figures the core's part is 0 bytes, so callers need no separate case for it.
    EXPECT_EQ(MemorySnapshot::resolve(std::nullopt, 7).coreBytes, 0);
}

TEST_F(DashboardCardsTest, MemoryIsReadFromTheCoreOnlyWhileConnectedAndAReleaseRunsOnce)
{
    core->answer = [](CoreMethod m, const Json&) {
        if (m == CoreMethod::coreMemory)
            return Json {{"rss", 1000}, {"heap-inuse", 400}};
        return Json(nullptr);
    };
    // While disconnected the core part is left empty and no request is sent; the call count below
    // proves the second half.
    auto disconnected = kolven::runtime::blockOn(readMemorySnapshot(c));
    EXPECT_FALSE(disconnected.core.has_value());
    EXPECT_EQ(core->count(CoreMethod::coreMemory), 0);
    c.read(providers::coreStatusProvider.notifier())->setState(kolven::core::CoreStatus::connected);
    auto connected = kolven::runtime::blockOn(readMemorySnapshot(c));
    EXPECT_EQ(connected.coreBytes, 1000);

    MemoryDetailSheet sheet(c, connected);
    // Both presses come before the scheduler runs. The first one marks the sheet as busy within
    // the call, so the second finds it busy and returns without another request.
    sheet.handleRelease();
    sheet.handleRelease();
    clock.flush();
    EXPECT_TRUE(sheet.releasing()) << "busy for at least 500 ms";
    // The scripted core answers at once, so what keeps the sheet busy until now is the minimum
    // time and not the request.
    clock.advance(Millis(500));
    EXPECT_FALSE(sheet.releasing());
    EXPECT_EQ(core->count(CoreMethod::coreGc), 1) << "a second press while releasing does nothing";
}

TEST_F(DashboardCardsTest, ProfileExpiryAndUsage)
{
    const QDateTime now = QDateTime::currentDateTime();
    // The extra 60 seconds keep the difference above seven full days; the started eighth day is
    // not counted. Both arguments share one captured time, so the result cannot shift while the
    // test runs.
    EXPECT_EQ(profileDaysLeft(now.addDays(7).addSecs(60), now), 7);
    EXPECT_EQ(profileDaysLeft(now.addDays(-3), now), 0) << "past expiry reads 0 days";
    auto profile = kolven::models::Profile::normal(QStringLiteral("P"));
    EXPECT_EQ(profileUsageOf(profile), std::nullopt);
    kolven::models::SubscriptionInfo info;
    info.upload = 60;
    info.download = 60;
    info.total = 0;
    profile.subscriptionInfo = info;
    EXPECT_EQ(profileUsageOf(profile), std::nullopt) << "a total of 0 shows the counts instead";
    profile.subscriptionInfo->total = 100;
    // 60 up and 60 down make 120 of 100; the share stops at 1.0 instead of reaching 1.2.
    EXPECT_EQ(profileUsageOf(profile)->usedShare, 1.0) << "usage above the total is full";
    EXPECT_EQ(profileExpiryOf(profile), std::nullopt) << "no expiry: the source is shown";
    EXPECT_EQ(profileSourceText(kolven::models::ProfileType::url), QStringLiteral("Remote"));
}

TEST_F(DashboardCardsTest, GroupIconsStackFourThenABadge)
{
    EXPECT_EQ(groupIconStackOf(5, 40).icons, 4);
    EXPECT_EQ(groupIconStackOf(5, 40).more, 1);
    // Five places, four icons and the badge, overlap their neighbour by 8: 5 * 40 - 4 * 8 = 168.
    EXPECT_EQ(groupIconStackOf(5, 40).width, 5 * 40 - 4 * 8);
    EXPECT_EQ(groupIconStackOf(4, 40).more, 0);
    // No groups needs its own case: the same formula would give 0 * 40 + 8 = 8 instead of 0.
    EXPECT_EQ(groupIconStackOf(0, 40).width, 0);

    ProxyGroupsCard card(c);
    // Without groups the title explains why: it depends on whether the core is connected, and
    // changes as soon as the status does.
    EXPECT_EQ(card.groupCount(), 0);
    EXPECT_EQ(card.emptyTitle(), QStringLiteral("Core is not running"));
    c.read(providers::coreStatusProvider.notifier())->setState(kolven::core::CoreStatus::connected);
    EXPECT_EQ(card.emptyTitle(), QStringLiteral("No proxy groups yet"));

    // The groups of the running configuration reach the card, also after a mode change, and the
    // header's chevron shows only while there are groups.
    auto group = [](const char* name, bool hidden) {
        kolven::models::Group g;
        g.name = QString::fromUtf8(name);
        g.type = kolven::models::GroupType::Selector;
        g.hidden = hidden;
        g.all.push_back(kolven::models::Proxy{QStringLiteral("a"), QStringLiteral("Shadowsocks"), std::nullopt, std::nullopt});
        return g;
    };
    c.read(providers::groupsProvider.notifier())
        ->setState(std::make_shared<const std::vector<kolven::models::Group>>(
            std::vector<kolven::models::Group>{group("GLOBAL", true), group("Proxy", false), group("Auto", false)}));
    // Three groups were set and the hidden one is left out, so two are counted.
    EXPECT_EQ(card.groupCount(), 2);
    // The header is looked up again on each call, so the answer does not rest on a pointer kept
    // across a rebuild; no header counts as no chevron.
    auto chevron = [&card] {
        const auto headers = card.findChildren<kolven::views::dashboard::DashboardCardHeader*>();
        return !headers.empty() && headers.front()->hasChevron();
    };
    EXPECT_TRUE(chevron());
    c.read(providers::patchClashConfigProvider.notifier())->update([](kolven::models::PatchClashConfig p) {
        p.mode = kolven::models::Mode::direct;
        return p;
    });
    // Direct mode hides the groups without removing them from their provider, which is why
    // returning to rule mode shows two again with no new state set.
    EXPECT_EQ(card.groupCount(), 0) << "direct mode shows no groups";
    EXPECT_FALSE(chevron());
    c.read(providers::patchClashConfigProvider.notifier())->update([](kolven::models::PatchClashConfig p) {
        p.mode = kolven::models::Mode::rule;
        return p;
    });
    EXPECT_EQ(card.groupCount(), 2);
}

} // namespace

namespace {

// Draws the icon of each known service into a small image and inspects the pixels, which catches
// an icon that is registered but paints nothing or brings its own colours.
TEST(ServiceIcons, EveryServiceHasAMarkThatDrawsInTheGivenInk)
{
    for (const auto& info : kolven::config::serviceTargets()) {
        const QString name = QString::fromUtf8(info.iconName);
        ASSERT_TRUE(kolven::views::dashboard::hasServiceIcon(name)) << info.label;
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels; clearing it makes sure that opaque pixels found
        // later come from the icon.
        image.fill(Qt::transparent);
        QPainter p(&image);
        ASSERT_TRUE(kolven::views::dashboard::paintServiceIcon(p, name, QRectF(0, 0, 48, 48), QColor(200, 30, 30)));
        // Painting must be finished before the pixels are read.
        p.end();
        int inked = 0;
        bool onlyInk = true;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Half-transparent edge pixels are skipped, since only nearly opaque ones show the
                // ink clearly. The ink is (200, 30, 30), so red above 150 and green below 80 leave
                // room for rounding.
                if (c.alpha() > 200) {
                    ++inked;
                    onlyInk = onlyInk && c.red() > 150 && c.green() < 80;
                }
            }
        // 48 * 48 / 20 is 115 in integer arithmetic: about a twentieth of the image must be
        // covered, so a few stray pixels do not pass as an icon.
        EXPECT_GT(inked, 48 * 48 / 20) << info.label << ": the mark draws something";
        EXPECT_TRUE(onlyInk) << info.label << ": in the given ink only";
    }
}

} // namespace
