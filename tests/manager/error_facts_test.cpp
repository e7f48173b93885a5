// A failed profile download reads, in the user's language, what was wrong and where.
#include "manager/error_facts.h"

#include "core/core_errors.h"
#include "models/profile_content_error.h"

#include <gtest/gtest.h>

using namespace kolven;
using models::ProfileContentError;
using Reason = ProfileContentError::Reason;

namespace {

// The hooks and the loaded language are global to the process. TearDown clears the hooks and loads
// English again, because a test here ends in French and later tests would otherwise inherit it.
class ErrorFactsTest : public ::testing::Test {
protected:
    void SetUp() override { manager::installUserFacingErrorHooks(); }
    void TearDown() override
    {
        l10n::setUserFacingErrorHooks({});
        l10n::AppLocalizations::load(l10n::Locale(QStringLiteral("en")));
    }
    // Reads the localizations at the time of the call, so the same exception can be shown again
    // after a language change.
    static QString shown(const std::exception_ptr& e) { return l10n::userFacingErrorMessage(e, l10n::currentAppLocalizations()); }
};

TEST_F(ErrorFactsTest, ProfileContentFailuresReadInTheUsersLanguage)
{
    const auto syntax = std::make_exception_ptr(ProfileContentError::fromCheck("did not find expected '-' indicator at line 4"));
    // precheck yields a result only for content it rejects, so it may be dereferenced here only
    // because each input given to it is one that fails.
    const auto page = std::make_exception_ptr(*ProfileContentError::precheck("<html><body>Sign in</body></html>"));
    const auto empty = std::make_exception_ptr(*ProfileContentError::precheck(""));
    const auto goSyntax = std::make_exception_ptr(ProfileContentError::fromCheck("yaml: line 7: mapping values are not allowed in this context"));
    // The XML declaration comes before the html tag, so the page has to be recognised by more than
    // its first characters.
    const auto xhtml = std::make_exception_ptr(*ProfileContentError::precheck("<?xml version=\"1.0\"?>\n<html xmlns=\"x\"></html>"));
    const auto noProxies = std::make_exception_ptr(ProfileContentError::fromCheck("configuration has no proxies"));
    // Text that is neither a YAML complaint nor the no-proxies message is kept whole behind a
    // general sentence.
    const auto unusable = std::make_exception_ptr(ProfileContentError::fromCheck("proxy 'a': unknown type"));

    l10n::AppLocalizations::load(l10n::Locale(QStringLiteral("en")));
    // t holds the English texts, so the comparison with it has to come before the switch to
    // French.
    const auto t = l10n::currentAppLocalizations();
    EXPECT_EQ(shown(syntax), "The profile is not valid YAML at line 4: did not find expected '-' indicator");
    EXPECT_EQ(shown(goSyntax), "The profile is not valid YAML at line 7: mapping values are not allowed in this context");
    EXPECT_EQ(shown(noProxies), t.profileHasNoProxies());
    EXPECT_EQ(shown(unusable), "This is not a proxy configuration: proxy 'a': unknown type");
    EXPECT_TRUE(shown(page).startsWith("The address answered with a web page")) << shown(page).toStdString();
    EXPECT_EQ(shown(xhtml), shown(page));
    EXPECT_TRUE(shown(empty).startsWith("The server sent an empty profile")) << shown(empty).toStdString();

    // The exceptions were made before this switch and still read in French: they carry the facts,
    // and the sentence is built when shown.
    l10n::AppLocalizations::load(l10n::Locale(QStringLiteral("fr")));
    EXPECT_TRUE(shown(syntax).startsWith(QStringLiteral("Le profil n’est pas du YAML valide à la ligne 4"))) << shown(syntax).toStdString();
    EXPECT_TRUE(shown(page).startsWith(QStringLiteral("L’adresse a répondu par une page web"))) << shown(page).toStdString();
}

TEST_F(ErrorFactsTest, CoreFailuresAndForeignErrorsKeepTheirWords)
{
    // Only the message is shown; the code "config_rejected" does not appear in it.
    EXPECT_EQ(shown(std::make_exception_ptr(core::CoreMethodException("config_rejected", "the core's words"))), "the core's words");
    EXPECT_EQ(shown(std::make_exception_ptr(std::runtime_error("plain"))), "plain");
    // A foreign exception yields no facts, which leaves its own what() text as the message.
    EXPECT_FALSE(manager::errorFactsOf(std::make_exception_ptr(std::runtime_error("plain"))));
}

} // namespace
