/*
 * Checks the sentences that settings forms and dialogs show for a bad entry or a deletion. cases()
 * builds a table that pairs the text shown now with the text a label pasted into a generic frame
 * would give. One test runs the table through six translations and wants the two texts to differ,
 * Chinese excepted; the other runs it in English and wants them equal. The loaded locale is global
 * state: several checks are called without a localizations object, so L::load has to come before a
 * case's functions are run.
 */
#include "l10n/app_localizations.h"
#include "l10n/locale.h"
#include "models/managed_resources.h"
#include "platform/runtime/error.h"
#include "ui/dialogs.h"
#include "ui/entry_dialog.h"
#include "ui/forms/map_edit_view.h"
#include "ui/list_edit_view.h"
#include "ui/list_edit_view_quick_edit.h"
#include "views/settings/inbound_settings.h"
#include "views/settings/on_demand_view.h"
#include "views/settings/override_specs.h"
#include "views/settings/scripts_view.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>

namespace kolven::views::settings {
namespace {

using L = l10n::AppLocalizations;

// The quick edit parsers report a bad line by throwing runtime::Error, and this turns the throw
// into its message. If nothing is thrown the result is empty, which the translation test treats as
// a failure; an exception of another type passes through.
QString quickEditMessage(const std::function<void()>& parse)
{
    try {
        parse();
    } catch (const runtime::Error& e) {
        return e.message();
    }
    return {};
}

// Four ports stay valid and differ from each other, so a complaint can only come from the field
// under test.
PortTexts portsWith(PortField field, const QString& text)
{
    PortTexts texts{QStringLiteral("7890"), QStringLiteral("7891"), QStringLiteral("7892"), QStringLiteral("7893"),
                    QStringLiteral("7894")};
    // The numeric value of the field is the index into the texts, so the enumerators must follow
    // the order of the five slots.
    texts[static_cast<std::size_t>(field)] = text;
    return texts;
}

// What a form field says about a bad entry, beside what it showed when it pasted the field's
// label into a frame ("값을(를) 입력하세요", "Aucun élément (Valeur)"): every translation has a whole
// sentence of its own for each of these uses.
struct Case {
    // Printed when a check fails. It is not unique: the port and override cases repeat the same
    // words for several fields, and the printed sentence tells them apart.
    const char* use;
    // Runs the real check and returns its complaint; an empty string means the check accepted the
    // entry.
    std::function<QString(const L&)> shown;
    // Builds the comparison text from the generic tip and the field's label. It uses the
    // localizations passed in, so these must belong to the locale that is loaded.
    std::function<QString(const L&)> frame;
};

// A number row of an override page, or a list whose items are numbers: not a number, an empty
// item and a value below the range.
template <class K, class T>
void addNumberCases(std::vector<Case>& out, const OverrideSpec<K, T>& spec, K key, qint64 minimum, qint64 maximum)
{
    // Held by value because the lambdas below copy it and run long after this call has returned.
    const OverrideField<T> field = spec.fieldOf(key);
    const auto says = [field](QString text) {
        return [field, text](const L& l) {
            // A number row is judged by its own texts and range, while other kinds pass the raw
            // text to their validator. Both give an optional, and no issue becomes an empty
            // string.
            const auto issue = field.kind == OverrideFieldKind::number
                                   ? overrideNumberIssue(text, field.numberTexts, field.minimum, field.maximum, l)
                                   : field.validator(text, l);
            return issue.value_or(QString());
        };
    };
    // Keeps a reference to the spec, not a copy, so the spec must outlive the table of cases.
    const auto label = [&spec, key](const L& l) { return spec.label(key, l); };
    out.push_back({"override number, not a number", says(QStringLiteral("12a")),
                   [label](const L& l) { return l.numberTip(label(l)); }});
    // The text -1 lies below the smallest minimum passed in, which is 0, so it is out of range for
    // each field. The expected sentence takes its bounds from the arguments and not from the
    // field, so a range changed in the spec alone makes the English test fail.
    out.push_back({"override number, out of range", says(QStringLiteral("-1")), [label, minimum, maximum](const L& l) {
                       return l.numberRangeTip(label(l), QString::number(minimum), QString::number(maximum));
                   }});
    // Only a list can hold a blank item, and the sentence wanted for it is the one for "not a
    // number", not the one for an empty field.
    if (field.kind == OverrideFieldKind::list)
        out.push_back({"override number list, empty item", says(QStringLiteral(" ")),
                       [label](const L& l) { return l.numberTip(label(l)); }});
}

// Builds the table anew on each call. The texts are not made here but when a case's functions run,
// so they follow the locale loaded at that moment.
std::vector<Case> cases()
{
    // One script named "filter" already exists, so entering that name again must give the "taken"
    // sentence. The SSID "Home" and the key "geosite:cn" below do the same for their fields.
    models::Script taken;
    taken.id = 1;
    taken.label = QStringLiteral("filter");
    const std::vector<models::Script> scripts{taken};
    const QStringList ssids{QStringLiteral("Home")};
    const QSet<QString> keys{QStringLiteral("geosite:cn")};
    // Reduces an issue of the map form to its text, because the table compares sentences only. The
    // last parameter holds the keys already in use and hides the script of the same name above.
    const auto mapIssue = [](const QString& key, const QString& value, const QSet<QString>& taken) {
        const auto issue = ui::MapEntryForm::issueOf(key, value, std::nullopt, taken);
        return issue ? issue->text : QString();
    };
    // The length limits decide which sentence appears. "abcdefghij" has ten letters, so a limit of
    // 8 or 4 refuses it and that limit is the number quoted in the sentence. mapQuickEditParse
    // takes the key limit first and the value limit second: 4 and 100 make a long key fail, 100
    // and 4 a long value. The quick edit sentences are also wrapped with the line number, 1 here
    // because the text has a single line.
    std::vector<Case> out = {
        {"URL dialog, empty", [](const L&) { return ui::Dialogs::urlIssue(QString(), {}).value_or(QString()); },
         [](const L& l) { return l.emptyTip(l.url()); }},
        {"URL dialog, not a URL", [](const L&) { return ui::Dialogs::urlIssue(QStringLiteral("not a link"), {}).value_or(QString()); },
         [](const L& l) { return l.urlTip(l.url()); }},
        {"age key dialog", [](const L&) { return ui::Dialogs::ageSecretKeyIssue(QStringLiteral(" ")).value_or(QString()); },
         [](const L& l) { return l.emptyTip(l.ageSecretKey()); }},
        {"entry dialog", [](const L&) { return ui::EntryDialog::check({}, QString()).value_or(QString()); },
         [](const L& l) { return l.emptyTip(l.value()); }},
        {"list entry, empty", [](const L&) { return ui::listEntryIssue(QString(), {}, std::nullopt, 0, {}).value_or(QString()); },
         [](const L& l) { return l.emptyTip(l.value()); }},
        {"list entry, taken",
         [](const L&) { return ui::listEntryIssue(QStringLiteral("a"), {QStringLiteral("a")}, std::nullopt, 0, {}).value_or(QString()); },
         [](const L& l) { return l.existsTip(l.value()); }},
        {"list entry, two values",
         [](const L&) { return ui::listEntryIssue(QStringLiteral("a, b"), {}, std::nullopt, 0, {}).value_or(QString()); },
         [](const L& l) { return l.singleValueTip(l.value()); }},
        {"list entry, too long",
         [](const L&) { return ui::listEntryIssue(QStringLiteral("abcdefghij"), {}, std::nullopt, 8, {}).value_or(QString()); },
         [](const L& l) { return l.maxLengthTip(l.value(), 8); }},
        {"map entry, empty key", [mapIssue](const L&) { return mapIssue(QStringLiteral(" "), QStringLiteral("v"), {}); },
         [](const L& l) { return l.emptyTip(l.key()); }},
        {"map entry, taken key", [mapIssue, keys](const L&) { return mapIssue(QStringLiteral("geosite:cn"), QStringLiteral("v"), keys); },
         [](const L& l) { return l.existsTip(l.key()); }},
        {"map entry, empty value", [mapIssue](const L&) { return mapIssue(QStringLiteral("k"), QStringLiteral(" "), {}); },
         [](const L& l) { return l.emptyTip(l.value()); }},
        {"map quick edit, long key",
         [](const L&) { return quickEditMessage([] { (void)ui::mapQuickEditParse(QStringLiteral("abcdefghij: v"), 4, 100); }); },
         [](const L& l) { return l.lineIssueTip(QStringLiteral("1"), l.maxLengthTip(l.key(), 4)); }},
        {"map quick edit, long value",
         [](const L&) { return quickEditMessage([] { (void)ui::mapQuickEditParse(QStringLiteral("k: abcdefghij"), 100, 4); }); },
         [](const L& l) { return l.lineIssueTip(QStringLiteral("1"), l.maxLengthTip(l.value(), 4)); }},
        {"list quick edit, long value",
         [](const L&) { return quickEditMessage([] { (void)ui::listQuickEditParse(QStringLiteral("abcdefghij"), 4, {}); }); },
         [](const L& l) { return l.lineIssueTip(QStringLiteral("1"), l.maxLengthTip(l.value(), 4)); }},
        {"SSID, empty", [ssids](const L& l) { return ssidIssue(QString(), ssids, std::nullopt, l).value_or(QString()); },
         [](const L& l) { return l.emptyTip(QStringLiteral("SSID")); }},
        {"SSID, taken", [ssids](const L& l) { return ssidIssue(QStringLiteral("Home"), ssids, std::nullopt, l).value_or(QString()); },
         [](const L& l) { return l.existsTip(QStringLiteral("SSID")); }},
        {"script name, empty", [scripts](const L& l) { return scriptNameIssue(QStringLiteral(" "), scripts, std::nullopt, l).value_or(QString()); },
         [](const L& l) { return l.emptyTip(l.name()); }},
        {"script name, taken",
         [scripts](const L& l) { return scriptNameIssue(QStringLiteral("filter"), scripts, std::nullopt, l).value_or(QString()); },
         [](const L& l) { return l.existsTip(l.name()); }},
        // The icon picker forgets a recent icon by its name.
        {"forget an icon", [](const L& l) { return l.deleteIconTip(QStringLiteral("Google")); },
         [](const L& l) { return l.deleteTip(QStringLiteral("Google")); }},
    };
    // Validates one field with the other four filled in, since validatePort takes the whole set of
    // texts. Field and text are captured by value because the loop variable below is gone when the
    // case runs.
    const auto port = [](PortField field, QString text) {
        return [field, text](const L& l) { return validatePort(field, portsWith(field, text), l).value_or(QString()); };
    };
    for (PortField field : {PortField::mixed, PortField::http, PortField::socks, PortField::redir, PortField::tproxy}) {
        out.push_back({"port form, empty", port(field, QString()), [field](const L& l) { return l.emptyTip(portFieldLabel(field, l)); }});
        out.push_back({"port form, not a number", port(field, QStringLiteral("78a")),
                       [field](const L& l) { return l.numberTip(portFieldLabel(field, l)); }});
        // 80 is a proper number but below the lowest port allowed, 1024, and it matches none of
        // the other four ports, so the range is the only thing wrong with it.
        out.push_back({"port form, out of range", port(field, QStringLiteral("80")),
                       [field](const L& l) { return l.portTip(portFieldLabel(field, l)); }});
    }
    for (auto key : {models::DnsOverrideKey::listenRoutingMark, models::DnsOverrideKey::ipv6Timeout,
                     models::DnsOverrideKey::cacheMaxSize, models::DnsOverrideKey::fakeIpTtl})
        addNumberCases(out, dnsOverrideSpec(), key, 0, 2147483647);
    addNumberCases(out, tunOverrideSpec(), models::TunOverrideKey::mtu, 1280, 65535);
    addNumberCases(out, tunOverrideSpec(), models::TunOverrideKey::udpTimeout, 1, 2147483647);
    // 4294967295 does not fit a signed 32-bit integer, which is why the bounds of addNumberCases
    // are qint64.
    addNumberCases(out, tunOverrideSpec(), models::TunOverrideKey::includeUid, 0, 4294967295LL);
    addNumberCases(out, tunOverrideSpec(), models::TunOverrideKey::excludeUid, 0, 4294967295LL);
    addNumberCases(out, tunOverrideSpec(), models::TunOverrideKey::excludeSrcPort, 1, 65535);
    addNumberCases(out, tunOverrideSpec(), models::TunOverrideKey::excludeDstPort, 1, 65535);
    addNumberCases(out, ntpOverrideSpec(), models::NtpOverrideKey::port, 1, 65535);
    addNumberCases(out, ntpOverrideSpec(), models::NtpOverrideKey::interval, 1, 2147483647);
    // Deleting what is selected: rules and proxy groups by their own sentence, a list's entries
    // naming the list in quotes.
    out.push_back({"delete selected rules", [](const L& l) { return l.deleteSelectedRulesTip(); },
                   [](const L& l) { return l.deleteMultipTip(l.rule()); }});
    out.push_back({"delete selected proxy groups", [](const L& l) { return l.deleteSelectedProxyGroupsTip(); },
                   [](const L& l) { return l.deleteMultipTip(l.proxyGroup()); }});
    out.push_back({"delete selected list entries", [](const L& l) { return l.deleteSelectedItemsTip(l.routeAddress()); },
                   [](const L& l) { return l.deleteMultipTip(l.routeAddress()); }});
    return out;
}

TEST(FieldSentencesTest, EveryTranslationSaysItInASentenceOfItsOwnNotALabelPastedIntoAFrame)
{
    // Korean writes both particles when it cannot know the label's last sound: 을(를), 이(가), 은(는).
    const QRegularExpression bothParticles(QStringLiteral("\\((을|를|이|가|은|는)\\)"));
    for (const char* locale : {"es", "fr", "ja", "ko", "ru", "zh_CN"}) {
        L::load(l10n::Locale::fromSubtags(QString::fromLatin1(locale)));
        // Taken after the load, so that it belongs to this round's locale.
        const L l10n = l10n::currentAppLocalizations();
        for (const Case& c : cases()) {
            const QString shown = c.shown(l10n);
            // An empty text would pass both checks below, as it differs from the frame and holds
            // no particle, so it has to be ruled out first.
            ASSERT_FALSE(shown.isEmpty()) << locale << ": " << c.use;
            // Chinese takes a label as it stands: its sentence may read as the frame did.
            if (QString::fromLatin1(locale) != QStringLiteral("zh_CN"))
                EXPECT_NE(shown, c.frame(l10n)) << locale << ": " << c.use << " pastes a label: " << shown.toStdString();
            // Runs for the other languages as well, where the Korean pattern has nothing to match.
            EXPECT_FALSE(shown.contains(bothParticles)) << locale << ": " << c.use << ": " << shown.toStdString();
        }
    }
    // The locale outlives this test, so English is put back for tests that run later in the same
    // process.
    L::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
}

// English keeps its texts word for word: the field's label, then what is wrong with it.
TEST(FieldSentencesTest, EnglishReadsAsBefore)
{
    // Loaded here as well, so the result does not depend on which test ran before.
    L::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    const L l10n = l10n::currentAppLocalizations();
    for (const Case& c : cases())
        EXPECT_EQ(c.shown(l10n), c.frame(l10n)) << c.use;
}

} // namespace
} // namespace kolven::views::settings
