#include "ui/config_rows.h"
#include "ui/validators.h"

#include "providers/settings_state.h"
#include "vantor_ui/controls/switch.h"
#include "vantor_ui/routes/popup.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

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

// Rows bound to the settings: they show the watched value and write through their callback.
TEST(ConfigRowsTest, ToggleAndOptionsFollowTheSettingAndWriteTheChoice)
{
    reactive::ProviderContainer container;
    const auto floating = providers::appSettingProvider.select(
        [](const models::AppSettingProps& s) { return s.floatingNavigationBar; });
    const auto animation = providers::appSettingProvider.select(
        [](const models::AppSettingProps& s) { return s.tabAnimation; });
    auto write = [&](auto change) {
        auto s = container.read(providers::appSettingProvider);
        change(s);
        container.read(providers::appSettingProvider.notifier())->setState(s);
    };

    std::unique_ptr<QWidget> toggle(configToggleItem(
        container, floating, [](const l10n::AppLocalizations&) { return QStringLiteral("Floating bar"); },
        [&](reactive::ProviderContainer&, bool v) { write([v](auto& s) { s.floatingNavigationBar = v; }); }));
    auto* control = toggle->findChild<vantor_ui::Switch*>();
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->value());
    // A tap writes the flipped value; the row follows the setting, so a second tap flips back.
    QTest::mouseClick(toggle.get(), Qt::LeftButton);
    EXPECT_FALSE(container.read(providers::appSettingProvider).floatingNavigationBar);
    EXPECT_FALSE(control->value());
    write([](auto& s) { s.floatingNavigationBar = true; });
    EXPECT_TRUE(control->value());

    std::vector<models::TabAnimation> chosen;
    std::unique_ptr<QWidget> options(configOptionsItem<models::TabAnimation>(
        container, animation, [](const l10n::AppLocalizations&) { return QStringLiteral("Tab animation"); },
        {models::TabAnimation::slide, models::TabAnimation::fade},
        [](const models::TabAnimation& a) {
            return a == models::TabAnimation::fade ? QStringLiteral("Fade") : QStringLiteral("Slide");
        },
        [&](reactive::ProviderContainer&, models::TabAnimation a) { chosen.push_back(a); }));
    QPointer<vantor_ui::PopupAnchor> shown(options->findChild<vantor_ui::PopupAnchor*>());
    ASSERT_TRUE(shown);
    write([](auto& s) { s.tabAnimation = models::TabAnimation::slide; });
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The value button was replaced by one showing the new value.
    EXPECT_FALSE(shown);
    EXPECT_NE(options->findChild<vantor_ui::PopupAnchor*>(), nullptr);
    EXPECT_TRUE(chosen.empty());
}

} // namespace
} // namespace kolven::ui
