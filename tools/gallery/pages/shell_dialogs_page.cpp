/*
 * Registers pictures of the shell's settings rows and of the dialogs that open over them. Each
 * picture makes a stage that holds a navigator and a list of sample rows, and the list becomes the
 * navigator's home route only when the state is applied. The dialogs are then opened through the
 * shared Dialogs instance with that list as their context, so the route has to be in place first.
 * The rows' handlers do nothing, as the pictures need only their looks.
 */
#include "gallery.h"

#include "l10n/app_localizations.h"
#include "ui/dialogs.h"
#include "ui/list_item.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"

#include <QResizeEvent>
#include <QVBoxLayout>

#include <functional>

namespace {

using kolven::ui::Dialogs;
namespace ListItem = kolven::ui::ListItem;

// A settings list built from the shell's rows: the way the settings screens use them.
QWidget* shellRowsList()
{
    // The page is created without a parent, and the stage keeps the pointer until the home route
    // takes it in.
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(0);
    // Rows are marked as grouped because the section around them forms the group. The list mixes a
    // row with a subtitle and rows without one, so both heights appear in one picture.
    layout->addWidget(vantor_ui::generateSection(
        {ListItem::toggle({.title = QStringLiteral("Allow LAN connections"), .grouped = true}, true, [](bool) {}),
         ListItem::toggle({.title = QStringLiteral("IPv6"), .subtitle = QStringLiteral("Managed by the profile"), .grouped = true},
                          false, {}),
         ListItem::options({.title = QStringLiteral("Proxy mode"), .grouped = true},
                           {QStringLiteral("Rule"), QStringLiteral("Global"), QStringLiteral("Direct")}, 0, [](int) {})},
        QStringLiteral("Network")));
    // The open row needs a builder for the page behind it. It returns an empty widget, which is
    // enough here because the picture does not open the row.
    layout->addWidget(vantor_ui::generateSection(
        {ListItem::open({.title = QStringLiteral("Hosts"), .subtitle = QStringLiteral("3 items"), .grouped = true},
                        [] { return new QWidget(); }),
         ListItem::plain({.title = QStringLiteral("Mixed port"), .subtitle = QStringLiteral("7890"), .onTap = [] {},
                          .grouped = true})},
        QStringLiteral("Core"), QStringLiteral("Changes apply when the core restarts.")));
    // The stretch takes the height left over in the 700-pixel stage. Without it the layout would
    // spread that space over the two sections.
    layout->addStretch(1);
    return page;
}

// The members are public because the opening functions below need the home as the context for
// their dialogs.
class ShellDialogsStage final : public QWidget {
public:
    ShellDialogsStage()
    {
        navigator = new vantor_ui::Navigator(this);
        home = shellRowsList();
    }
    // This runs once, after the stage has been made. The navigator gets its size before the route
    // is added, so the home is laid out at the right size from the start.
    void start()
    {
        navigator->setGeometry(rect());
        QWidget* page = home;
        navigator->addRoute(new vantor_ui::HomeRoute([page](QWidget*) { return page; }));
    }
    vantor_ui::Navigator* navigator = nullptr;
    QWidget* home = nullptr;

protected:
    // The navigator sits outside any layout and would keep its old size without this. It exists
    // from the constructor on, so no null check is needed.
    void resizeEvent(QResizeEvent*) override { navigator->setGeometry(rect()); }
};

// The open function may be empty, which gives a picture of the bare rows. The frame count has no
// default, so each caller states how long its picture needs to settle.
void addShellDialogStage(QString id, QString title, std::function<void(ShellDialogsStage*)> open, int frames)
{
    gallery::add({.page = QStringLiteral("Shell"),
                  .id = std::move(id),
                  .title = std::move(title),
                  .size = {390, 700},
                  .make = [](const gallery::Shot&) { return new ShellDialogsStage(); },
                  .applyState =
                      [open](QWidget* w, const gallery::Shot&) {
                          // The unchecked cast holds because make above creates this very type.
                          auto* stage = static_cast<ShellDialogsStage*>(w);
                          stage->start();
                          // Calling an empty std::function throws std::bad_function_call, and the
                          // first entry passes one.
                          if (open)
                              open(stage);
                      },
                  .settleFrames = frames,
                  .fullBleed = true});
}

const gallery::Registrar shellDialogsRegistrar([] {
    // Nothing is opened here, so 6 frames are enough; the dialog entries wait 40 for the dialog to
    // finish opening.
    addShellDialogStage(QStringLiteral("shell-rows"), QStringLiteral("Settings rows: switches, menu picker, open and plain"),
                        {}, 6);
    addShellDialogStage(QStringLiteral("shell-dialog-message"), QStringLiteral("Dialogs: confirmation"),
                        [](ShellDialogsStage* stage) {
                            // The message carries bold markup around the profile's name, so this
                            // picture also shows how the dialog treats markup in its text. No
                            // confirm text is given, unlike in the two entries that follow, so the
                            // dialog's own default appears.
                            Dialogs::instance().showMessage(QStringLiteral("Remove <b>Office</b> and its rules from this device?"),
                                                            {.title = QStringLiteral("Delete profile"),
                                                             .context = stage->home,
                                                             .destructive = true});
                        },
                        40);
    // The icon picker's question before it forgets a recent icon, named as the picker names it.
    addShellDialogStage(QStringLiteral("shell-dialog-forget-icon"), QStringLiteral("Dialogs: forget a recent icon"),
                        [](ShellDialogsStage* stage) {
                            // The texts are looked up when the dialog opens and not when the entry
                            // is registered, so they follow the language current at that moment.
                            const auto l10n = kolven::l10n::currentAppLocalizations();
                            Dialogs::instance().showMessage(l10n.deleteIconTip(QStringLiteral("Netflix")),
                                                            {.title = l10n.tip(),
                                                             .confirmText = l10n.delete_(),
                                                             .context = stage->home,
                                                             .destructive = true});
                        },
                        40);
    addShellDialogStage(QStringLiteral("shell-dialog-link"), QStringLiteral("Dialogs: external link"),
                        [](ShellDialogsStage* stage) {
                            // The message is a bare link with no spaces, which tests how the
                            // dialog breaks a long unbroken text. The destructive flag is left out
                            // because opening a link removes nothing.
                            Dialogs::instance().showMessage(QStringLiteral("https://example.com/help/getting-started"),
                                                            {.title = QStringLiteral("External link"),
                                                             .confirmText = QStringLiteral("Go"),
                                                             .context = stage->home});
                        },
                        40);
    addShellDialogStage(QStringLiteral("shell-dialog-qr"), QStringLiteral("Dialogs: QR code of a link"),
                        [](ShellDialogsStage* stage) {
                            // This call takes its context as the last argument and not in an
                            // options struct. The link is the content of the code, and the two
                            // texts beside it are for the reader.
                            Dialogs::instance().showQrCode(QStringLiteral("https://example.com/subscribe/3f9a2c"),
                                                           QStringLiteral("Scan with the app on another device"),
                                                           QStringLiteral("Share profile"), stage->home);
                        },
                        40);
});

} // namespace
