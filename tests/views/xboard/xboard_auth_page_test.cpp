// The sign-in page and its forms against the simulated panel: what each form checks before it
// sends anything, and the e-mail code's 60-second resend countdown on the fake clock.
#include "xboard_screen_world.h"

#include "vantor_ui/controls/checkbox.h"
#include "vantor_ui/controls/text_field.h"
#include "xboard/credential_store.h"
#include "xboard/xboard_errors.h"
#include "views/xboard/xboard_auth_page.h"
#include "views/xboard/xboard_texts.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/sheets/form_sheet.h"
#include "vantor_ui/routes/page_transition.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace kolven::views::xboard {
namespace {

using kolven::runtime::blockOn;
using kolven::runtime::Millis;
using kolven::xboard::testing::DemoPanel;
using kolven::xboard::testing::pumpUntil;
using Mode = XBoardAuthPage::Mode;

struct XBoardAuthPageTest : testing::XBoardScreenWorld {
    std::unique_ptr<XBoardAuthPage> page(Mode mode)
    {
        auto made = std::make_unique<XBoardAuthPage>(*container, world.controller, mode, QString());
        if (mode != Mode::login)
            EXPECT_TRUE(pumpUntil([&] { return made->settings().has_value(); })) << "the form never had its settings";
        return made;
    }
};

TEST_F(XBoardAuthPageTest, EachFormChecksItsInputBeforeSendingAnything)
{
    const l10n::AppLocalizations t = l10n::currentAppLocalizations();
    struct Case {
        Mode mode;
        const char* email;
        const char* password;
        const char* confirm;
        const char* code;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {Mode::login, "user@example", "secret12", "", "", t.xboardInvalidEmail()},
        {Mode::login, " user@example.com ", "", "", "", t.passwordEmpty()},
        // Seven characters sign in, but no form takes them as a new password.
        {Mode::login, "user@example.com", "1234567", "", "", std::nullopt},
        {Mode::reset, "user@example.com", "1234567", "1234567", "123456", t.xboardPasswordLength()},
        {Mode::registration, "user@example.com", "1234567", "1234567", "123456", t.xboardPasswordLength()},
        {Mode::reset, "user@example.com", "12345678", "12345679", "123456", t.xboardPasswordMismatch()},
        // The demo panel asks for the e-mail code at registration too.
        {Mode::registration, "user@example.com", "12345678", "12345678", "12345a", t.xboardInvalidCode()},
        {Mode::reset, "user@example.com", "12345678", "12345678", "12345", t.xboardInvalidCode()},
        {Mode::reset, "user@example.com", "12345678", "12345678", " 123456 ", std::nullopt},
        {Mode::registration, "user@example.com", "12345678", "12345678", "654321", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.email) + " / " + c.password + " / " + c.code);
        auto p = page(c.mode);
        p->emailController()->setText(QString::fromUtf8(c.email));
        p->passwordController()->setText(QString::fromUtf8(c.password));
        p->confirmController()->setText(QString::fromUtf8(c.confirm));
        p->codeController()->setText(QString::fromUtf8(c.code));
        EXPECT_EQ(p->localCheck(), c.expected);
        if (!c.expected)
            continue;
        // A failed check is said on the page and nothing goes to the panel.
        p->submit();
        EXPECT_EQ(p->errorText(), c.expected);
        EXPECT_FALSE(p->blocked());
        EXPECT_FALSE(world.controller->session());
    }
}

TEST_F(XBoardAuthPageTest, TheCodeIsSentOnceASixtySecondsAndTheResetChangesThePassword)
{
    const l10n::AppLocalizations t = l10n::currentAppLocalizations();
    auto reset = page(Mode::reset);
    reset->emailController()->setText(QString::fromLatin1(DemoPanel::kDemoEmail));
    reset->sendCode();
    ASSERT_TRUE(pumpUntil([&] { return reset->countdown() == 60; }));
    EXPECT_EQ(reset->infoText(), t.xboardCodeSent());
    const auto first = world.demo->lastCode(QString::fromLatin1(DemoPanel::kDemoEmail));
    ASSERT_TRUE(first);

    // During the countdown the button does nothing: the panel mails no second code.
    world.clock.advance(Millis(1000));
    EXPECT_EQ(reset->countdown(), 59);
    reset->sendCode();
    EXPECT_FALSE(reset->blocked()) << "a second send started during the countdown";
    world.clock.advance(Millis(59'000));
    EXPECT_EQ(reset->countdown(), 0);
    EXPECT_EQ(world.demo->lastCode(QString::fromLatin1(DemoPanel::kDemoEmail)), first);

    reset->codeController()->setText(QStringLiteral(" ") + *first + QStringLiteral(" "));
    reset->passwordController()->setText(QStringLiteral("a-new-secret"));
    reset->confirmController()->setText(QStringLiteral("a-new-secret"));
    reset->submit();
    ASSERT_TRUE(pumpUntil([&] { return !reset->blocked(); }));
    EXPECT_FALSE(reset->errorText()) << reset->errorText().value_or(QString()).toStdString();

    // The panel takes the new password and no longer the old one.
    auto login = page(Mode::login);
    ASSERT_TRUE(pumpUntil([&] { return !login->blocked(); }));
    login->emailController()->setText(QString::fromLatin1(DemoPanel::kDemoEmail));
    login->passwordController()->setText(QString::fromLatin1(DemoPanel::kDemoPassword));
    login->submit();
    ASSERT_TRUE(pumpUntil([&] { return login->errorText().has_value(); }));
    EXPECT_FALSE(world.controller->session());
    login->passwordController()->setText(QStringLiteral("a-new-secret"));
    login->submit();
    EXPECT_TRUE(pumpUntil([&] { return world.controller->session() != nullptr; }));
}

TEST_F(XBoardAuthPageTest, ARememberedLoginFillsTheFieldsUnlessTheUserTypedFirst)
{
    blockOn(world.controller->login(QString::fromLatin1(DemoPanel::kDemoEmail), QString::fromLatin1(DemoPanel::kDemoPassword), true));
    blockOn(world.controller->logout());
    ASSERT_TRUE(blockOn(world.controller->readRememberedLogin()));

    auto filled = page(Mode::login);
    ASSERT_TRUE(pumpUntil([&] { return filled->rememberChecked(); }));
    EXPECT_EQ(filled->emailController()->text(), QString::fromLatin1(DemoPanel::kDemoEmail));
    EXPECT_EQ(filled->passwordController()->text(), QString::fromLatin1(DemoPanel::kDemoPassword));
    EXPECT_TRUE(filled->rememberChecked());

    // Typing before the remembered login is read: nothing is overwritten and the box stays off,
    // yet ticking and unticking it still forgets the remembered login.
    auto typed = std::make_unique<XBoardAuthPage>(*container, world.controller, Mode::login, QString());
    typed->emailController()->setText(QStringLiteral("someone@example.com"));
    // The read is done well within this; the page says nothing of it while it runs.
    (void)pumpUntil([] { return false; }, 500);
    EXPECT_EQ(typed->emailController()->text(), QStringLiteral("someone@example.com"));
    EXPECT_EQ(typed->passwordController()->text(), QString());
    EXPECT_FALSE(typed->rememberChecked());
    typed->toggleRemember();
    EXPECT_TRUE(typed->rememberChecked());
    typed->toggleRemember();
    ASSERT_TRUE(pumpUntil([&] { return !typed->blocked(); }));
    EXPECT_FALSE(typed->rememberChecked());
    EXPECT_FALSE(blockOn(world.controller->readRememberedLogin())) << "the remembered login is still kept";
}

// A remembered login that cannot be deleted: the box goes back to what was found at start, the
// page says why, and it is usable again.
TEST_F(XBoardAuthPageTest, AFailedForgettingRestoresTheBoxAndSaysWhy)
{
    const auto t = l10n::currentAppLocalizations();
    const QString stored = world.dir.path() + "/xboard-credentials/"
        + QString::fromLatin1(kolven::xboard::MacOSXBoardCredentials::kRememberedLoginKey) + ".enc";
    // A non-empty folder in the file's place cannot be removed.
    auto holdTheFile = [&] {
        QFile::remove(stored);
        ASSERT_TRUE(QDir().mkpath(stored));
        QFile held(stored + "/held");
        ASSERT_TRUE(held.open(QIODevice::WriteOnly));
    };
    const QString failure = kolven::xboard::xboardFailureLabel(t, kolven::xboard::XBoardFailure::storage);
    for (const bool found : {true, false}) {
        SCOPED_TRACE(found ? "found at start" : "none found");
        if (found) {
            blockOn(world.controller->login(QString::fromLatin1(DemoPanel::kDemoEmail),
                                            QString::fromLatin1(DemoPanel::kDemoPassword), true));
            blockOn(world.controller->logout());
        } else {
            QDir(stored).removeRecursively();
        }
        auto login = page(Mode::login);
        auto* box = login->findChild<vantor_ui::Checkbox*>(QStringLiteral("auth-remember-password"));
        ASSERT_NE(box, nullptr);
        if (found) {
            ASSERT_TRUE(pumpUntil([&] { return login->rememberChecked(); }));
        } else {
            (void)pumpUntil([] { return false; }, 300);
            login->toggleRemember();
            ASSERT_TRUE(login->rememberChecked());
        }
        ASSERT_TRUE(box->isInteractive());
        holdTheFile();

        login->toggleRemember();
        ASSERT_TRUE(pumpUntil([&] { return !login->blocked(); })) << "the page is left blocked";
        EXPECT_EQ(login->rememberChecked(), found);
        EXPECT_EQ(box->value(), found);
        EXPECT_EQ(login->errorText(), std::optional<QString>(failure));
        EXPECT_TRUE(box->isInteractive());
    }
}

// A build without a panel address says the service is unavailable and sends nothing.
TEST_F(XBoardAuthPageTest, ABlankPanelAddressBlocksThePageAndSaysSo)
{
    auto config = world.config;
    config.baseUrl = QStringLiteral("  ");
    auto controller = kolven::xboard::XBoardController::create(config, world.profiles, world.store);
    controller->finishInitialization();
    XBoardAuthPage page(*container, controller, Mode::login, QString());
    ASSERT_TRUE(pumpUntil([&] { return !controller->busy(); }));
    (void)pumpUntil([] { return false; }, 100);
    EXPECT_TRUE(page.blocked());
    auto* banner = page.findChild<QWidget*>(QStringLiteral("xboard-service-unavailable"));
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isHidden());
    page.emailController()->setText(QString::fromLatin1(DemoPanel::kDemoEmail));
    page.passwordController()->setText(QString::fromLatin1(DemoPanel::kDemoPassword));
    page.submit();
    (void)pumpUntil([] { return false; }, 100);
    EXPECT_FALSE(controller->session());
    controller->dispose();
}

// A completed reset closes its form and leaves its e-mail on the sign-in page with the news.
TEST_F(XBoardAuthPageTest, ACompletedResetPutsItsEmailOnTheSignInPage)
{
    const l10n::AppLocalizations t = l10n::currentAppLocalizations();
    QWidget window;
    window.resize(900, 800);
    auto* navigator = new vantor_ui::Navigator(&window);
    navigator->setGeometry(0, 0, 900, 800);
    XBoardAuthPage* login = nullptr;
    navigator->addRoute(new vantor_ui::HomeRoute([&](QWidget* p) -> QWidget* {
        login = new XBoardAuthPage(*container, world.controller, Mode::login, QString(), p);
        return login;
    }));
    window.show();
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            world.clock.advance(Millis(16));
            world.clock.produceFrame();
            QCoreApplication::processEvents();
        }
    };
    ASSERT_TRUE(pumpUntil([&] { return login && !login->blocked(); }));
    login->passwordController()->setText(QStringLiteral("typed"));
    login->openForm(Mode::reset);
    XBoardAuthPage* reset = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        frames(1);
        for (auto* p : window.findChildren<XBoardAuthPage*>())
            if (p->mode() == Mode::reset)
                reset = p;
        return reset && reset->settings().has_value();
    }));
    // The sheet opened while the form loaded its settings; its card then grows to the whole form,
    // which shows without scrolling.
    frames(40);
    const auto* submitButton = reset->findChild<QWidget*>(QStringLiteral("auth-submit"));
    ASSERT_TRUE(submitButton);
    EXPECT_EQ(submitButton->visibleRegion().boundingRect(), submitButton->rect());
    // A refused submit shows the banner above the rows: the card grows by it and still shows all.
    const auto* sheet = window.findChild<vantor_ui::FormSheet*>();
    ASSERT_TRUE(sheet);
    const int before = sheet->card()->height();
    reset->submit();
    frames(40);
    ASSERT_TRUE(reset->errorText());
    EXPECT_GT(sheet->card()->height(), before);
    EXPECT_EQ(submitButton->visibleRegion().boundingRect(), submitButton->rect());
    const QString email = QString::fromLatin1(DemoPanel::kDemoEmail);
    reset->emailController()->setText(QStringLiteral("  ") + email + QStringLiteral(" "));
    reset->sendCode();
    // The panel has the code before its answer reaches the form, which takes no submit until then.
    ASSERT_TRUE(pumpUntil([&] { return world.demo->lastCode(email).has_value() && !reset->blocked(); }));
    reset->codeController()->setText(*world.demo->lastCode(email));
    reset->passwordController()->setText(QStringLiteral("a-new-secret"));
    reset->confirmController()->setText(QStringLiteral("a-new-secret"));
    reset->submit();
    ASSERT_TRUE(pumpUntil([&] {
        frames(1);
        return login->infoText() == std::optional<QString>(t.xboardPasswordResetDone());
    }));
    EXPECT_EQ(login->emailController()->text(), email);
    EXPECT_EQ(login->passwordController()->text(), QString());
    EXPECT_FALSE(login->errorText());
}

// A panel that takes only two e-mail domains: a full address in one of them becomes the name
// with that domain chosen; an address in another domain stays as typed and is refused.
TEST(XBoardAuthPageDomains, AnAllowedDomainIsTakenFromTheTextAndAnotherIsRefused)
{
    using kolven::xboard::testing::PanelWorld;
    using kolven::xboard::testing::Reply;
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    PanelWorld world;
    world.panel.on(world.api("guest/comm/config"),
                   Reply::json(R"({"data": {"is_email_verify": 0, "email_whitelist_suffix": ["example.com", "kolven.test"]}})"));
    world.controller->finishInitialization();
    auto controller = world.controller;
    reactive::ProviderContainer container({kolven::xboard::xboardControllerProvider.overrideWith(
        [controller](reactive::Ref&) -> QCoro::Task<std::shared_ptr<kolven::xboard::XBoardController>> { co_return controller; })});
    XBoardAuthPage page(container, world.controller, Mode::registration, QStringLiteral("ann@kolven.test"));
    ASSERT_TRUE(pumpUntil([&] { return page.settings().has_value(); }));
    // The address given to the form is read once the settings are known.
    EXPECT_EQ(page.selectedSuffix(), QStringLiteral("kolven.test"));
    EXPECT_EQ(page.emailController()->text(), QStringLiteral("ann"));
    EXPECT_EQ(page.addressInUse(), QStringLiteral("ann@kolven.test"));

    page.emailController()->setText(QStringLiteral("bob@Example.com"));
    EXPECT_EQ(page.selectedSuffix(), QStringLiteral("example.com"));
    EXPECT_EQ(page.emailController()->text(), QStringLiteral("bob"));
    page.chooseSuffix(QStringLiteral("kolven.test"));
    EXPECT_EQ(page.addressInUse(), QStringLiteral("bob@kolven.test"));

    page.emailController()->setText(QStringLiteral("eve@other.org"));
    EXPECT_EQ(page.emailController()->text(), QStringLiteral("eve@other.org"));
    page.passwordController()->setText(QStringLiteral("12345678"));
    page.confirmController()->setText(QStringLiteral("12345678"));
    page.submit();
    EXPECT_EQ(page.errorText(), l10n::currentAppLocalizations().xboardInvalidEmail());
    EXPECT_EQ(world.panel.count(world.api("passport/auth/register")), 0);
}

} // namespace
} // namespace kolven::views::xboard
