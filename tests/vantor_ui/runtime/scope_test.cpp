/*
 * Checks how widgets read a value from the nearest scope above them and hear of its changes
 * through a ScopeChangedEvent. Reading is what signs a widget up, so the tests read first, then
 * call setValue() and count the events that arrive. The last test sends such events by hand to a
 * host widget to see when its ScopeRefresher applies again.
 */
#include "vantor_ui/runtime/scope.h"
#include "vantor_ui/runtime/scope_refresher.h"

#include <QCoreApplication>
#include <QSize>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace vantor_ui {
namespace {

// The empty tags make two distinct scope types out of the same int, so a lookup for one does not
// find the other.
struct ThemeTag {};
using ThemeScope = Scope<int, ThemeTag>;
struct InsetTag {};
using InsetScope = Scope<int, InsetTag>;

// A widget that counts how often a scope told it to rebuild.
class Dependant final : public QWidget {
public:
    using QWidget::QWidget;
    int changes = 0;

protected:
    bool event(QEvent* e) override
    {
        // The event is counted and still passed on, so the widget's normal handling stays in
        // place.
        if (e->type() == ScopeChangedEvent::eventType())
            ++changes;
        return QWidget::event(e);
    }
};

TEST(ScopeTest, NearestScopeWinsAndOnlyDependantsHear)
{
    QWidget root;
    auto* outer = new ThemeScope(&root, 1);
    auto* section = new QWidget(&root);
    auto* inner = new ThemeScope(section, 2);
    auto* reader = new Dependant(section);
    auto* bystander = new Dependant(section);
    auto* outsider = new Dependant(&root);

    EXPECT_EQ(ThemeScope::of(reader, 0), 2);
    EXPECT_EQ(ThemeScope::of(outsider, 0), 1);
    // Reads without signing up, which is why the bystander hears nothing when the inner value
    // changes.
    EXPECT_EQ(ThemeScope::of(bystander, 0, /*listen=*/false), 2);
    EXPECT_EQ(InsetScope::maybeOf(reader), std::nullopt); // another tag, no scope

    inner->setValue(2); // equal: no notice
    EXPECT_EQ(reader->changes, 0);
    inner->setValue(3);
    EXPECT_EQ(reader->changes, 1);
    EXPECT_EQ(bystander->changes, 0);
    EXPECT_EQ(outsider->changes, 0);
    // The reader got its value from the inner scope, so a change further out reaches only the
    // outsider.
    outer->setValue(5);
    EXPECT_EQ(outsider->changes, 1);
    EXPECT_EQ(reader->changes, 1);
}

TEST(ScopeTest, MovedOrDeletedDependantsAreDropped)
{
    QWidget root;
    auto* scope = new ThemeScope(&root, 1);
    QWidget elsewhere;
    auto* reader = new Dependant(&root);
    auto* doomed = new Dependant(&root);
    (void)ThemeScope::of(reader, 0);
    (void)ThemeScope::of(doomed, 0);
    EXPECT_EQ(scope->dependantCount(), 2);
    delete doomed;
    // The reader leaves the tree under root after it signed up. Once setValue has run it has been
    // neither told nor kept as a dependant.
    reader->setParent(&elsewhere);
    scope->setValue(2);
    EXPECT_EQ(reader->changes, 0);
    EXPECT_EQ(scope->dependantCount(), 0);
}

TEST(ScopeTest, AspectsLimitWhoHears)
{
    struct View {
        QSize size;
        bool mobile = false;
        bool operator==(const View&) const = default;
    };
    // One bit for each aspect, so that several can be joined in one mask.
    enum : unsigned { kSize = 1, kMobile = 2 };
    using ViewScope = Scope<View>;
    QWidget root;
    // Returns the mask of the aspects that differ, and a dependant hears only when the mask it
    // signed up with shares a bit. Going from 800 to 400 wide gives kSize alone, which reaches
    // sizer but not layout.
    auto* scope = new ViewScope(&root, View{QSize(800, 600), false}, [](const View& a, const View& b) {
        return (a.size != b.size ? kSize : 0u) | (a.mobile != b.mobile ? kMobile : 0u);
    });
    auto* layout = new Dependant(&root);
    auto* sizer = new Dependant(&root);
    (void)ViewScope::maybeOf(layout, true, kMobile);
    (void)ViewScope::maybeOf(sizer, true, kSize);

    scope->setValue(View{QSize(400, 600), false});
    EXPECT_EQ(layout->changes, 0);
    EXPECT_EQ(sizer->changes, 1);
    scope->setValue(View{QSize(400, 600), true});
    EXPECT_EQ(layout->changes, 1);
    EXPECT_EQ(sizer->changes, 1);
}

TEST(ScopeTest, IdentityScopesNotifyOnANewObject)
{
    using ObjectScope = Scope<std::shared_ptr<const int>>;
    QWidget root;
    auto first = std::make_shared<const int>(7);
    // Shared pointers compare by address, so a change here means another object, whatever number
    // it holds.
    auto* scope = new ObjectScope(&root, first);
    auto* reader = new Dependant(&root);
    int emitted = 0;
    QObject::connect(scope, &ScopeBase::changed, [&] { ++emitted; });
    (void)ObjectScope::maybeOf(reader);
    scope->setValue(first);
    EXPECT_EQ(reader->changes, 0);
    scope->setValue(std::make_shared<const int>(7)); // equal value, other object
    EXPECT_EQ(reader->changes, 1);
    EXPECT_EQ(emitted, 1);
}

TEST(ScopeTest, RemovedScopeIsNotFound)
{
    QWidget root;
    auto* child = new QWidget(&root);
    auto* scope = new ThemeScope(&root, 4);
    EXPECT_EQ(ThemeScope::of(child, 0), 4);
    delete scope;
    // With the scope gone, the lookup falls back to the default passed as the second argument.
    EXPECT_EQ(ThemeScope::of(child, 0), 0);
}

// Takes a temporary event. sendEvent delivers before it returns, so the event need not outlive the
// call.
void send(QWidget* host, QEvent&& e)
{
    QCoreApplication::sendEvent(host, &e);
}

TEST(ScopeRefresherTest, ReappliesOnPlacementAndForeignScopesWithTheLatestApply)
{
    QWidget host;
    int first = 0;
    int latest = 0;
    const QString name = QStringLiteral("test.Refresher");
    ScopeRefresher::install(&host, name, ThemeScope::staticKey(), [&](QWidget*) { ++first; });
    // Installed again with other arguments: the new apply replaces the old one, on the same refresher.
    ScopeRefresher::install(&host, name, ThemeScope::staticKey(), [&](QWidget* h) {
        EXPECT_EQ(h, &host);
        ++latest;
    });
    EXPECT_EQ(host.findChildren<ScopeRefresher*>().size(), 1);

    // Installing alone applies nothing. Polish counts as placement, and the inset scope is foreign
    // because its key is not the one given at install, which makes two applies.
    send(&host, QEvent(QEvent::Polish));
    send(&host, ScopeChangedEvent(InsetScope::staticKey()));
    EXPECT_EQ(latest, 2);
    // What applying installs itself does not apply again.
    send(&host, ScopeChangedEvent(ThemeScope::staticKey()));
    // A resize is neither a placement nor a scope change, so the count stays at 2.
    send(&host, QEvent(QEvent::Resize));
    EXPECT_EQ(latest, 2);
    EXPECT_EQ(first, 0);
}

} // namespace
} // namespace vantor_ui
