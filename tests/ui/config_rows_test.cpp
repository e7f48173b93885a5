#include "ui/config_rows.h"
#include "ui/validators.h"

#include <gtest/gtest.h>

namespace kolven::ui {
namespace {

TEST(ConfigTextRuleTest, NormalisesChecksAndWritesOnlyARealChange)
{
    const l10n::AppLocalizations l10n;
    ConfigTextRule rule{.title = QStringLiteral("Mixed port"),
                        .validator = [](const QString& t, const l10n::AppLocalizations& l) { return validatePortRange(t, l); },
                        .normalize = [](const QString& t) -> std::optional<QString> { return t.trimmed(); }};
    EXPECT_EQ(rule.validate(QStringLiteral(" 7890 "), l10n), std::nullopt);
    EXPECT_EQ(rule.validate(QStringLiteral("   "), l10n), QStringLiteral("Mixed port cannot be empty"));
    EXPECT_EQ(rule.validate(std::nullopt, l10n), QStringLiteral("Mixed port cannot be empty"));
    EXPECT_TRUE(rule.validate(QStringLiteral("70000"), l10n).has_value());
    // Unchanged after normalising, or dismissed: nothing to write.
    EXPECT_EQ(rule.changeFor(QStringLiteral("7890 "), QStringLiteral("7890")), std::nullopt);
    EXPECT_EQ(rule.changeFor(std::nullopt, QStringLiteral("7890")), std::nullopt);
    EXPECT_EQ(rule.changeFor(QStringLiteral(" 7891"), QStringLiteral("7890")), QStringLiteral("7891"));
    rule.allowEmpty = true;
    EXPECT_EQ(rule.validate(QString(), l10n), std::nullopt);
}

TEST(ConfigListSummaryTest, NoneOrTheCount)
{
    const l10n::AppLocalizations l10n;
    EXPECT_EQ(configListSummary({}, l10n), QStringLiteral("None"));
    EXPECT_EQ(configListSummary({QStringLiteral("a")}, l10n), QStringLiteral("1 item"));
    EXPECT_EQ(configListSummary({QStringLiteral("a"), QStringLiteral("b")}, l10n), QStringLiteral("2 items"));
}

} // namespace
} // namespace kolven::ui
