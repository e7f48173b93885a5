// What a failed subscription download tells the user: a web page, an empty or cut-short body,
// invalid YAML with its line, and no proxies, each in its own words.
#include "l10n/app_localizations.h"
#include "providers/profile_action.h"

#include <gtest/gtest.h>

namespace {

using kolven::models::ProfileDownload;
using kolven::providers::downloadedProfileProblem;
using kolven::providers::profileContentComplaint;

class ProfileDownloadMessages : public ::testing::Test {
protected:
    // Runs before each test, because the expected texts include English literals that would not
    // match in another language.
    ProfileDownloadMessages() { kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en"))); }
    kolven::l10n::AppLocalizations t;
};

TEST_F(ProfileDownloadMessages, BodiesThatCannotBeAProfileAreNamed)
{
    // An empty problem means the body passes. The cut-short body is 9 bytes up to the first line
    // break and 7 after it, hence 16 of 120. The second web page opens with an XML declaration, so
    // looking for a leading html tag is not enough.
    const std::pair<ProfileDownload, std::optional<QString>> cases[] = {
        {{"proxies:\n  - {name: a, type: ss}\n", {}}, std::nullopt},
        {{"  \n", {}}, t.profileBodyEmpty()},
        {{"\n<!DOCTYPE html><html><body>Sign in</body></html>", {}}, t.profileIsWebPage()},
        {{"<?xml version=\"1.0\"?>\n<html xmlns=\"x\"></html>", {}}, t.profileIsWebPage()},
        {{"proxies:\n  - {na", {{QStringLiteral("content-length"), QStringLiteral("120")}}},
         QStringLiteral("The download broke off: 16 of 120 bytes arrived.")},
        // An encoded body is measured after decoding; its length says nothing then.
        {{"proxies: []\n", {{QStringLiteral("content-length"), QStringLiteral("120")}, {QStringLiteral("content-encoding"), QStringLiteral("gzip")}}},
         std::nullopt},
    };
    for (const auto& [download, problem] : cases)
        EXPECT_EQ(downloadedProfileProblem(download), problem) << download.body.toStdString();
}

TEST_F(ProfileDownloadMessages, TheCoresComplaintSaysWhatAndWhere)
{
    EXPECT_EQ(profileContentComplaint(QStringLiteral("did not find expected '-' indicator at line 4")),
              QStringLiteral("The profile is not valid YAML (line 4): did not find expected '-' indicator"));
    EXPECT_EQ(profileContentComplaint(QStringLiteral("yaml: line 7: mapping values are not allowed in this context")),
              QStringLiteral("The profile is not valid YAML (line 7): mapping values are not allowed in this context"));
    EXPECT_EQ(profileContentComplaint(QStringLiteral("configuration has no proxies")), t.profileHasNoProxies());
    // No line number in the complaint, so it is not called invalid YAML; the core's words are kept
    // behind a general opening.
    EXPECT_EQ(profileContentComplaint(QStringLiteral("proxy 'a': unknown type")),
              QStringLiteral("The profile cannot be used: proxy 'a': unknown type"));
}

} // namespace
