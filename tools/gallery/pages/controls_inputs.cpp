// Controls: text fields, their decorations, the secret field and the search field.
#include "controls_support.h"

#include "vantor_ui/controls/input.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/glyphs/glyphs.h"

#include <QVBoxLayout>

namespace {

using namespace vantor_ui;
using controls_gallery::Centred;
using controls_gallery::statesOn;

// Keeps the controllers of a picture alive with it.
class FieldHost final : public QWidget {
public:
    TextEditingController* controller(const QString& text)
    {
        // The host is passed as the owner, so a page hands the pointer to its field and has
        // nothing to delete later.
        return new TextEditingController(text, this);
    }
};

// Given to statesOn as the kit's way to disable a field. A target that is no TextField makes the
// cast null and is left as it is.
void disableField(QWidget* w)
{
    if (auto* f = qobject_cast<TextField*>(w))
        f->setEnabledOption(false);
}

// Registers one field in four states. The make callback gets a host to draw its controllers from
// and returns a new field that has no parent yet; the size is that of the whole picture, and the
// field's width is worked out from it.
void addField(const QString& id, const QString& title, std::function<QWidget*(FieldHost*)> make, QSize size = {300, 112})
{
    gallery::add({.page = QStringLiteral("Controls"),
                  .id = id,
                  .title = title,
                  .size = size,
                  .states = {gallery::State::rest, gallery::State::hover, gallery::State::focused, gallery::State::disabled},
                  .make =
                      [make, size](const gallery::Shot&) {
                          // The host comes first because make asks it for the controller while it
                          // builds the field.
                          auto* host = new FieldHost;
                          auto* field = make(host);
                          // Inside the stage's 24 margins, with room to spare for the border.
                          field->setFixedWidth(size.width() - 56);
                          // Centred takes the size hint widened to the minimum size. The fixed
                          // width is also a minimum, so a picture 300 wide gives a field of 300 -
                          // 56 = 244.
                          auto* c = new Centred(field);
                          // Until here the host has no parent. Under the Centred widget it lives
                          // as long as the field that uses its controllers.
                          host->setParent(c);
                          return c;
                      },
                  .applyState = statesOn(disableField)});
}

// An object at namespace scope, so the entries are handed over during static initialisation and no
// other code has to call this page. The unnamed namespace lets other pages use the same name.
const gallery::Registrar registrar([] {
    addField(QStringLiteral("field-outlined"), QStringLiteral("Text field"), [](FieldHost* h) {
        InputDecoration d;
        d.hintText = QStringLiteral("Profile name");
        return new TextField({.controller = h->controller(QString()), .decoration = d});
    });
    addField(QStringLiteral("field-outlined-text"), QStringLiteral("Text field with text, suffix and counter"),
             [](FieldHost* h) {
                 InputDecoration d;
                 d.hintText = QStringLiteral("Port");
                 d.suffixText = QStringLiteral(" ms");
                 // Four characters against a limit of 6 keep this field within its limit, unlike
                 // the one registered as over it.
                 return new TextField({.controller = h->controller(QStringLiteral("5000")), .decoration = d, .maxLength = 6});
             });
    addField(QStringLiteral("field-error"), QStringLiteral("Text field with an error"), [](FieldHost* h) {
        InputDecoration d;
        d.hintText = QStringLiteral("Subscription link");
        // The error is given outright. Nothing here checks the text, so text and message have to
        // be kept in step by hand.
        d.errorText = QStringLiteral("Enter a link that starts with https://");
        return new TextField({.controller = h->controller(QStringLiteral("ftp://example")), .decoration = d});
    });
    addField(QStringLiteral("field-over-limit"), QStringLiteral("Text field over its limit"), [](FieldHost* h) {
        InputDecoration d;
        d.hintText = QStringLiteral("Name");
        // The text has 18 characters, 6 more than the limit of 12.
        return new TextField({.controller = h->controller(QStringLiteral("A rather long name")), .decoration = d, .maxLength = 12});
    });
    addField(QStringLiteral("field-filled"), QStringLiteral("Filled field (dialogs and forms)"), [](FieldHost* h) {
        InputDecoration d;
        d.hintText = QStringLiteral("Rule set name");
        auto* f = new TextField({.controller = h->controller(QString()), .decoration = d});
        // The theme is installed on this one field, so the other pictures keep the outlined look.
        // The margins are 16 at the sides and 12 above and below.
        installFilledInputTheme(f, 12, QMarginsF(16, 12, 16, 12));
        return f;
    });
    addField(QStringLiteral("field-multiline"), QStringLiteral("Text field of several lines"), [](FieldHost* h) {
        InputDecoration d;
        d.hintText = QStringLiteral("Notes");
        // One line break gives two lines before any wrapping: enough for minLines and still under
        // maxLines.
        return new TextField({.controller = h->controller(QStringLiteral("DOMAIN-SUFFIX,example.com,Proxy\nGEOIP,CN,DIRECT")),
                              .decoration = d,
                              .maxLines = 4,
                              .minLines = 2});
    }, {300, 170});
    addField(QStringLiteral("field-secret"), QStringLiteral("Secret field"), [](FieldHost* h) {
        InputDecoration d;
        d.hintText = QStringLiteral("Password");
        return new SecretTextFormField({.controller = h->controller(QStringLiteral("hunter22")), .decoration = d});
    });
    addField(QStringLiteral("field-secret-revealed"), QStringLiteral("Secret field, revealed"), [](FieldHost* h) {
        InputDecoration d;
        d.hintText = QStringLiteral("Password");
        auto* f = new SecretTextFormField({.controller = h->controller(QStringLiteral("hunter22")), .decoration = d});
        // Changed on this field after it is built; the entry before it shows the same text as the
        // field starts out.
        f->setObscured(false);
        return f;
    });

    // Registered without addField, since the picture holds two fields in a layout. Only the one
    // named as target takes the focused state.
    gallery::add({.page = QStringLiteral("Controls"),
                  .id = QStringLiteral("field-search"),
                  .title = QStringLiteral("Search field, empty and with text"),
                  .size = {360, 150},
                  .states = {gallery::State::rest, gallery::State::focused},
                  .make =
                      [](const gallery::Shot&) {
                          // The host is also the root of the picture, so controllers and fields go
                          // together.
                          auto* box = new FieldHost;
                          auto* l = new QVBoxLayout(box);
                          l->setContentsMargins(16, 16, 16, 16);
                          l->setSpacing(16);
                          auto* empty = new SearchField({.controller = box->controller(QString())});
                          // statesOn looks its target up by this name; without it the state would
                          // fall on the whole box.
                          empty->setObjectName(QStringLiteral("target"));
                          l->addWidget(empty);
                          l->addWidget(new SearchField({.controller = box->controller(QStringLiteral("Hong Kong"))}));
                          // Takes the spare height, so the fields stay at the top at their own
                          // height.
                          l->addStretch(1);
                          return box;
                      },
                  .applyState = statesOn({})});
});

} // namespace
