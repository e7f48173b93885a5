/*
 * Checks how each section of the settings is read from JSON and written back, including documents
 * in older forms. Strict readers throw FormatError on many wrong values, while the safe readers
 * drop the damaged value, log it and keep the rest. Older keys and older value forms are turned
 * into the present fields on reading, and the written form is then read back for equality. Tests
 * that store a non-empty password run in a fixture for the sealing key, and one test outside it
 * checks that writing fails without a key.
 */
#include "models/app_setting_props.h"
#include "models/models_test_support.h"
#include "models/dav_props.h"
#include "models/hot_key_action.h"
#include "models/network_props.h"
#include "models/theme_props.h"
#include "models/window_props.h"

#include "platform/runtime/common_print.h"
#include "platform/secure/secret_box.h"

#include "support/case_names.h"

#include <gtest/gtest.h>

using namespace kolven::models;
using kolven::runtime::ScopedLogCapture;

namespace {

using kolven::test_support::j;

using SealedKey = kolven::test_support::SealingKeyTest;

using W = DashboardWidget;

} // namespace

TEST(AppSettingPropsTest, EmptyObjectReadsAllDefaults)
{
    const auto a = AppSettingProps::fromJson(j("{}"));
    // The reader's fallbacks must agree with the members' own defaults. The sizes and values below
    // also catch a default that was changed in both places at once.
    EXPECT_EQ(a, AppSettingProps {});
    EXPECT_EQ(a.dashboardWidgets.size(), 10u);
    EXPECT_EQ(a.xboardDashboardWidgets, (DashboardWidgets {W::currentOutbound, W::outboundMode, W::profiles}));
    EXPECT_EQ(a.delayTestTimeout, 8000);
    EXPECT_EQ(a.requestFeed, RequestFeed::live);
    EXPECT_EQ(a.userAgents.size(), 2);
    EXPECT_EQ(a.filters.size(), 11u);
    // Counts the written keys, so a setting added to or dropped from toJson has to be reflected
    // here.
    EXPECT_EQ(a.toJson().size(), 35u);
    EXPECT_EQ(AppSettingProps::fromJson(Json::parse(a.toJson().dump())), a);
}

// A document with old keys and the values it must give. Cases that do not touch a column expect
// its default there: fade, an expanded sidebar and the default agents.
struct LegacyKeysCase {
    const char* name;
    const char* doc;
    TabAnimation tab;
    bool sidebar;
    QStringList agents;
};

class AppSettingLegacyKeys : public ::testing::TestWithParam<LegacyKeysCase> { };

TEST_P(AppSettingLegacyKeys, ReadAsTheirNewForm)
{
    const auto& c = GetParam();
    const auto a = AppSettingProps::fromJson(j(c.doc));
    EXPECT_EQ(a.tabAnimation, c.tab);
    EXPECT_EQ(a.sidebarExpanded, c.sidebar);
    EXPECT_EQ(a.userAgents, c.agents);
}

// An old key counts only when the new key is missing from the document. A new key that is present
// but null still blocks the old one and gives the default. The custom agent is trimmed and added
// after the defaults, unless it is blank or already among them: "  mine/1" adds "mine/1". An agent
// list that is present wins even when empty, and old keys of the wrong type are ignored without an
// error.
INSTANTIATE_TEST_SUITE_P(Documents, AppSettingLegacyKeys,
    ::testing::Values(
        LegacyKeysCase{"animate to page slides", R"({"isAnimateToPage":true})", TabAnimation::slide, true, defaultUserAgents()},
        LegacyKeysCase{"new animation key wins", R"({"tabAnimation":"fade","isAnimateToPage":true})", TabAnimation::fade, true,
            defaultUserAgents()},
        LegacyKeysCase{"null animation key ignores the old one", R"({"tabAnimation":null,"isAnimateToPage":true})",
            TabAnimation::fade, true, defaultUserAgents()},
        LegacyKeysCase{"hidden labels collapse the sidebar", R"({"showLabel":false})", TabAnimation::fade, false,
            defaultUserAgents()},
        LegacyKeysCase{"null sidebar key ignores the old one", R"({"sidebarExpanded":null,"showLabel":false})",
            TabAnimation::fade, true, defaultUserAgents()},
        LegacyKeysCase{"blank custom agent adds nothing", R"({"customUserAgent":"   "})", TabAnimation::fade, true,
            defaultUserAgents()},
        LegacyKeysCase{"a default custom agent adds nothing", R"({"customUserAgent":"clash-verge/v2.4.2"})", TabAnimation::fade,
            true, defaultUserAgents()},
        LegacyKeysCase{"custom agent is appended trimmed", R"({"customUserAgent":"  mine/1"})", TabAnimation::fade, true,
            QStringList(defaultUserAgents()) << QStringLiteral("mine/1")},
        LegacyKeysCase{"agent list wins over the custom agent", R"({"customUserAgent":"mine/1","userAgents":[]})",
            TabAnimation::fade, true, {}},
        LegacyKeysCase{"wrong types are ignored", R"({"showLabel":"no","isAnimateToPage":3,"customUserAgent":5})",
            TabAnimation::fade, true, defaultUserAgents()}),
    kolven::case_tables::CaseName());

struct CardListCase {
    const char* name;
    const char* stored;
    DashboardWidgets cards;
};

class DashboardCardLists : public ::testing::TestWithParam<CardListCase> { };

// Stored names are turned into the cards to show, so old names, repeats and entries that are not
// text must not reach the result.
TEST_P(DashboardCardLists, ReadAsTheCardsShown)
{
    EXPECT_EQ(dashboardWidgetsFromJson(j(GetParam().stored)), GetParam().cards);
}

// The current outbound card is put first when the list lacks it. Both tunButton and
// systemProxyButton map to networkTakeover, and the repeat is dropped, leaving two cards from
// three names. The removed card "runTime" leaves just the leading card, whereas the unknown
// "unknownCard" brings back the whole default. The old default list is replaced by the present
// default as a whole.
INSTANTIATE_TEST_SUITE_P(Stored, DashboardCardLists,
    ::testing::Values(
        CardListCase{"current outbound always leads", R"(["outboundMode","networkSpeed"])",
            {W::currentOutbound, W::outboundMode, W::networkSpeed}},
        CardListCase{"the two proxy buttons become one takeover card", R"(["currentOutbound","tunButton","systemProxyButton"])",
            {W::currentOutbound, W::networkTakeover}},
        CardListCase{"a removed card is dropped", R"(["runTime"])", {W::currentOutbound}},
        CardListCase{"empty list keeps the current outbound", R"([])", {W::currentOutbound}},
        CardListCase{"nothing mapped falls back to the default", R"(["unknownCard"])", platformDefaultDashboardWidgets()},
        CardListCase{"the old default reads as the default",
            R"(["networkSpeed","systemProxyButton","tunButton","outboundModeV2","networkDetection","trafficUsage","intranetIp"])",
            platformDefaultDashboardWidgets()},
        CardListCase{"non-names and repeats are dropped", R"(["currentOutbound",7,"memoryInfo","memoryInfo"])",
            {W::currentOutbound, W::memoryInfo}}),
    kolven::case_tables::CaseName());

TEST(AppSettingPropsTest, MissingAndUnmappedCardListsFallBackToTheDefault)
{
    const auto& ten = platformDefaultDashboardWidgets();
    // A missing list gives the full default, unlike a stored empty list, which keeps only the
    // current outbound.
    EXPECT_EQ(dashboardWidgetsFromJson(std::nullopt), ten);
    // A panel list whose cards all fail to map also falls back to the dashboard default.
    EXPECT_EQ(AppSettingProps::fromJson(j(R"({"xboardDashboardWidgets":["gone"]})")).xboardDashboardWidgets, ten);
}

// The path is the key that the log message must name for the damaged value.
struct DamagedValueCase {
    const char* name;
    const char* doc;
    const char* path;
};

class AppSettingSalvage : public ::testing::TestWithParam<DamagedValueCase> { };

TEST_P(AppSettingSalvage, DropsOnlyTheDamagedValue)
{
    const auto& c = GetParam();
    // The capture has to exist before the read, because the message is logged during it.
    ScopedLogCapture log;
    const auto a = AppSettingProps::safeFromJson(j(c.doc));
    // autoRun stands next to the damaged key in each document and must keep its stored value,
    // while the damaged key falls back to its default.
    EXPECT_TRUE(a.autoRun);
    EXPECT_EQ(a.delayTestTimeout, 8000);
    EXPECT_EQ(a.requestFeed, RequestFeed::live);
    // The loss must be reported exactly once, under the key's own name.
    EXPECT_EQ(log.count(QStringLiteral("Discarded damaged app settings values ") + QString::fromUtf8(c.path) + ": "), 1);
}

INSTANTIATE_TEST_SUITE_P(Documents, AppSettingSalvage,
    ::testing::Values(DamagedValueCase{"timeout as text", R"({"delayTestTimeout":"5000","autoRun":true})", "delayTestTimeout"},
        DamagedValueCase{"unknown feed", R"({"requestFeed":"someday","autoRun":true})", "requestFeed"},
        DamagedValueCase{"cards as text", R"({"dashboardWidgets":"cards","autoRun":true})", "dashboardWidgets"}),
    kolven::case_tables::CaseName());

TEST(AppSettingPropsTest, LenientNumbersAndStrictFilters)
{
    // Fractions are cut off, not rounded: 5000.7 gives 5000.
    EXPECT_EQ(AppSettingProps::fromJson(j(R"({"delayTestTimeout":5000.7})")).delayTestTimeout, 5000);
    const auto widths = AppSettingProps::fromJson(j(R"({"tableColumnWidths":{"t":{"c":120}}})"));
    EXPECT_EQ(widths.tableColumnWidths.at(QStringLiteral("t")).at(QStringLiteral("c")), 120.0);
    // Filters are strict: an entry with only a label makes the whole read throw.
    EXPECT_THROW((void)AppSettingProps::fromJson(j(R"({"filters":[{"label":"x"}]})")), FormatError);
}

TEST(NetworkPropsTest, DefaultsListsAndCredentials)
{
    EXPECT_EQ(NetworkProps::fromJson(j("{}")), NetworkProps {});
    // A null document reads as the defaults, but a list that is present and empty stays empty and
    // does not bring the 17 default entries back.
    EXPECT_EQ(NetworkProps::fromJson(Json()).bypassDomain.size(), 17);
    EXPECT_TRUE(NetworkProps::fromJson(j(R"({"bypassDomain":[]})")).bypassDomain.isEmpty());

    const auto vpn = VpnProps::fromJson(j(R"({"enable":false})"));
    EXPECT_EQ(vpn.accessControlProps, AccessControlProps {});
    EXPECT_EQ(AccessControlProps::fromJson(j(R"({"mode":"acceptSelected"})")).mode, AccessControlMode::acceptSelected);
    EXPECT_THROW((void)AccessControlProps::fromJson(j(R"({"mode":"all"})")), FormatError);
    // A missing accessControlProps gives defaults, as above, but one of the wrong type throws.
    EXPECT_THROW((void)VpnProps::fromJson(j(R"({"accessControlProps":[]})")), FormatError);
    EXPECT_EQ(VpnProps::fromJson(Json::parse(vpn.toJson().dump())), vpn);

    // Credentials are a single "user:password" entry, given only when authentication is enabled
    // and the user name is not empty. An empty password still leaves the colon, and a colon in the
    // password is not escaped: "u" with "p:w" gives "u:p:w".
    struct Case {
        bool enable;
        const char* user;
        const char* password;
        QStringList credentials;
    } cases[] = {
        {true, "u", "", {QStringLiteral("u:")}},
        {true, "u", "p:w", {QStringLiteral("u:p:w")}},
        {true, "", "p", {}},
        {false, "u", "p", {}},
    };
    for (const auto& c : cases) {
        AuthenticationProps a {c.enable, QString::fromUtf8(c.user), QString::fromUtf8(c.password)};
        EXPECT_EQ(a.credentials(), c.credentials) << c.user << c.password;
    }
}

TEST_F(SealedKey, ProxyPasswordIsSealedAndNeverShown)
{
    NetworkProps n;
    n.authentication = {true, QStringLiteral("user"), QStringLiteral("hunter2")};
    const Json stored = n.toJson();
    const QString storedPassword = QString::fromStdString(stored["authentication"]["password"].get<std::string>());
    // The stored text must be recognisable as sealed, since the reader also accepts plain
    // passwords and has to tell the two apart.
    EXPECT_TRUE(kolven::secure::isSealedSecret(storedPassword));
    EXPECT_FALSE(QString::fromStdString(stored.dump()).contains(QStringLiteral("hunter2")));
    // Reading opens the sealed value again, so the field in memory holds the plain password.
    EXPECT_EQ(NetworkProps::fromJson(stored), n);
    EXPECT_FALSE(n.toString().contains(QStringLiteral("hunter2")));
    EXPECT_TRUE(n.toString().contains(QStringLiteral("password: ***")));

    // A document from before sealing still carries the plain password.
    const auto legacy = NetworkProps::fromJson(j(R"({"authentication":{"enable":true,"username":"u","password":"plain"}})"));
    EXPECT_EQ(legacy.authentication.password, QStringLiteral("plain"));
}

// Runs outside the SealedKey fixture and relies on no key being available; a key left over from
// another test would make it fail.
TEST(NetworkPropsTest, PasswordIsNotWrittenInTheClearWithoutAKey)
{
    NetworkProps n;
    EXPECT_NO_THROW((void)n.toJson()); // an empty password needs no key
    n.authentication.password = QStringLiteral("secret");
    // Writing throws instead of falling back to the plain password, so code that saves these
    // settings has to expect an exception.
    EXPECT_ANY_THROW((void)n.toJson());
}

TEST(DavPasswordTest, ScrambledFormOfOlderVersions)
{
    // An empty password encodes to empty text with no prefix, and both empty and absent stored
    // values decode to empty.
    EXPECT_EQ(encodeDavPassword({}), QString());
    EXPECT_EQ(decodeDavPassword(QString()), QString());
    EXPECT_EQ(decodeDavPassword(std::nullopt), QString());

    const QString password = QStringLiteral(u"pässwörd 密码");
    const QString a = encodeDavPassword(password);
    const QString b = encodeDavPassword(password);
    // The same password gives a different text each time, so encoded forms cannot be compared to
    // see whether a password changed; decode them first.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(QLatin1String("v1.")));
    EXPECT_EQ(decodeDavPassword(a), password);
    EXPECT_EQ(decodeDavPassword(b), password);
}

struct StoredDavPasswordCase {
    const char* name;
    const char* stored;
    const char* plain;
};

class StoredDavPassword : public ::testing::TestWithParam<StoredDavPasswordCase> { };

TEST_P(StoredDavPassword, Decodes)
{
    EXPECT_EQ(decodeDavPassword(QString::fromUtf8(GetParam().stored)), QString::fromUtf8(GetParam().plain));
}

// Only three parts separated by dots and led by "v1" count as the scrambled form. Anything else,
// such as "a.b" or a "v2" text, is taken as a plain password and returned unchanged. Once a text
// counts as scrambled, a damaged nonce or body gives an empty password, not the raw text.
INSTANTIATE_TEST_SUITE_P(Forms, StoredDavPassword,
    ::testing::Values(StoredDavPasswordCase{"plain text stays", "oldplain", "oldplain"},
        StoredDavPasswordCase{"two parts stay", "a.b", "a.b"},
        StoredDavPasswordCase{"four parts stay", "v1.a.b.c", "v1.a.b.c"},
        StoredDavPasswordCase{"other version stays", "v2.AAAA.AAAA", "v2.AAAA.AAAA"},
        StoredDavPasswordCase{"short nonce gives nothing", "v1.AAAA.AAAA", ""},
        StoredDavPasswordCase{"not base64url gives nothing", "v1.!!!!.AAAA", ""},
        StoredDavPasswordCase{"bad body gives nothing", "v1.AAAAAAAAAAAAAAAAAAAAAA==.@@", ""}),
    kolven::case_tables::CaseName());

TEST_F(SealedKey, DavPropsStoresSealedAndReadsEveryOlderForm)
{
    // The password and file name may be missing, but the uri may not, and a user that is not text
    // throws.
    const auto minimal = DAVProps::fromJson(j(R"({"uri":"https://dav","user":"me"})"));
    EXPECT_EQ(minimal.password, QString());
    EXPECT_EQ(minimal.fileName, QStringLiteral("backup.zip"));
    EXPECT_THROW((void)DAVProps::fromJson(j(R"({"user":"me"})")), FormatError);
    EXPECT_THROW((void)DAVProps::fromJson(j(R"({"uri":"u","user":3})")), FormatError);

    DAVProps d {QStringLiteral("https://dav"), QStringLiteral("me"), QStringLiteral("pw"), QStringLiteral("b.zip")};
    const Json stored = d.toJson();
    EXPECT_TRUE(kolven::secure::isSealedSecret(QString::fromStdString(stored["password"].get<std::string>())));
    EXPECT_EQ(DAVProps::fromJson(stored), d);

    // Only the password is swapped in the stored document, first for the scrambled form and then
    // for plain text. All three forms must give the same record, so the reader has to recognise
    // each by its text alone.
    Json scrambled = stored;
    scrambled["password"] = encodeDavPassword(QStringLiteral("pw")).toStdString();
    EXPECT_EQ(DAVProps::fromJson(scrambled), d);
    scrambled["password"] = "pw";
    EXPECT_EQ(DAVProps::fromJson(scrambled), d);
    EXPECT_EQ(d.toString(), QStringLiteral("DAVProps(uri: https://dav, user: me, password: ***, fileName: b.zip)"));
}

TEST(HotKeyActionTest, ReadsSetsAndDefaults)
{
    const auto exit = HotKeyAction::fromJson(j(R"({"action":"exit"})"));
    EXPECT_EQ(exit.action, HotAction::exit);
    EXPECT_FALSE(exit.key.has_value());
    EXPECT_TRUE(exit.modifiers.empty());

    // Modifiers form a set: their order in the document does not affect equality, and a repeated
    // one counts once.
    EXPECT_EQ(HotKeyAction::fromJson(j(R"({"action":"view","key":1,"modifiers":["alt","control"]})")),
        HotKeyAction::fromJson(j(R"({"action":"view","key":1,"modifiers":["control","alt"]})")));
    EXPECT_EQ(HotKeyAction::fromJson(j(R"({"action":"view","modifiers":["control","control"]})")).modifiers.size(), 1u);

    // In turn: a missing action, an unknown action, a key given as text, modifiers that are not a
    // list, and an unknown modifier.
    for (const char* doc : {R"({})", R"({"action":"fly"})", R"({"action":"view","key":"V"})",
             R"({"action":"view","modifiers":"alt"})", R"({"action":"view","modifiers":["hyper"]})"})
        EXPECT_THROW((void)HotKeyAction::fromJson(j(doc)), FormatError) << doc;

    const auto& defaults = defaultHotKeyActions();
    ASSERT_EQ(defaults.size(), 5u);
    std::vector<qint64> keys;
    for (const auto& d : defaults) {
        // Writing puts control before alt, so equal sets give the same text.
        EXPECT_EQ(d.toJson()["modifiers"].dump(), R"(["control","alt"])");
        // Every default must have a key, as it is read here without a check.
        keys.push_back(*d.key);
        EXPECT_EQ(HotKeyAction::fromJson(d.toJson()), d);
    }
    // Compared in list order, so moving a default fails here just as changing its key does.
    EXPECT_EQ(keys, (std::vector<qint64> {0x70019, 0x70016, 0x70010, 0x70013, 0x70007}));
}

TEST(WindowPropsTest, SavedSizeAndNullPositions)
{
    EXPECT_FALSE(WindowProps {}.savedSize());
    // A size counts as saved only when both sides are set; a width of 1200 with a height of 0
    // gives none.
    EXPECT_FALSE((WindowProps {1200, 0}).savedSize());
    EXPECT_EQ(*(WindowProps {1200, 800}).savedSize(), QSizeF(1200, 800));
    EXPECT_EQ(WindowProps::fromJson(j(R"({"width":900})")).width, 900.0);
    EXPECT_THROW((void)WindowProps::fromJson(j(R"({"width":"900"})")), FormatError);
    const Json written = WindowProps {1, 2}.toJson();
    // Unset positions and scale are written as explicit nulls, and the reader must take null as
    // unset again.
    EXPECT_TRUE(written["top"].is_null() && written["left"].is_null() && written["scale"].is_null());
    EXPECT_EQ(WindowProps::fromJson(written), (WindowProps {1, 2}));
}

struct ThemeLegacyCase {
    const char* name;
    const char* doc;
    ColorStyle style;
    LiquidGlassMode glass;
};

class ThemeLegacyKeys : public ::testing::TestWithParam<ThemeLegacyCase> { };

TEST_P(ThemeLegacyKeys, ReadAsTheirNewForm)
{
    const auto t = ThemeProps::fromJson(j(GetParam().doc));
    EXPECT_EQ(t.colorStyle, GetParam().style);
    EXPECT_EQ(t.liquidGlass, GetParam().glass);
}

// An old schemeVariant is used only when colorStyle is missing; a null colorStyle blocks it and
// gives vivid. The liquidGlass key did not change its name, so its reader accepts both a boolean,
// where true means standard and false means none, and the name of a mode.
INSTANTIATE_TEST_SUITE_P(Documents, ThemeLegacyKeys,
    ::testing::Values(ThemeLegacyCase{"tonal spot is soft", R"({"schemeVariant":"tonalSpot"})", ColorStyle::soft, LiquidGlassMode::ultra},
        ThemeLegacyCase{"monochrome stays", R"({"schemeVariant":"monochrome"})", ColorStyle::monochrome, LiquidGlassMode::ultra},
        ThemeLegacyCase{"null style ignores the old key", R"({"colorStyle":null,"schemeVariant":"monochrome"})", ColorStyle::vivid,
            LiquidGlassMode::ultra},
        ThemeLegacyCase{"glass on is standard", R"({"liquidGlass":true})", ColorStyle::vivid, LiquidGlassMode::standard},
        ThemeLegacyCase{"glass off is none", R"({"liquidGlass":false})", ColorStyle::vivid, LiquidGlassMode::none},
        ThemeLegacyCase{"glass by name", R"({"liquidGlass":"ultra"})", ColorStyle::vivid, LiquidGlassMode::ultra}),
    kolven::case_tables::CaseName());

TEST(ThemePropsTest, LegacyAndLenientReaders)
{
    EXPECT_FALSE(ThemeProps::safeFromJson(j("{}")).primaryColor.has_value());
    // An empty colour list is kept as stored and not refilled with defaults.
    EXPECT_TRUE(ThemeProps::fromJson(j(R"({"primaryColors":[]})")).primaryColors.empty());
    // A partial textScale object is enough, and the whole number 2 reads as 2.0.
    EXPECT_EQ(ThemeProps::fromJson(j(R"({"textScale":{"scale":2}})")).textScale.scale, 2.0);

    ScopedLogCapture log;
    const auto salvaged = ThemeProps::safeFromJson(j(R"({"themeMode":"dusk","pureBlack":true})"));
    EXPECT_TRUE(salvaged.pureBlack);
    // The unknown mode falls back to system, while pureBlack from the same document survives.
    EXPECT_EQ(salvaged.themeMode, ThemeMode::system);
    EXPECT_TRUE(log.contains(QStringLiteral("Discarded damaged theme settings values themeMode: ")));

    ThemeProps t;
    // With the top byte set this value is above the signed 32-bit maximum, so the trip through
    // JSON must keep it in a wider or unsigned type.
    t.primaryColor = 0xFF112233;
    t.colorStyle = ColorStyle::tinted;
    t.liquidGlass = LiquidGlassMode::none;
    t.fontFamily = QStringLiteral("Inter");
    EXPECT_EQ(ThemeProps::fromJson(Json::parse(t.toJson().dump())), t);
    EXPECT_TRUE(t.toString().endsWith(QStringLiteral(", fontFamily: Inter)")));
}

TEST(ProxiesStylePropsTest, StrictAndLenientValues)
{
    EXPECT_EQ(ProxiesStyleProps::fromJson(Json()), ProxiesStyleProps {});
    // Two older names are still read: the card type "expand" becomes loose and the icon style
    // "icon" becomes plain.
    const auto p = ProxiesStyleProps::fromJson(j(R"({"cardType":"expand","iconStyle":"icon"})"));
    EXPECT_EQ(p.cardType, ProxyCardType::loose);
    EXPECT_EQ(p.iconStyle, ProxiesIconStyle::plain);
    // A card type that is not text falls back to standard, whereas an unknown layout below throws.
    EXPECT_EQ(ProxiesStyleProps::fromJson(j(R"({"cardType":3,"iconStyle":"none"})")).cardType, ProxyCardType::standard);
    try {
        (void)ProxiesStyleProps::fromJson(j(R"({"layout":"roomy"})"));
        ADD_FAILURE();
    } catch (const FormatError& e) {
        // The message names the refused value and lists the accepted ones, so adding or reordering
        // a layout changes this text.
        EXPECT_EQ(e.message(), QStringLiteral("`roomy` is not one of the supported values: loose, standard, tight"));
    }
    EXPECT_EQ(ProxiesStyleProps::fromJson(p.toJson()), p);
}
