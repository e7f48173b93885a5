/*
 * Tests configuration overrides, each held as a model plus the set of keys that are overridden.
 * The first group calls the functions on the DNS, NTP, TUN and sniffer specs without any widget.
 * The second puts an OverrideView over a section and reads the outcome from the stored
 * configuration or from the labels on screen. The third goes through the real editor page, whose
 * text is folded back when the page is left. Folding needs both the text the editor opened with
 * and the edited one, so that a key the user deleted can be told from one that was never shown.
 */
#include "ui/forms/form_fixture.h"
#include "ui/forms/selection_sheet.h"
#include "vantor_ui/controls/tonal_button.h"
#include <QTest>

#include "edrovin/edrovin_controller.h"
#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"
#include "providers/patch_setting.h"
#include "providers/stored_lists.h"
#include "ui/config_rows.h"
#include "ui/forms/form_page.h"
#include "ui/list_edit_view.h"
#include "ui/list_edit_view_quick_edit.h"
#include "vantor_ui/lists/list_row.h"
#include "views/editor/editor_page.h"
#include "views/editor/quick_edit_page.h"
#include "views/settings/override_specs.h"
#include "views/settings/override_view.h"

#include <QElapsedTimer>
#include <QThread>
#include "vantor_ui/surfaces/text_label.h"

namespace kolven::views::settings {
namespace {

using models::DnsOverrideKey;
using models::NtpOverrideKey;
using models::TunOverrideKey;
using DnsPair = OverridePair<DnsOverrideKey, models::Dns>;

// Fixture for the spec functions, which need no page or window. English is loaded up front because
// titles and messages are compared with literals.
class OverrideSpecTest : public ::testing::Test {
protected:
    OverrideSpecTest() { l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en"))); }
    const OverrideSpec<DnsOverrideKey, models::Dns>& dns = dnsOverrideSpec();
};

TEST_F(OverrideSpecTest, AddingStartsAtTheDefaultEditingKeepsTheKeysEmptyingRemoves)
{
    DnsPair pair;
    pair.model.listen = QStringLiteral("0.0.0.0:1053"); // left over, not overridden
    pair = withOverrideKey(dns, pair, DnsOverrideKey::listen);
    EXPECT_EQ(pair.model.listen, QString()) << "a new key takes the default, not what the record held";
    EXPECT_TRUE(pair.keys.contains(DnsOverrideKey::listen));

    pair = withOverrideKey(dns, pair, DnsOverrideKey::fakeIpFilter);
    // The default of the added key is replaced by a real value. Together with listen the set now
    // holds two keys.
    pair = withOverrideValue(dns, pair, DnsOverrideKey::fakeIpFilter, QStringList{QStringLiteral("+.lan")});
    EXPECT_EQ(pair.model.fakeIpFilter, QStringList{QStringLiteral("+.lan")});
    EXPECT_EQ(pair.keys.size(), 2u);

    // Writing an empty list acts as a removal: the key leaves the set and the model field returns
    // to its default, so the list is not stored as an empty override.
    pair = withOverrideValue(dns, pair, DnsOverrideKey::fakeIpFilter, QStringList{});
    EXPECT_FALSE(pair.keys.contains(DnsOverrideKey::fakeIpFilter));
    EXPECT_EQ(pair.model.fakeIpFilter, models::Dns{}.fakeIpFilter);

    pair = withOverrideKey(dns, pair, DnsOverrideKey::fallbackFilterGeoip);
    pair = withOverrideValue(dns, pair, DnsOverrideKey::fallbackFilterGeoip, false);
    EXPECT_FALSE(pair.model.fallbackFilter.geoip);
    // Several keys can be removed in one call. The nested geoip flag was just set to false and has
    // to read true again, which shows that removal restores the default as well as dropping the
    // key.
    pair = withoutOverrideKeys(dns, pair, {DnsOverrideKey::fallbackFilterGeoip, DnsOverrideKey::listen});
    EXPECT_TRUE(pair.model.fallbackFilter.geoip);
    EXPECT_EQ(pair.keys.size(), 0u);
}

TEST_F(OverrideSpecTest, SectionsFootersAndNumberChecksReadAsTheSettingsDo)
{
    const auto l10n = l10n::currentAppLocalizations();
    // Five keys give four sections, because enable and respectRules share the Options section.
    const auto sections = overrideSectionsOf(
        dns, {DnsOverrideKey::enable, DnsOverrideKey::respectRules, DnsOverrideKey::fakeIpTtl, DnsOverrideKey::nameserver,
              DnsOverrideKey::fallbackFilterDomain},
        l10n);
    QStringList titles;
    for (const auto& s : sections)
        titles << s.first;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Options"), QStringLiteral("Fake-IP"), QStringLiteral("Nameserver"),
                                   QStringLiteral("Fallback filter")}));
    // The footer joins the descriptions of the section's keys, one per line. A section whose keys
    // have none, like the second one here, gets no footer.
    EXPECT_EQ(overrideFooterOf(dns, sections[0].second, l10n),
              std::optional<QString>(l10n.statusDesc() + QLatin1Char('\n') + l10n.respectRulesDesc()));
    EXPECT_FALSE(overrideFooterOf(dns, sections[1].second, l10n));

    const OverrideNumberTexts mtu = tunOverrideSpec().fieldOf(TunOverrideKey::mtu).numberTexts;
    // The text is trimmed before it is read, so " 30 " counts as the number 30 and is refused for
    // its range. "12a" is refused for not being a number.
    EXPECT_EQ(overrideNumberIssue(QStringLiteral(" 30 "), mtu, 1280, 65535, l10n),
              std::optional<QString>(QStringLiteral("MTU must be between 1280 and 65535")));
    EXPECT_EQ(overrideNumberIssue(QStringLiteral("12a"), mtu, 1280, 65535, l10n),
              std::optional<QString>(QStringLiteral("MTU must be a number")));
    // Blank text raises no issue, and the upper bound itself is allowed: 65535 passes.
    EXPECT_FALSE(overrideNumberIssue(QStringLiteral("  "), mtu, 1280, 65535, l10n));
    EXPECT_FALSE(overrideNumberIssue(QStringLiteral("65535"), mtu, 1280, 65535, l10n));

    // TUN offers seven of its fifteen keys; the numbers lists check each item.
    const auto& tun = tunOverrideSpec();
    EXPECT_EQ(tun.values.size(), 7u);
    const auto ports = tun.fieldOf(TunOverrideKey::excludeSrcPort);
    // Five characters are enough for 65535, but 65536 is just as long, so the length limit cannot
    // stop it and the validator has to.
    EXPECT_EQ(ports.maxLength, 5);
    EXPECT_TRUE(ports.validator(QStringLiteral("65536"), l10n));
    EXPECT_FALSE(ports.validator(QStringLiteral(" 443 "), l10n));
    // The validator accepts surrounding spaces, so write has to strip them too: " 443 " is stored
    // as the number 443.
    models::ProfileTun t = tun.fieldOf(TunOverrideKey::excludeSrcPort).write({}, QStringList{QStringLiteral(" 443 ")});
    EXPECT_EQ(t.excludeSrcPort, std::vector<qint64>{443});
    const auto cc = tun.fieldOf(TunOverrideKey::congestionController);
    EXPECT_EQ(cc.choices, (QStringList{QStringLiteral("cubic"), QStringLiteral("reno"), QStringLiteral("bbr"), QStringLiteral("bbr3")}));
    EXPECT_EQ(tun.fieldOf(TunOverrideKey::dnsHijack).read(tun.defaults), OverrideValue(QStringList{QStringLiteral("any:53")}));
}

TEST_F(OverrideSpecTest, QuickEditReplacesTheShownKeysKeepsTheOthersAndDropsEmptiedOnes)
{
    const auto& ntp = ntpOverrideSpec();
    OverridePair<NtpOverrideKey, models::Ntp> pair;
    // Three keys are set up in different states: enable with a value of its own, port at its
    // default, and further down dialerProxy with an empty value.
    pair = withOverrideKey(ntp, pair, NtpOverrideKey::enable);
    pair = withOverrideValue(ntp, pair, NtpOverrideKey::enable, true);
    pair = withOverrideKey(ntp, pair, NtpOverrideKey::port);
    // An overridden key whose value is empty is not in the text, so it stays as it was.
    pair = withOverrideKey(ntp, pair, NtpOverrideKey::dialerProxy);
    const QString opening = ntp.overrideYaml(pair.model, pair.keys);
    EXPECT_TRUE(opening.contains(QStringLiteral("enable: true")));
    EXPECT_FALSE(opening.contains(QStringLiteral("dialer-proxy")));

    // port goes, server comes, enable changes.
    const auto folded = foldOverrideYaml(ntp, pair, opening, QStringLiteral("enable: false\nserver: pool.ntp.org\n"));
    // The edited text no longer has port, so the key is dropped and its field returns to the
    // default. dialerProxy is missing from the edited text as well, but it was not in the opening
    // text either, so its absence says nothing and it stays.
    EXPECT_FALSE(folded.keys.contains(NtpOverrideKey::port));
    EXPECT_TRUE(folded.keys.contains(NtpOverrideKey::server));
    EXPECT_TRUE(folded.keys.contains(NtpOverrideKey::dialerProxy));
    EXPECT_TRUE(folded.keys.contains(NtpOverrideKey::enable));
    EXPECT_FALSE(folded.model.enable);
    EXPECT_EQ(folded.model.server, QStringLiteral("pool.ntp.org"));
    EXPECT_EQ(folded.model.port, models::Ntp{}.port);

    // Text that is not a map at the top level, or that names an unknown key, throws; neither is
    // skipped in silence.
    EXPECT_ANY_THROW((void)foldOverrideYaml(ntp, pair, opening, QStringLiteral("- not a map")));
    EXPECT_ANY_THROW((void)foldOverrideYaml(ntp, pair, opening, QStringLiteral("bogus: 1")));
}

TEST_F(OverrideSpecTest, SnifferKeysStartAtTheirDefaultsAndTheProtocolsComeLastUnderTheirOwnTitle)
{
    using models::SnifferOverrideKey;
    using K = SnifferOverrideKey;
    const auto& sniffer = snifferOverrideSpec();
    // What the record held before the keys were added does not count.
    OverridePair<K, models::Sniffer> pair;
    // Each flag is set to the opposite of the value expected after adding, so the checks below
    // would fail if adding a key kept what the model already held.
    pair.model.enable = true;
    pair.model.overrideDest = false;
    pair.model.forceDnsMapping = false;
    pair.model.parsePureIp = false;
    pair.model = pair.model.withSniff(K::sniffTls, {{QStringLiteral("443")}, true});
    for (const K key : {K::enable, K::overrideDest, K::forceDnsMapping, K::parsePureIp, K::sniffTls})
        pair = withOverrideKey(sniffer, pair, key);
    EXPECT_FALSE(pair.model.enable);
    EXPECT_TRUE(pair.model.overrideDest);
    EXPECT_TRUE(pair.model.forceDnsMapping);
    EXPECT_TRUE(pair.model.parsePureIp);
    EXPECT_EQ(pair.model.sniffOf(K::sniffTls), models::SnifferConfig{}) << "a protocol starts with no ports and no destination";

    // Removed, the protocol goes back to that and leaves the set.
    pair.model = pair.model.withSniff(K::sniffTls, {{QStringLiteral("443")}, false});
    pair = withoutOverrideKeys(sniffer, pair, {K::sniffTls});
    EXPECT_FALSE(pair.keys.contains(K::sniffTls));
    EXPECT_EQ(pair.model.sniffOf(K::sniffTls), models::SnifferConfig{});

    // With every sniffer key passed in, the eight options come first and the three protocols
    // follow, eleven keys in all.
    const auto sections = overrideSectionsOf(sniffer, sniffer.values, l10n::currentAppLocalizations());
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].first, QStringLiteral("Options"));
    EXPECT_EQ(sections[0].second.size(), 8u);
    EXPECT_EQ(sections[1].first, QStringLiteral("Protocols"));
    EXPECT_EQ(sections[1].second, (std::vector<K>{K::sniffHttp, K::sniffTls, K::sniffQuic}));
}

// Adds a provider container that the page and the test share. The subscription comes after the
// container, so it is destroyed before it.
class OverrideViewTest : public ui::testing::FormTest {
protected:
    // Reads the stored configuration anew on each call, so a value kept by the caller is a
    // snapshot that later edits do not touch.
    models::PatchClashConfig patch() { return c.read(providers::patchClashConfigProvider); }

    reactive::ProviderContainer c;
    reactive::Subscription keepPatch = c.listen(providers::patchClashConfigProvider, [](const auto&) {});
};

TEST_F(OverrideViewTest, TheApplicationWideDnsPageAddsWritesRemovesAndFoldsQuickEdit)
{
    auto* view = new OverrideView(dnsOverrideSection(c, OverrideScope::appWide()));
    push(view);
    EXPECT_NE(view->emptyState(), nullptr);
    EXPECT_EQ(view->page()->title(), QStringLiteral("DNS"));

    OverrideSection& section = view->section();
    EXPECT_EQ(section.addableKeys().size(), 11u) << "application-wide, only what every profile takes";
    // A section takes and returns keys as plain ints, which lets one view serve both DNS and
    // sniffer keys. Callers have to cast the enum value that belongs to the section at hand.
    section.add(int(DnsOverrideKey::enhancedMode));
    w.settle();
    EXPECT_EQ(view->emptyState(), nullptr) << "the entry list replaces the empty state";
    EXPECT_TRUE(patch().dnsOverrideKeys.contains(DnsOverrideKey::enhancedMode));
    EXPECT_EQ(section.shownKeys(), std::vector<int>{int(DnsOverrideKey::enhancedMode)});
    QStringList texts;
    // The row is found by its visible text, which shows that the added key reached the screen and
    // not just the store.
    for (auto* label : view->findChildren<vantor_ui::TextLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("DNS mode")));

    const QString opening = section.quickEditText();
    EXPECT_TRUE(opening.startsWith(QStringLiteral("enhanced-mode:")) && opening.contains(QStringLiteral("redir-host"))) << opening.toStdString();
    // ipv6 is absent from the opening text and present in the edited one, so it is added as a
    // second overridden key, while enhancedMode only changes its value.
    section.applyQuickEdit(opening, QStringLiteral("enhanced-mode: fake-ip\nipv6: true\n"));
    EXPECT_EQ(patch().dns.enhancedMode, models::DnsMode::fakeIp);
    EXPECT_TRUE(patch().dns.ipv6);
    EXPECT_EQ(section.shownKeys().size(), 2u);
    EXPECT_ANY_THROW(section.applyQuickEdit(opening, QStringLiteral("nope: 1")));
    // A DNS key the application-wide page does not offer would be kept without effect: refused.
    try {
        section.applyQuickEdit(opening, QStringLiteral("enhanced-mode: fake-ip\nrespect-rules: true\n"));
        // Reached only when nothing was thrown. The try block is used here because the wording of
        // the error is checked too.
        ADD_FAILURE() << "a key the page does not offer was taken";
    } catch (const models::FormatError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Unknown DNS key: respect-rules"));
    }
    EXPECT_FALSE(patch().dnsOverrideKeys.contains(DnsOverrideKey::respectRules));
    EXPECT_TRUE(patch().dns.ipv6) << "a refused text stores nothing";

    // Removing the last overridden key has to bring the empty state back, so both are taken out
    // one after the other.
    section.remove(int(DnsOverrideKey::ipv6));
    section.remove(int(DnsOverrideKey::enhancedMode));
    w.settle();
    EXPECT_FALSE(patch().dns.ipv6);
    EXPECT_EQ(patch().dnsOverrideKeys.size(), 0u);
    EXPECT_NE(view->emptyState(), nullptr);
}

// The policy rows stand on a profile's DNS page only (the application-wide build lays no policy).
TEST_F(OverrideViewTest, APolicyRowCountsItsPairs)
{
    // The three map sizes cover the three forms of the subtitle: none, singular and plural.
    const struct {
        models::StringMap map;
        const char* subtitle;
    } cases[] = {
        {{}, "None"},
        {{{QStringLiteral("+.corp.example"), QStringLiteral("10.0.0.53")}}, "1 item"},
        {{{QStringLiteral("a.example"), QStringLiteral("1.1.1.1")},
          {QStringLiteral("b.example"), QStringLiteral("8.8.8.8")},
          {QStringLiteral("c.example"), QStringLiteral("9.9.9.9")}},
         "3 items"},
    };
    for (const auto& k : cases) {
        models::Profile profile;
        // The id has to match the one given to OverrideScope::profile below, because the section
        // finds its profile by that number.
        profile.id = 7;
        profile.type = models::ProfileType::custom;
        profile.overrides.dnsOverrideKeys = {DnsOverrideKey::nameserverPolicy};
        profile.overrides.dns.nameserverPolicy = k.map;
        // Each pass has a container of its own, in which the list of profiles is replaced by this
        // single one.
        reactive::ProviderContainer own({providers::profilesProvider.overrideWithValue(std::vector<models::Profile>{profile})});
        auto* view = new OverrideView(dnsOverrideSection(own, OverrideScope::profile(7)));
        push(view);
        QStringList texts;
        for (auto* label : view->findChildren<vantor_ui::TextLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("Nameserver Policy"))) << texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(texts.contains(QString::fromLatin1(k.subtitle))) << k.subtitle << ": " << texts.join(QLatin1Char('|')).toStdString();
        // The page is popped and the pending work run before the pass ends, because the container
        // the view was built on is destroyed at the end of the pass.
        w.navigator->pop();
        w.settle();
        w.flush();
    }
}

// Quick edit through the editor page the application registers: the page opens over the override
// page with the overridden entries as YAML, and leaving it folds the edit back and stores it.
class QuickEditPageTest : public OverrideViewTest {
protected:
    QuickEditPageTest()
    {
        // The library is initialized once per process, hence the check: later tests of this
        // fixture find it ready. blockOn waits until the initialization is done.
        if (!velkar::VelkarLib::isInitialized())
            runtime::blockOn(velkar::VelkarLib::init());
        editor::installQuickEditPage(c);
    }
    // This runs before the members of the base class are destroyed, so the registration is
    // withdrawn while the container it was made with still exists.
    ~QuickEditPageTest() override { editor::uninstallQuickEditPage(); }

    // Opens the page's quick edit from its bar action and waits for the text to be on screen.
    editor::EditorPage* openQuickEdit(OverrideView* view)
    {
        ui::IconButtonData action;
        for (const auto& a : view->page()->scaffold()->actions())
            if (a.tooltip == QStringLiteral("Quick edit"))
                action = a;
        // If no action has that tooltip, the default action is left with an empty callback. Null
        // is returned then, so the caller's assertion fails and an empty function is not called.
        if (!action.onPressed)
            return nullptr;
        action.onPressed();
        editor::EditorPage* page = nullptr;
        // The page is looked up again in each round, because it may not exist yet when the action
        // returns. Existing is not enough: its text also has to be loaded.
        pumpUntil([&] {
            page = w.root.findChild<editor::EditorPage*>();
            return page && page->isLoaded();
        });
        // The wait may have run out with a page that is still loading, so the condition is checked
        // once more and such a page is not handed out.
        return page && page->isLoaded() ? page : nullptr;
    }
    // The user leaves the page (its back button, Escape), as far as the page lets them: until
    // it has gone or asks something.
    void leave()
    {
        w.navigator->maybePop();
        pumpUntil([this] { return !editorShown() || topDialog() != nullptr; });
    }
    // The editor reads its text on a worker: real time passes as well as frames.
    void pumpUntil(const std::function<bool()>& done)
    {
        QElapsedTimer clock;
        clock.start();
        // The wait ends after five seconds at the latest and reports nothing itself; callers have
        // to check the state they were waiting for. The short sleep leaves the worker time to run.
        while (!done() && clock.elapsed() < 5000) {
            w.settle();
            w.flush();
            QThread::msleep(2);
        }
    }
    bool editorShown() { return w.root.findChild<editor::EditorPage*>() != nullptr; }
};

TEST_F(QuickEditPageTest, TheEditedTextIsFoldedBackWhenTheEditorIsLeftAndARefusedOneStaysUntilDiscarded)
{
    auto* view = new OverrideView(dnsOverrideSection(c, OverrideScope::appWide()));
    push(view);
    view->section().add(int(DnsOverrideKey::enhancedMode));
    view->section().add(int(DnsOverrideKey::ipv6));
    w.settle();

    editor::EditorPage* page = openQuickEdit(view);
    ASSERT_NE(page, nullptr) << "the DNS page offers no quick edit";
    EXPECT_EQ(page->titleText(), QStringLiteral("DNS"));
    EXPECT_FALSE(page->isReadOnly());
    EXPECT_TRUE(page->text().contains(QStringLiteral("redir-host"))) << page->text().toStdString();

    // ipv6 goes back to its default, the mode changes and a new key comes in.
    page->controller()->replaceText(QStringLiteral("enhanced-mode: fake-ip\nprefer-h3: true\n"));
    leave();
    EXPECT_FALSE(editorShown()) << "the page stays after a text that reads";
    EXPECT_EQ(patch().dns.enhancedMode, models::DnsMode::fakeIp);
    EXPECT_TRUE(patch().dns.preferH3);
    EXPECT_FALSE(patch().dnsOverrideKeys.contains(DnsOverrideKey::ipv6));
    // enhancedMode was added first and also stands first in the text, yet preferH3 is listed
    // before it. The order of the shown keys follows neither the order of adding nor that of the
    // text.
    EXPECT_EQ(view->section().shownKeys(),
              (std::vector<int>{int(DnsOverrideKey::preferH3), int(DnsOverrideKey::enhancedMode)}));

    // A key DNS does not have: nothing is stored; cancelled, the editor keeps the text.
    page = openQuickEdit(view);
    ASSERT_NE(page, nullptr);
    // The first line is valid on its own and would change the mode. The checks after the refusal
    // expect fakeIp still, so one bad key has to hold back the whole text.
    page->controller()->replaceText(QStringLiteral("enhanced-mode: normal\nbogus: 1\n"));
    leave();
    ASSERT_NE(topDialog(), nullptr) << "no question about discarding";
    // Answer 0 cancels the question and answer 1, used further down, confirms it. After a cancel
    // the same editor page is still open, so the pointer is used again.
    answer(0);
    ASSERT_TRUE(editorShown());
    EXPECT_TRUE(page->text().contains(QStringLiteral("bogus"))) << page->text().toStdString();
    EXPECT_EQ(patch().dns.enhancedMode, models::DnsMode::fakeIp);
    // Confirmed, the edit is dropped and the page goes.
    leave();
    ASSERT_NE(topDialog(), nullptr);
    answer(1);
    EXPECT_FALSE(editorShown());
    EXPECT_EQ(patch().dns.enhancedMode, models::DnsMode::fakeIp);

    // Leaving an untouched text asks and writes nothing.
    page = openQuickEdit(view);
    ASSERT_NE(page, nullptr);
    // The whole configuration is compared, so a write to any field, not just to the DNS ones,
    // would be noticed.
    const models::PatchClashConfig before = patch();
    leave();
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_FALSE(editorShown());
    EXPECT_EQ(patch(), before);
}

TEST_F(OverrideSpecTest, AQuickEditTextThatReadsOnlyOnceRewrittenIsTakenAsRewritten)
{
    // YAML does not allow tabs as indentation, and the DNS keys are expected at the top level, not
    // under a heading. The text below is wrong on both counts and can be folded only after both
    // have been put right.
    DnsPair pair = withOverrideKey(dns, {}, DnsOverrideKey::ipv6);
    const QString opening = dns.overrideYaml(pair.model, pair.keys);
    // Pasted with its section heading and a tab in the indentation.
    const auto folded = foldOverrideYaml(dns, pair, opening, QStringLiteral("dns:\n\tipv6: true\n"));
    EXPECT_TRUE(folded.model.ipv6);
    EXPECT_TRUE(folded.keys.contains(DnsOverrideKey::ipv6));
}

TEST_F(OverrideViewTest, TheEmptyStatesAddButtonOpensTheAddSheet)
{
    auto* view = new OverrideView(dnsOverrideSection(c, OverrideScope::appWide()));
    push(view);
    ASSERT_NE(view->emptyState(), nullptr);
    auto* add = view->emptyState()->findChild<vantor_ui::TonalButton*>();
    ASSERT_NE(add, nullptr);
    QWidget* top = add->window();
    const QPoint at = add->mapTo(top, add->rect().center());
    // The events go to the window at the button's position, not to the button itself, so the test
    // also fails if something else lies over the button and takes the press.
    QTest::mouseMove(top->windowHandle(), at);
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
    w.settle();
    EXPECT_NE(top->findChild<ui::SelectionSheetView*>(), nullptr) << "the press opens the add sheet";
}

// The kit's list row whose title reads the text, inside the widget.
vantor_ui::ListRow* rowTitled(QWidget* in, const QString& title)
{
    // Rows whose title is not a text label are passed over, and so are hidden ones. The first
    // match wins, and null means there is none.
    for (auto* row : in->findChildren<vantor_ui::ListRow*>()) {
        auto* label = qobject_cast<vantor_ui::TextLabel*>(row->title());
        if (label && label->text() == title && row->isVisibleTo(in))
            return row;
    }
    return nullptr;
}
// Accepts the null that rowTitled returns for a missing row and gives an empty string, so a
// missing row shows up as a failed comparison and not as a crash.
QString subtitleOf(vantor_ui::ListRow* row)
{
    auto* label = row ? qobject_cast<vantor_ui::TextLabel*>(row->subtitle()) : nullptr;
    return label ? label->text() : QString();
}

// A sniffed protocol's page: its "Ports" row reads "Default" without ports, like the protocol's
// own row, and its list takes one port or range per entry, of at most 11 characters, in the
// entry dialog and in quick edit alike.
TEST_F(OverrideViewTest, ASniffProtocolsPortsTakeOnePortOrRangeEachAndReadDefaultWithoutAny)
{
    using models::SnifferOverrideKey;
    models::Profile profile;
    profile.id = 7;
    profile.type = models::ProfileType::custom;
    // TLS gets two port entries below, while QUIC is only listed as overridden and keeps its
    // default, so one profile shows both forms of the subtitle.
    profile.overrides.snifferOverrideKeys = {SnifferOverrideKey::sniffTls, SnifferOverrideKey::sniffQuic};
    profile.overrides.sniffer = profile.overrides.sniffer.withSniff(
        SnifferOverrideKey::sniffTls, {{QStringLiteral("443"), QStringLiteral("8000-9000")}, std::nullopt});
    reactive::ProviderContainer own({providers::profilesProvider.overrideWithValue(std::vector<models::Profile>{profile})});
    auto* view = new OverrideView(snifferOverrideSection(own, 7));
    push(view);
    EXPECT_EQ(subtitleOf(rowTitled(view, QStringLiteral("TLS"))), QStringLiteral("2 items"));
    EXPECT_EQ(subtitleOf(rowTitled(view, QStringLiteral("QUIC"))), QStringLiteral("Default"));

    const struct {
        const char* protocol;
        const char* ports;
    } pages[] = {{"TLS", "2 items"}, {"QUIC", "Default"}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.protocol);
        vantor_ui::ListRow* row = rowTitled(view, QString::fromLatin1(p.protocol));
        ASSERT_NE(row, nullptr);
        // The click opens the protocol's own page, whose Ports row has to give the same summary as
        // the row just clicked.
        QTest::mouseClick(row, Qt::LeftButton);
        w.settle();
        auto* page = qobject_cast<ui::FormPage*>(w.navigator->currentRoute()->page());
        // The route's page may be the form page itself or a widget around it. The cast is tried
        // first because findChild looks only at descendants, not at the object it is called on.
        if (!page)
            page = w.navigator->currentRoute()->page()->findChild<ui::FormPage*>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->title(), QString::fromLatin1(p.protocol));
        EXPECT_EQ(subtitleOf(rowTitled(page, QStringLiteral("Ports"))), QString::fromLatin1(p.ports));
        EXPECT_NE(rowTitled(page, QStringLiteral("Override destination")), nullptr);
        // The protocol page has to go before the next pass, which clicks a row on the override
        // page beneath it.
        w.navigator->pop();
        w.settle();
        w.flush();
    }

    // The list the TLS page opens, as its editor is asked for it.
    std::optional<ui::ListEditRequest> request;
    // The factory records the request and returns a blank widget in place of an editor, so the
    // limits the page asks for can be checked directly.
    ui::setListEditViewFactory([&](ui::ListEditRequest r) {
        request = r;
        return new QWidget;
    });
    QTest::mouseClick(rowTitled(view, QStringLiteral("TLS")), Qt::LeftButton);
    w.settle();
    auto* tls = w.navigator->currentRoute()->page();
    QTest::mouseClick(rowTitled(tls, QStringLiteral("Ports")), Qt::LeftButton);
    w.settle();
    // The factory is shared state and its lambda refers to a local variable, so it is reset before
    // the first assertion that could leave the test early.
    ui::setListEditViewFactory({});
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->title, QStringLiteral("Ports"));
    EXPECT_EQ(request->items, (QStringList{QStringLiteral("443"), QStringLiteral("8000-9000")}));
    // Eleven characters fit the longest range, 65535-65535: five digits, a dash and five digits.
    EXPECT_EQ(request->itemMaxLength, 11);
    ASSERT_TRUE(request->itemValidator);

    const QString range = QStringLiteral("Enter a port or a range such as 443 or 8000-9000");
    // An issue of nullopt means the entry is accepted. The order of the checks shows in the
    // messages: "80,443" is reported as more than one item and the twelve characters of
    // "100000-20000" as too long, though neither is a valid port or range.
    const struct {
        const char* text;
        std::optional<QString> issue;
    } entries[] = {
        {"80", std::nullopt},
        {"80-90", std::nullopt},
        {" 8080 ", std::nullopt},
        {"0-65535", std::nullopt},
        {"65535", std::nullopt},
        {"65536", range},
        {"1-70000", range},
        {"80-", range},
        {"-80", range},
        {"80-90-100", range},
        {"80 90", range},
        {"http", range},
        {"１２３", range}, // full-width digits are no port
        {"443", QStringLiteral("Value already exists")},
        {"80,443", QStringLiteral("Value must be a single item")},
        {"80\n90", QStringLiteral("Value must be a single item")},
        {"", QStringLiteral("Value cannot be empty")},
        {"100000-20000", QStringLiteral("Value must be at most 11 characters")},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.text);
        // The text is decoded as UTF-8 because one entry holds full-width digits, which take
        // several bytes each.
        EXPECT_EQ(ui::listEntryIssue(QString::fromUtf8(e.text), request->items, std::nullopt, request->itemMaxLength,
                                     request->itemValidator),
                  e.issue);
    }
    // Editing an entry into itself is no duplicate.
    EXPECT_EQ(ui::listEntryIssue(QStringLiteral("443"), request->items, QStringLiteral("443"), 11, request->itemValidator),
              std::nullopt);

    // Quick edit of the same list: a line may hold several, a repeat counts once, and the first
    // three faulty lines are named.
    EXPECT_EQ(ui::listQuickEditParse(QStringLiteral("443\n- 80-90, 8080\n443\n\n'22'\n"), request->itemMaxLength,
                                     request->itemValidator),
              (QStringList{QStringLiteral("443"), QStringLiteral("80-90"), QStringLiteral("8080"), QStringLiteral("22")}));
    try {
        (void)ui::listQuickEditParse(QStringLiteral("443\n70000\nssh\n100000-20000\n1-2-3\n"), request->itemMaxLength,
                                     request->itemValidator);
        ADD_FAILURE() << "faulty ports were taken";
    } catch (const runtime::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Line 2: %1\nLine 3: %1\nLine 4: Value must be at most 11 characters").arg(range));
    }
}

} // namespace
} // namespace kolven::views::settings
