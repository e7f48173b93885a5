/*
 * Checks which locale a window settles on and that a change of it reaches the window's widgets. A
 * widget that counts language-change events stands at three depths of one window and once in a
 * separate window. Choosing a locale loads the new texts, notifies the widgets of that window and
 * emits a signal. Building widgets requires an existing QApplication.
 */
#include "l10n/app_localizations.h"
#include "l10n/intl.h"
#include "l10n/localization_scope.h"

#include <QEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace kolven::l10n {
namespace {

class LanguageCounter final : public QWidget {
public:
    using QWidget::QWidget;
    int changes = 0;
    QString seen;

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange) {
            ++changes;
            // Reads a text while the event is being handled, which shows that the new language is
            // already loaded when widgets are told.
            seen = currentAppLocalizations().itemsCount(2);
        }
        QWidget::changeEvent(event);
    }
};

class LocalizationScopeTest : public ::testing::Test {
protected:
    void SetUp() override { testing::resetLocalization(); }
    void TearDown() override { testing::resetLocalization(); }
};

TEST_F(LocalizationScopeTest, SettlesOnASupportedLocale)
{
    struct Case {
        std::optional<Locale> chosen;
        std::vector<Locale> preferred;
        const char* expected;
    };
    // A chosen locale wins over the preferred list. Otherwise the list is searched in order: de is
    // skipped and fr_CA settles on fr. By language zh_TW becomes zh_CN, and English remains when
    // nothing matches.
    const Case cases[] = {
        {std::nullopt, {}, "en"},
        {std::nullopt, {Locale(QStringLiteral("de")), Locale(QStringLiteral("fr"), QStringLiteral("CA"))}, "fr"},
        {std::nullopt, {Locale(QStringLiteral("zh"), QStringLiteral("TW"))}, "zh_CN"},
        {std::nullopt, {Locale(QStringLiteral("pt"), QStringLiteral("BR"))}, "en"},
        {Locale(QStringLiteral("ru")), {Locale(QStringLiteral("fr"))}, "ru"},
        {Locale(QStringLiteral("zh"), QStringLiteral("CN")), {}, "zh_CN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalizationScope::resolve(c.chosen, c.preferred).toString(), QString::fromLatin1(c.expected));
}

TEST_F(LocalizationScopeTest, ALocaleChangeReachesEveryWidgetOfTheWindow)
{
    LanguageCounter root;
    auto* scope = new LocalizationScope(&root, {Locale(QStringLiteral("en"), QStringLiteral("GB"))});
    // Added after the scope was built: widgets created later have to be reached too.
    auto* child = new LanguageCounter(&root);
    auto* grandChild = new LanguageCounter(child);
    LanguageCounter otherWindow;

    EXPECT_EQ(intl::defaultLocale(), QStringLiteral("en"));
    EXPECT_EQ(LocalizationScope::find(grandChild), scope);
    EXPECT_EQ(currentAppLocalizations().itemsCount(2), QStringLiteral("2 items"));
    EXPECT_EQ(root.changes, 0);

    int signalled = 0;
    QObject::connect(scope, &LocalizationScope::localeChanged, [&] { ++signalled; });
    scope->setChosenLocale(Locale(QStringLiteral("ru")));
    EXPECT_EQ(scope->locale().toString(), QStringLiteral("ru"));
    // Exactly one event each: a second would mean that a widget is notified along two routes.
    EXPECT_EQ(root.changes, 1);
    EXPECT_EQ(child->changes, 1);
    EXPECT_EQ(grandChild->changes, 1);
    EXPECT_EQ(grandChild->seen, QStringLiteral("2 элемента"));
    EXPECT_EQ(otherWindow.changes, 0);
    EXPECT_EQ(signalled, 1);
    EXPECT_EQ(scope->uiLocalizations().showMore(), AppLocalizations().showMore());

    // The same locale again changes nothing and announces nothing.
    scope->setChosenLocale(Locale(QStringLiteral("ru")));
    EXPECT_EQ(child->changes, 1);
}

} // namespace
} // namespace kolven::l10n
