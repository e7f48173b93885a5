/*
 * Holds the JSON catalogues to one common shape and the compiled tables to the JSON. The English
 * file is the yardstick: its keys must be in ascending order, and each locale must repeat them in
 * that order with the same kinds and arguments. A key's position in that order is also its id in
 * the compiled tables, which is why the last test can count ids while it walks the English file.
 * This rests on ordered_json, which keeps the order of the file where plain json would sort the
 * keys.
 */
#include "catalogue_json.h"
#include "l10n/catalogue_tables.h"
#include "l10n/message_lookup.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QRegularExpression>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace kolven::l10n {
namespace {

using Json = nlohmann::ordered_json;

// Written out by hand, not taken from the compiled tables, so a new locale must be added here to
// have its file compared.
const char* const kLocales[] = {"en", "es", "fr", "ja", "ko", "ru", "zh_CN"};

// EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that returns a
// value. With no file the parse then throws and ends the test.
Json readCatalogue(const std::string& locale)
{
    std::ifstream in(std::string(KOLVEN_SOURCE_DIR) + "/src/l10n/catalogue/" + locale + ".json");
    EXPECT_TRUE(in.good()) << locale;
    return Json::parse(in);
}

// Comparing these strings with < goes code unit by code unit, without regard to any language's
// sorting rules.
std::u16string utf16(const std::string& s) { return QString::fromStdString(s).toStdU16String(); }

// The shape every catalogue must share: fixed or parameterised, and the argument list.
std::string shape(const Json& entry)
{
    // Null counts as fixed, so a translation may leave a fixed text open without breaking the
    // shape. For an object the dumped argument list makes names, kinds and order all part of the
    // comparison.
    if (entry.is_null() || entry.is_string())
        return "fixed";
    return "message " + entry.at("args").dump();
}

TEST(CatalogueParity, EveryLocaleFileHasTheEnglishKeysKindsAndArguments)
{
    const Json en = readCatalogue("en");
    ASSERT_EQ(en["locale"], "en");
    const Json& messages = en["messages"];
    ASSERT_EQ(messages.size(), 1440u);
    int parameterised = 0;
    std::u16string previous;
    for (auto& [key, entry] : messages.items()) {
        EXPECT_TRUE(std::regex_match(key, std::regex("[a-z][A-Za-z0-9]*"))) << key;
        // previous starts empty, which is below any key, so the first comparison holds.
        EXPECT_LT(previous, utf16(key)) << "catalogue order at " << key;
        previous = utf16(key);
        parameterised += entry.is_object();
    }
    EXPECT_EQ(parameterised, 148);

    for (const char* locale : kLocales) {
        const Json other = readCatalogue(locale);
        EXPECT_EQ(other["locale"], locale);
        const Json& m = other["messages"];
        // Both sizes must agree before the walk below, which moves two iterators but checks only
        // one for its end.
        ASSERT_EQ(m.size(), messages.size()) << locale;
        auto e = messages.begin();
        for (auto o = m.begin(); o != m.end(); ++o, ++e) {
            // Stops at the first key out of step, since every pair after it would be misaligned
            // too.
            ASSERT_EQ(o.key(), e.key()) << locale;
            EXPECT_EQ(shape(o.value()), shape(e.value())) << locale << " " << o.key();
            // Every placeholder names an argument or a phrase of the entry.
            if (o.value().is_object()) {
                std::vector<std::string> names;
                for (const Json& a : o.value()["args"])
                    names.push_back(a[0]);
                if (o.value().contains("phrases")) {
                    for (auto& [n, p] : o.value()["phrases"].items())
                        names.push_back(n);
                }
                // Also matches names that begin with a digit, so a stray {0} is caught as an
                // unknown name.
                const std::regex placeholder("\\{([A-Za-z0-9]+)\\}");
                for (const std::string& text : testing::textsOf(o.value())) {
                    for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it)
                        EXPECT_NE(std::find(names.begin(), names.end(), (*it)[1].str()), names.end())
                            << locale << " " << o.key() << ": " << text;
                }
            }
        }
    }
}

// In "addFilters" and "addedRules" the fourth letters decide: F (0x46) is below e (0x65), though
// ignoring case would reverse them. Ids run from 0 to 1439 for the 1440 keys, and the start of a
// key, such as "abou", doesn't count as a match.
TEST(CatalogueParity, CatalogueOrderComparesCodeUnits)
{
    // An upper-case letter sorts before every lower-case one.
    EXPECT_LT(MessageLookup::keyId(u"addFilters"), MessageLookup::keyId(u"addedRules"));
    EXPECT_LT(MessageLookup::keyId(u"ipv6Desc"), MessageLookup::keyId(u"ipv6Timeout"));
    EXPECT_EQ(MessageLookup::keyId(u"about"), 0);
    EXPECT_EQ(MessageLookup::keyId(u"zhCN"), 1439);
    EXPECT_EQ(MessageLookup::keyId(u"notAKey"), -1);
    EXPECT_EQ(MessageLookup::keyId(u"abou"), -1);
}

// French puts 0 in "one" and Russian 21, 31, ...: a "one" form with a fixed "1" would be
// wrong for those counts, so their "one" forms show the count, or no number at all (a label
// chosen by the count that stands under its figure).
TEST(CatalogueParity, OneFormsOfFrenchAndRussianShowTheCount)
{
    for (const char* locale : {"fr", "ru"}) {
        const Json m = readCatalogue(locale)["messages"];
        for (auto& [key, entry] : m.items()) {
            if (!entry.is_object())
                continue;
            for (const Json& p : testing::pluralChoices(entry)) {
                if (!p.contains("one"))
                    continue;
                const std::string one = p["one"];
                // "by" names the choosing argument, so with "count" the form must contain {count}
                // or {countText}. "{count} règle" and a bare "règle" pass, while "1 règle" fails.
                const bool showsCount = one.find("{" + p["by"].get<std::string>() + "}") != std::string::npos
                                        || one.find("{countText}") != std::string::npos;
                const bool writesNumber = one.find_first_of("0123456789") != std::string::npos;
                EXPECT_TRUE(showsCount || !writesNumber)
                        << locale << " " << key;
            }
        }
    }
}

// Every entry of every compiled catalogue evaluates with its argument list to a finished
// text: no marker or placeholder is left, and English has a text for every key.
TEST(CatalogueParity, EveryCompiledEntryEvaluatesWithItsArguments)
{
    const Json en = readCatalogue("en")["messages"];
    int id = 0;
    for (auto& [key, entry] : en.items()) {
        std::vector<MessageArg> args;
        if (entry.is_object()) {
            for (const Json& a : entry["args"]) {
                // Text arguments become their own name in angle brackets, so a filled-in value
                // can't be mistaken for a placeholder in braces.
                if (a[1] == "number")
                    args.emplace_back(qint64(7));
                else
                    args.emplace_back(QStringLiteral("<%1>").arg(QString::fromStdString(a[0])));
            }
        }
        for (int locale = 0; locale < tables::localeCount(); ++locale) {
            const EntryData& e = tables::entry(locale, id);
            if (locale == 0) {
                ASSERT_NE(e.text, nullptr) << key;
            }
            // A translation may lack a text, but English, at index 0, may not.
            if (!e.text)
                continue;
            // Each entry is evaluated under all four languages, whatever its own, so it must give
            // a finished text even when the language's plural category has no form in it.
            for (const char* language : {"en", "fr", "ru", "ja"}) {
                const QString text = evaluateEntry(e, args.data(), args.size(), QString::fromLatin1(language));
                EXPECT_FALSE(text.isEmpty()) << key;
                EXPECT_FALSE(text.contains(QChar(1)) || text.contains(QChar(2))) << key;
                // Only entries with arguments are searched for leftover placeholders; braces in a
                // fixed text are plain characters.
                if (entry.is_object()) {
                    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\{[A-Za-z0-9]+\\}")))) << key;
                }
            }
        }
        if (entry.is_string()) {
            EXPECT_EQ(QString::fromUtf8(tables::entry(0, id).text), QString::fromStdString(entry.get<std::string>()))
                << key;
        }
        // Must advance once for every key, fixed or not, or later entries would be checked against
        // the wrong key.
        ++id;
    }
    EXPECT_EQ(id, tables::keyCount());
}

} // namespace
} // namespace kolven::l10n
