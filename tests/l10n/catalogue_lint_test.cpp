// Checks every translated catalogue against the English one and against the texts that are
// fixed word for word. A locale still being written is listed in catalogue_lint/pending.txt and
// is left out until it is complete.
#include "catalogue_json.h"
#include "l10n/catalogue_tables.h"
#include "l10n/message_lookup.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/strenum.h>

#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kolven::l10n {
namespace {

using Json = nlohmann::ordered_json;

// Ends in a slash, so callers append a bare file name.
const std::string kLintDir = std::string(KOLVEN_SOURCE_DIR) + "/tests/l10n/catalogue_lint/";

// A file that can't be opened gives a null Json, which the callers take as "nothing listed":
// contains() on null is false, and the pinned test skips a null document. A file that opens but
// doesn't parse throws, and so fails the test that reads it.
Json readJson(const std::string& path)
{
    std::ifstream in(path);
    if (!in.good())
        return Json();
    return Json::parse(in);
}

// Returns a copy of the "messages" object, because the parsed document is a temporary that dies
// with the statement. If the file is absent, operator[] on the null document yields null.
Json catalogue(const std::string& locale)
{
    return readJson(std::string(KOLVEN_SOURCE_DIR) + "/src/l10n/catalogue/" + locale + ".json")["messages"];
}

// The file holds locale names parted by white space, with # opening a comment that runs to the end
// of the line. If the file is absent the set is empty and every translated locale is linted.
std::set<std::string> pendingLocales()
{
    std::set<std::string> out;
    std::ifstream in(kLintDir + "pending.txt");
    for (std::string line; std::getline(in, line);) {
        // Without a # find() gives npos and substr keeps the whole line. "ja ko # later" is cut to
        // "ja ko ", which the word loop below splits into "ja" and "ko".
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        for (std::string w; words >> w;)
            out.insert(w);
    }
    return out;
}

// The translated locales the lint covers now: every locale but English that is not pending.
std::vector<std::string> lintedLocales()
{
    const std::set<std::string> pending = pendingLocales();
    std::vector<std::string> out;
    // Index 0 of the compiled tables is English, the reference itself, so the walk starts at 1.
    for (int i = 1; i < tables::localeCount(); ++i) {
        const std::string name = tables::localeName(i);
        if (!pending.count(name))
            out.push_back(name);
    }
    return out;
}

// The position of a locale in the compiled tables: 0 for English, 1 or more for a translation, -1
// for a name the tables don't have.
int localeIndex(const std::string& locale)
{
    for (int i = 0; i < tables::localeCount(); ++i) {
        if (locale == tables::localeName(i))
            return i;
    }
    return -1;
}

// "zh_CN" gives "zh"; a name without an underscore, such as "fr", comes back whole because find()
// returns npos.
std::string language(const std::string& locale) { return locale.substr(0, locale.find('_')); }

using testing::pluralChoices;
using testing::textsOf;

// The arguments an entry shows somewhere in its texts (phrase names are not arguments).
std::set<std::string> shownArguments(const Json& entry)
{
    // Each element of "args" is an array whose first item is the argument's name. A fixed text has
    // no such list, so args stays empty for it and the test below accepts every placeholder it
    // finds.
    std::set<std::string> args;
    if (entry.is_object()) {
        for (const Json& a : entry["args"])
            args.insert(a[0].get<std::string>());
    }
    // A set, so neither the number of uses nor the plural form they stand in matters: an argument
    // shown in just one form counts as shown.
    std::set<std::string> shown;
    static const std::regex placeholder("\\{([A-Za-z][A-Za-z0-9]*)\\}");
    for (const std::string& text : textsOf(entry)) {
        for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) {
            if (!entry.is_object() || args.count((*it)[1].str()))
                shown.insert((*it)[1].str());
        }
    }
    return shown;
}

// Counts occurrences that don't overlap, since the search resumes behind each match. The part must
// not be empty, or the search would never move on.
std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// Asks ICU for the plural keywords of the language without its region; Russian gives one, few,
// many and other. An ICU failure while the rules are loaded gives an empty set, which the caller
// must tell apart from a real answer.
std::set<std::string> icuCategories(const std::string& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale(language(locale).c_str()), status));
    std::set<std::string> out;
    if (U_FAILURE(status))
        return out;
    std::unique_ptr<icu::StringEnumeration> keywords(rules->getKeywords(status));
    for (const char* k = keywords->next(nullptr, status); k && U_SUCCESS(status); k = keywords->next(nullptr, status))
        out.insert(k);
    return out;
}

// The bound of 1 refuses two mistakes at once: a name the tables don't know (-1) and English (0),
// which is never linted and so can't be pending.
TEST(CatalogueLint, PendingLocalesAreCatalogueLocales)
{
    for (const std::string& p : pendingLocales()) {
        EXPECT_GE(localeIndex(p), 1) << "pending.txt names " << p << ", which is no translated catalogue";
    }
}

TEST(CatalogueLint, EveryEntryIsTranslatedWithTheEnglishArguments)
{
    const Json en = catalogue("en");
    // Texts whose line breaks are fixed word for word and differ from the English ones.
    const Json lineBreaks = readJson(kLintDir + "line_breaks.json");
    for (const std::string& locale : lintedLocales()) {
        const Json m = catalogue(locale);
        for (auto& [key, english] : en.items()) {
            // m is const, so this lookup can't add a key: the translation must already hold every
            // English key. CatalogueParity compares the key sets.
            const Json& entry = m[key];
            if (english.is_string()) {
                EXPECT_TRUE(entry.is_string()) << locale << " " << key << " has no text";
            } else {
                // contains() is false on anything but an object, so a plain string fails here
                // where English has a parameterised entry.
                EXPECT_TRUE(entry.contains("text") || entry.contains("plural")) << locale << " " << key << " has no text";
            }
            EXPECT_EQ(shownArguments(entry), shownArguments(english)) << locale << " " << key;
            // Line breaks, and with them the paragraphs, stand where the English ones do.
            const auto breaks = [](const Json& e) {
                // The highest count among the texts, not the sum, because languages differ in how
                // many plural forms they have. With one break in each form, two English and four
                // Russian forms would sum to 2 and 4, but both give 1 here.
                std::size_t n = 0;
                for (const std::string& t : textsOf(e))
                    n = std::max(n, countOf(t, "\n"));
                return n;
            };
            // line_breaks.json maps a locale to keys, and each key to its number of breaks. The
            // locale is tested first because a const lookup needs a key that exists.
            const bool pinned = lineBreaks.contains(locale) && lineBreaks[locale].contains(key);
            EXPECT_EQ(breaks(entry), pinned ? lineBreaks[locale][key].get<std::size_t>() : breaks(english))
                << locale << " " << key;
        }
    }
}

// A plural form names a category of the language's CLDR rule (ICU's keywords for it).
TEST(CatalogueLint, PluralFormsAreTheLanguagesCategories)
{
    for (const std::string& locale : lintedLocales()) {
        const std::set<std::string> categories = icuCategories(locale);
        // An empty set means ICU gave no rules; going on would report every form of the locale as
        // unknown.
        ASSERT_FALSE(categories.empty()) << locale;
        const Json m = catalogue(locale);  // the range below must not outlive its catalogue
        for (auto& [key, entry] : m.items()) {
            for (const Json& choice : pluralChoices(entry)) {
                for (auto& [form, text] : choice.items()) {
                    // "by" names the argument that chooses the form and isn't a form itself.
                    if (form != "by")
                        EXPECT_TRUE(categories.count(form)) << locale << " " << key << ": no category " << form;
                }
            }
        }
    }
}

// Works in both directions: an unlisted text must differ from the English one, and a listed one
// must equal it, so an entry of same_as_english.json that no longer holds fails as well.
TEST(CatalogueLint, NoEnglishTextIsLeftInATranslation)
{
    const Json en = catalogue("en");
    const Json allowed = readJson(kLintDir + "same_as_english.json");
    for (const std::string& locale : lintedLocales()) {
        std::set<std::string> same;
        if (allowed.contains(locale)) {
            for (const Json& k : allowed[locale])
                same.insert(k.get<std::string>());
        }
        const Json m = catalogue(locale);
        for (auto& [key, english] : en.items()) {
            // Only fixed texts are compared; entries with arguments are passed over here.
            if (!english.is_string() || !m[key].is_string())
                continue;
            const bool identical = m[key] == english;
            if (same.count(key)) {
                EXPECT_TRUE(identical) << locale << " " << key << " is listed as the English text but differs";
            } else {
                EXPECT_FALSE(identical) << locale << " " << key << " is still the English text: " << english;
            }
        }
    }
}

TEST(CatalogueLint, TypographyOfTheTranslations)
{
    const std::string noBreak = "\u00a0", narrowNoBreak = "\u202f";
    for (const std::string& locale : lintedLocales()) {
        const Json m = catalogue(locale);  // the range below must not outlive its catalogue
        for (auto& [key, entry] : m.items()) {
            for (const std::string& t : textsOf(entry)) {
                EXPECT_EQ(t.find("..."), std::string::npos) << locale << " " << key << ": three stops for an ellipsis";
                // Refused in every language, French included: the no-break space French may use is
                // U+00A0.
                EXPECT_EQ(t.find(narrowNoBreak), std::string::npos) << locale << " " << key;
                // Outside French a no-break space has no use. The continue keeps the French rules
                // below from running on other languages.
                if (language(locale) != "fr") {
                    EXPECT_EQ(t.find(noBreak), std::string::npos) << locale << " " << key << ": no-break space";
                    continue;
                }
                // French sets a space before : ; ? ! and inside guillemets; one text uses one kind.
                // (Alternatives, not a bracket: a bracket would take the UTF-8 bytes of » one by one.)
                static const std::regex ordinary(" [:;?!]| »|« "), noBreakBefore("\u00a0[:;?!]|\u00a0»|«\u00a0");
                // Fails only if both kinds occur in one text. Using ordinary spaces throughout, or
                // no-break ones throughout, passes.
                EXPECT_FALSE(std::regex_search(t, ordinary) && std::regex_search(t, noBreakBefore))
                    << locale << " " << key << " mixes no-break and ordinary spaces";
                // The product name begins with a consonant: "de KOLVEN", never "d’KOLVEN".
                static const std::regex elided("\\b[dlDL]['’]KOLVEN");
                EXPECT_FALSE(std::regex_search(t, elided)) << locale << " " << key << ": " << t;
            }
        }
    }
}

QString displayed(const Json& value) { return QString::fromStdString(value.get<std::string>()); }

// The texts fixed word for word (catalogue_lint/pinned_<locale>.json), read from the compiled
// catalogue: fixed texts whole, messages evaluated with the recorded arguments.
TEST(CatalogueLint, PinnedTextsMatchTheCompiledCatalogue)
{
    const Json en = catalogue("en");
    for (const std::string& locale : lintedLocales()) {
        // Pinned texts are optional: a locale without such a file is skipped.
        const Json pinned = readJson(kLintDir + "pinned_" + locale + ".json");
        if (pinned.is_null())
            continue;
        const int index = localeIndex(locale);
        const QString lang = QString::fromStdString(language(locale));
        for (auto& [key, text] : pinned["fixed"].items()) {
            // keyId gives -1 for an unknown key, which must not reach the table lookup as an
            // index.
            const int id = MessageLookup::keyId(QString::fromStdString(key));
            ASSERT_GE(id, 0) << key;
            const EntryData& e = tables::entry(index, id);
            // A null text means the compiled catalogue has none for this locale. It is compared as
            // an empty string, so the mismatch is reported under its key.
            EXPECT_EQ(QString::fromUtf8(e.text ? e.text : ""), displayed(text)) << locale << " " << key;
        }
        for (const Json& m : pinned["messages"]) {
            const std::string key = m["key"];
            const int id = MessageLookup::keyId(QString::fromStdString(key));
            ASSERT_GE(id, 0) << key;
            // Arguments keep their recorded order and take their type from the JSON: a string
            // becomes text, 7 a qint64, 7.5 a double. The integer test must come before the
            // fallback, which would turn whole numbers into doubles too.
            std::vector<MessageArg> args;
            for (const Json& a : m["args"]) {
                if (a.is_string())
                    args.emplace_back(displayed(a));
                else if (a.is_number_integer())
                    args.emplace_back(a.get<qint64>());
                else
                    args.emplace_back(a.get<double>());
            }
            const EntryData& e = tables::entry(index, id);
            // Evaluation needs a text to work on, so a missing one stops the test here.
            ASSERT_NE(e.text, nullptr) << locale << " " << key;
            EXPECT_EQ(evaluateEntry(e, args.data(), args.size(), lang), displayed(m["text"]))
                << locale << " " << key << " " << m["args"].dump();
        }
    }
}

} // namespace
} // namespace kolven::l10n
