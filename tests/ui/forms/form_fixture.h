#pragma once

#include "../../vantor_ui/routes/routes_fixture.h"

#include "l10n/app_localizations.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/dialog.h"
#include "vantor_ui/routes/page_transition.h"

#include <QTest>

#include <gtest/gtest.h>

namespace kolven::ui::testing {

// A window with a root navigator (dialogs open on it) in English.
class FormTest : public ::testing::Test {
protected:
    // The phone-sized window unless a test asks for another.
    explicit FormTest(bool mobile = true, QSize size = QSize(390, 700))
        : w(mobile, vantor_ui::Brightness::light, size)
    {
        l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
        w.navigator->addRoute(new vantor_ui::HomeRoute([](QWidget*) { return new QWidget(); }));
        vantor_ui::setRootNavigator(w.navigator);
    }
    ~FormTest() override { vantor_ui::setRootNavigator(nullptr); }

    // Pushes a page; its result is kept once it pops.
    void push(QWidget* page)
    {
        vantor_ui::BaseNavigator::pushPage(w.navigator, page).whenDone([this](const std::optional<std::any>& r) {
            closed = true;
            result = r;
        });
        w.settle();
    }
    vantor_ui::AlertDialog* topDialog()
    {
        w.settle();
        auto* route = qobject_cast<vantor_ui::AlertRoute*>(w.navigator->currentRoute());
        if (!route || !route->page())
            return nullptr;
        if (auto* dialog = qobject_cast<vantor_ui::AlertDialog*>(route->page()))
            return dialog;
        return route->page()->findChild<vantor_ui::AlertDialog*>();
    }
    // Presses the dialog's action by index (the last one confirms), or dismisses it with -1.
    void answer(int action)
    {
        auto* dialog = topDialog();
        ASSERT_NE(dialog, nullptr);
        if (action < 0)
            w.navigator->pop();
        else
            QTest::mouseClick(dialog->args().actions.at(static_cast<std::size_t>(action)), Qt::LeftButton);
        w.settle();
        w.flush();
    }

    vantor_ui::testing::RoutesWindow w;
    bool closed = false;
    std::optional<std::any> result;
};

} // namespace kolven::ui::testing
