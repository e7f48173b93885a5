// Forms: the form page and its rows at rest, focused, with an error and disabled; the issue
// banners; descenders of single-line fields.
#include "gallery.h"

#include "ui/forms/custom_issues_banner.h"
#include "ui/forms/entry_button.h"
#include "ui/forms/error_banner.h"
#include "ui/forms/filter_parts.h"
#include "ui/forms/form_page.h"
#include "ui/forms/form_row.h"
#include "ui/forms/form_row_text_field.h"
#include "ui/forms/info_message_button.h"
#include "ui/forms/map_edit_view.h"
#include "ui/forms/named_url_form.h"
#include "ui/forms/rule_item.h"
#include "ui/forms/rule_form.h"
#include "ui/forms/rule_preset_sheet.h"
#include "ui/forms/selection_sheet.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/focus/focus_moved_by_key.h"
#include "vantor_ui/controls/switch.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/surfaces/text_label.h"

#include <QAbstractScrollArea>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <functional>

namespace {

using namespace kolven::ui;

// A page as the root of its own navigator, the way a sheet or a push shows it.
class FormStage final : public QWidget {
public:
    // Only stores the page builder. The page is made in start(), when the view scope and the
    // navigator exist and the builder can use the stage for its controllers.
    FormStage(std::function<QWidget*(FormStage*)> make, QSize size) : m_make(std::move(make))
    {
        gallery::installViewScope(this, size);
        navigator = new vantor_ui::Navigator(this);
    }
    void start()
    {
        navigator->setGeometry(rect());
        // The builder gets the stage itself, so it can create controllers on it and set firstField
        // for the focused state.
        page = m_make(this);
        QWidget* p = page;
        // The route's builder returns the page made above instead of creating one, so start() is
        // meant to run once per stage.
        navigator->addRoute(new vantor_ui::HomeRoute([p](QWidget*) { return p; }));
    }
    // The stage is the parent, so the controllers live as long as it does and the forms need not
    // delete them.
    vantor_ui::TextEditingController* controller(const QString& text) { return new vantor_ui::TextEditingController(text, this); }
    vantor_ui::Navigator* navigator = nullptr;
    QWidget* page = nullptr;
    FormRow* invalidRow = nullptr;
    // Stays null when a form names no first field; the focused state then searches for a control
    // itself.
    FormRowTextField* firstField = nullptr;

protected:
    // The navigator sits in no layout, so it is resized by hand to fill the stage.
    void resizeEvent(QResizeEvent*) override { navigator->setGeometry(rect()); }

private:
    // Kept as a member because the builder is called in start(), after the constructor has
    // returned.
    std::function<QWidget*(FormStage*)> m_make;
};

FormRowTextField* field(FormStage* s, const QString& text, const QString& hint)
{
    // Autofocus is off, so that a field shows focus only when the focused state gives it.
    return new FormRowTextField({.controller = s->controller(text),
                                 .hint = hint,
                                 .obscureText = false,
                                 .autofocus = false,
                                 .autocorrect = false,
                                 .enableSuggestions = true});
}

QWidget* portForm(FormStage* s, bool withError)
{
    // Remembered on the stage so that the focused state puts the caret in this field, in both
    // variants of the form.
    s->firstField = field(s, QStringLiteral("7890"), QStringLiteral("Required"));
    auto* mixed = new FormRow({.title = QStringLiteral("Mixed port"), .trailing = s->firstField});
    auto* socks = new FormRow({.title = QStringLiteral("SOCKS port"), .trailing = field(s, QString(), QStringLiteral("Optional"))});
    auto* secret = new FormRow({.title = QStringLiteral("Secret"),
                                .trailing = new FormRowSecretTextField({.controller = s->controller(QStringLiteral("hunter22")),
                                                                        .hint = QStringLiteral("Optional")})});
    auto* lan = new FormRow({.title = QStringLiteral("Allow LAN"), .trailing = new vantor_ui::Switch(true), .onPressed = [] {}});
    // The title is longer than its two lines allow, and the value "gyp" has letters that reach
    // below the baseline, so cutting at the end or at the bottom would show.
    auto* longTitle = new FormRow({.title = QStringLiteral("A label long enough to need two lines and then some more so it is cut"),
                                   .trailing = field(s, QStringLiteral("gyp.example.org"), QString())});
    QWidget* first = vantor_ui::generateSection({mixed, socks, secret}, QStringLiteral("Ports"));
    auto* remove = new FormRow({.title = QStringLiteral("geosite.dat"),
                                .leading = new EntryButton([] {}, false),
                                .trailing = new vantor_ui::TextLabel(QStringLiteral("12 MB"))});
    auto* add = new FormRow({.title = QStringLiteral("Add a file"), .leading = new EntryButton([] {}, true), .onPressed = [] {}});
    QWidget* second = vantor_ui::generateSection({lan, longTitle}, QStringLiteral("Options"));
    QWidget* third = vantor_ui::generateSection({remove, add}, QStringLiteral("Files"));
    // Stays empty unless withError is set; the form page at the end is handed this value either
    // way.
    std::optional<QString> error;
    if (withError) {
        error = QStringLiteral("Mixed port must be between 1 and 65535, and it must not be taken by another listener");
        // The same text goes to the button on the row and, through .error, to the page's banner,
        // so the two cannot differ.
        auto* info = new InfoMessageButton(*error);
        // 99999 lies above the highest port, 65535, but nothing is checked here: the row is marked
        // invalid by hand.
        s->invalidRow = new FormRow({.title = QStringLiteral("Redirect port"), .leading = info,
                                     .trailing = field(s, QStringLiteral("99999"), QString()), .invalid = true});
        first = vantor_ui::generateSection({mixed, s->invalidRow, socks, secret}, QStringLiteral("Ports"));
    }
    return new FormPage({.title = QStringLiteral("Ports"), .onSave = [] {}, .error = error, .children = {first, second, third}});
}

// Registers a form in the wide variant as well as at phone size. The builder is copied into the
// make function, so one entry can build a fresh stage for as many shots as it needs.
void addFormStage(const char* id, const char* title, std::function<QWidget*(FormStage*)> make,
                  std::vector<gallery::State> states)
{
    gallery::add({.page = QStringLiteral("Forms"),
                  .id = QString::fromLatin1(id),
                  .title = QString::fromLatin1(title),
                  .size = {390, 720},
                  .states = std::move(states),
                  .make = [make](const gallery::Shot& shot) { return new FormStage(make, shot.size); },
                  .applyState =
                      [](QWidget* w, const gallery::Shot& shot) {
                          // The cast holds because the make function above returns a FormStage.
                          auto* stage = static_cast<FormStage*>(w);
                          // Comes before the states are applied, since the page, its fields and
                          // firstField do not exist until the stage has started.
                          stage->start();
                          if (shot.state == gallery::State::focused) {
                              // Set before the focus is given, so that the control receiving it
                              // already finds the move marked as made by key.
                              vantor_ui::FocusMovedByKey::instance().setMoved(true);
                              // Without a named first field, the first control Tab reaches.
                              QWidget* first = stage->firstField ? stage->firstField->field() : nullptr;
                              // findChildren() walks the object tree, a parent before its
                              // children, so "first" follows the order of construction and not a
                              // tab order set elsewhere. The rule form, for one, names no first
                              // field and is handled here.
                              for (QWidget* c : stage->findChildren<QWidget*>()) {
                                  if (first)
                                      break;
                                  // A scrolling area takes focus without showing it: its controls do.
                                  if ((c->focusPolicy() & Qt::TabFocus) && c->isVisible() && c->isEnabled() &&
                                      !qobject_cast<QAbstractScrollArea*>(c))
                                      first = c;
                              }
                              // When no control qualifies, the shot simply looks like the one at
                              // rest.
                              if (first)
                                  first->setFocus(Qt::TabFocusReason);
                          } else if (shot.state == gallery::State::disabled && stage->page) {
                              // Disabling a widget disables its descendants too, so this one call
                              // reaches the rows and fields; the navigator around the page stays
                              // enabled.
                              stage->page->setEnabled(false);
                          }
                      },
                  .variants = {{QStringLiteral("wide"), {760, 620}}},
                  .settleFrames = 90,
                  .fullBleed = true});
}

// Small pieces on a plain column.
class PieceColumn final : public QWidget {
public:
    PieceColumn()
    {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(16, 16, 16, 16);
        l->setSpacing(12);
    }
    // The cast relies on the constructor having installed a QVBoxLayout; replacing that layout
    // with another kind would break add() and done().
    void add(QWidget* w) { static_cast<QVBoxLayout*>(layout())->addWidget(w); }
    // The stretch takes the spare height, so the pieces stay at the top at their own height. Call
    // it after the last add(), since a piece added later would land below the stretch.
    void done() { static_cast<QVBoxLayout*>(layout())->addStretch(1); }
};

const gallery::Registrar formsRegistrar([] {
    addFormStage("form-page", "Form page: sections of rows", [](FormStage* s) { return portForm(s, false); },
                 {gallery::State::rest, gallery::State::focused, gallery::State::disabled});
    addFormStage("form-page-error", "Form page: an error in the banner and on its row",
                 [](FormStage* s) { return portForm(s, true); }, {gallery::State::rest, gallery::State::focused});
    addFormStage("form-page-bottom-button", "Form page: a filled button below the rows",
                 [](FormStage* s) {
                     // Both fields of this form start empty, so their "Required" hints are what
                     // shows.
                     s->firstField = field(s, QString(), QStringLiteral("Required"));
                     auto* email = new FormRow({.title = QStringLiteral("E-mail"), .trailing = s->firstField});
                     auto* password = new FormRow({.title = QStringLiteral("Password"),
                                                   .trailing = new FormRowSecretTextField({.controller = s->controller(QString()),
                                                                                           .hint = QStringLiteral("Required")})});
                     // The save action is turned off here and the filled button below the rows
                     // takes its place.
                     return new FormPage({.title = QStringLiteral("Sign in"),
                                          .showSave = false,
                                          .children = {vantor_ui::generateSection({email, password})},
                                          .bottomButton = new vantor_ui::FilledButton({.label = QStringLiteral("Sign in"),
                                                                                       .onPressed = [] {}})});
                 },
                 {gallery::State::rest, gallery::State::focused});

    // The form is created without a rule, so it starts as a new one.
    addFormStage("rule-form", "Rule form: a new rule", [](FormStage*) { return new RuleForm(); },
                 {gallery::State::rest, gallery::State::focused, gallery::State::disabled});
    // Its labels and choices are the longest texts of the forms in other languages.
    gallery::entries().back().everyLanguage = true;
    addFormStage("rule-form-error", "Rule form: a refused save of an IP rule",
                 [](FormStage*) {
                     // The text between the first two commas is empty: the rule has a type, a
                     // target and an option, but no address range. That gap is what the submit
                     // below is refused for.
                     auto* form = new RuleForm(kolven::models::Rule::parse(QStringLiteral("IP-CIDR,,Proxy Group,no-resolve"), 7));
                     // Submitted while the page is being built, before it is in the navigator. The
                     // refusal leaves the form standing with its error shown.
                     form->submit();
                     return form;
                 },
                 {gallery::State::rest});
    addFormStage("map-editor", "Map editor: a nameserver policy",
                 [](FormStage*) {
                     return new MapEditView({.title = QStringLiteral("Nameserver Policy"),
                                             .description = QStringLiteral("Matching domains use the DNS server given here."),
                                             .map = {{QStringLiteral("+.lan"), QStringLiteral("192.168.1.1")},
                                                     {QStringLiteral("geosite:cn"), QStringLiteral("223.5.5.5, 119.29.29.29")},
                                                     {QStringLiteral("+.corp.example.com"), QStringLiteral("tls://10.0.0.53")}}});
                 },
                 {gallery::State::rest, gallery::State::focused});
    // A refused save of a map entry with this key and no value, beside a map holding "+.lan".
    const auto refusedMapEntry = [](QString key) {
        // The key is captured by value, because the returned builder runs later, when the
        // parameter of the outer lambda no longer exists.
        return [key](FormStage*) {
            // No existing entry is passed, so this is a new one, and "+.lan" is listed as taken.
            auto* form = new MapEntryForm(std::nullopt, {QStringLiteral("+.lan")}, 512, 2048);
            // The key is filled in before submit() and the value is left empty, so a key that is
            // free still leads to a refusal.
            form->key()->setText(key);
            form->submit();
            return form;
        };
    };
    // This key is in the list of taken ones, so the clash is what the form reports, although the
    // value is missing too.
    addFormStage("map-entry-form-error", "Map entry form: a key already in use", refusedMapEntry(QStringLiteral("+.lan")),
                 {gallery::State::rest, gallery::State::focused});
    // This key is not in the list of taken ones, which leaves the missing value as the only reason
    // to refuse.
    addFormStage("map-entry-form-empty", "Map entry form: a key without a value",
                 refusedMapEntry(QStringLiteral("+.corp.example.com")), {gallery::State::rest});
    addFormStage("named-url-form", "Named-URL form: a refused link", [](FormStage*) {
                     auto* form = new NamedUrlForm({.title = QStringLiteral("Import from link"), .withAgeSecretKey = true});
                     form->label()->setText(QStringLiteral("Gyp's jumpy proxy"));
                     form->url()->setText(QStringLiteral("sub.example.org/gyp"));
                     form->submit();
                     return form;
                 },
                 {gallery::State::rest, gallery::State::focused, gallery::State::disabled});
    addFormStage("named-url-form-batch", "Named-URL form: batch import with faulty lines", [](FormStage*) {
                     auto* form = new NamedUrlForm({.title = QStringLiteral("Import from link"),
                                                    .existingUrls = {QStringLiteral("https://known.example/s")}});
                     // The form is switched to batch entry before the batch text is filled in.
                     form->toggleBatch();
                     // The cases line by line: a new link, one that is already in existingUrls,
                     // text that is no link, and two entries on one line, the second with a single
                     // slash after its scheme. Nothing is submitted, so the picture shows what the
                     // form says about the text while it is being edited.
                     form->batchText()->setText(QStringLiteral("https://a.example/1\nhttps://known.example/s\nnot-a-url\nhttps://b.example/2 ftp:/broken"));
                     return form;
                 },
                 {gallery::State::rest});
    addFormStage("rule-presets", "Rule presets: two chosen",
                 [](FormStage*) {
                     auto* sheet = new RulePresetSheet([](std::vector<kolven::models::Rule>) {});
                     // Each toggle flips one preset, so two different ones leave two chosen;
                     // toggling the same preset twice would clear it again.
                     sheet->toggle(RulePreset::blockQuic);
                     sheet->toggle(RulePreset::lanDirect);
                     return sheet;
                 },
                 {gallery::State::rest});
    // Applies to whichever entry is last in the list, so it has to stay directly below the
    // registration of the rule presets.
    gallery::entries().back().everyLanguage = true;
    addFormStage("selection-sheet", "Selection sheet: sections, subtitles and the current value",
                 [](FormStage*) {
                     std::vector<QString> proxies;
                     // Numbers are padded to two digits, from "HK 01" to "HK 40". The padding
                     // matters: the current value below is "HK 03" and has to match an item
                     // exactly.
                     for (int i = 1; i <= 40; ++i)
                         proxies.push_back(QStringLiteral("HK %1").arg(i, 2, 10, QLatin1Char('0')));
                     return makeSelectionSheet<QString>(
                         {.title = QStringLiteral("Target"),
                          .sections = {{.items = {QStringLiteral("DIRECT"), QStringLiteral("REJECT")}},
                                       {.title = QStringLiteral("Proxies"),
                                        .items = proxies,
                                        .subtitleOf = [](const QString& p) -> std::optional<QString> {
                                            // Gives a subtitle to "HK 03", "HK 13", "HK 23" and
                                            // "HK 33" only, so rows with and without one stand
                                            // side by side. "HK 03" is also the current value, so
                                            // one row shows both.
                                            return p.endsWith(QLatin1Char('3')) ? std::optional<QString>(QStringLiteral("Shadowsocks · 42 ms")) : std::nullopt;
                                        }}},
                          .labelOf = [](const QString& s) { return s; },
                          .selectedOf = [] { return std::optional<QString>(QStringLiteral("HK 03")); },
                          .onSelected = [](const QString&) {}});
                 },
                 {gallery::State::rest});

    gallery::add({.page = QStringLiteral("Forms"),
                  .id = QStringLiteral("rule-items"),
                  .title = QStringLiteral("Rule rows: built-in targets, a group the added rules cannot trust, a selected row"),
                  .size = {390, 470},
                  .make =
                      [](const gallery::Shot&) {
                          using kolven::models::Rule;
                          auto* c = new PieceColumn;
                          // The last line is the one drawn as selected, so a rule added or moved
                          // here changes which row that is, or leaves none selected.
                          const char* lines[] = {"DOMAIN-SUFFIX,google.com,DIRECT", "GEOIP,LAN,REJECT-DROP,no-resolve",
                                                 "PROCESS-NAME-REGEX,(?i)^(qbittorrent|transmission.*)$,Streaming Group",
                                                 "MATCH,MATCH", "RULE-SET,ads,REJECT"};
                          std::vector<QWidget*> rows;
                          int i = 0;
                          for (const char* line : lines) {
                              // Members of a braced list are initialised in order, so ++i takes
                              // effect before the two comparisons. The first row gets 1, and the
                              // fifth, "RULE-SET,ads,REJECT", is the one that compares equal to 5.
                              // Moving .rule below them would shift the selection.
                              rows.push_back(new RuleItem({.rule = Rule::parse(QString::fromUtf8(line), ++i),
                                                           .isSelected = i == 5,
                                                           .isSelecting = i == 5,
                                                           .allowMatchTarget = true}));
                          }
                          c->add(vantor_ui::generateSection(rows));
                          // Without the stretch the section would share out the column's spare
                          // height.
                          c->done();
                          return c;
                      },
                  .variants = {{QStringLiteral("wide"), {720, 470}}}});

    gallery::add({.page = QStringLiteral("Forms"),
                  .id = QStringLiteral("form-banners"),
                  .title = QStringLiteral("Error banners: one issue, several issues, with an action; filters"),
                  .size = {390, 460},
                  .make =
                      [](const gallery::Shot&) {
                          auto* c = new PieceColumn;
                          // No action is given here, and the margins are zero because the column
                          // already has its own margins and spacing.
                          c->add(new ErrorBanner(QStringLiteral("Mixed port cannot be empty"), nullptr, QMarginsF()));
                          // The loop is written as a path that returns to its start, Auto to
                          // Fallback to Auto, so the first name appears twice. With the missing
                          // proxies beside it, the banner has two issues to list.
                          c->add(new CustomIssuesBanner({kolven::models::GroupLoopIssue{{QStringLiteral("Auto"), QStringLiteral("Fallback"), QStringLiteral("Auto")}},
                                                         kolven::models::MissingProxiesIssue{{QStringLiteral("HK 01"), QStringLiteral("JP 02")}}}));
                          // The same kind of banner as the first, now with a button as its action,
                          // so the two layouts can be compared.
                          c->add(new ErrorBanner(QStringLiteral("The core is not running"),
                                                 new vantor_ui::TextButton({.label = QStringLiteral("Retry"), .onPressed = [] {}}),
                                                 QMarginsF()));
                          c->add(new FilterRegexText(QStringLiteral("(?i)^(hk|hong kong).*$")));
                          c->done();
                          return c;
                      },
                  .variants = {{QStringLiteral("narrow"), {300, 560}}}});

    gallery::add({.page = QStringLiteral("Forms"),
                  .id = QStringLiteral("field-descenders"),
                  .title = QStringLiteral("Single-line fields show g, p and y whole"),
                  .size = {360, 330},
                  .states = {gallery::State::rest, gallery::State::focused},
                  .make =
                      [](const gallery::Shot&) {
                          auto* c = new PieceColumn;
                          // The column is the controller's parent and so frees it together with
                          // the fields; no stage is there to own it.
                          auto* a = new vantor_ui::TextField({.controller = new vantor_ui::TextEditingController(QStringLiteral("gyp"), c),
                                                              .decoration = vantor_ui::InputDecoration{}});
                          vantor_ui::InputDecoration error;
                          // The error text has descenders of its own, so the line below the field
                          // is tested for clipping as well.
                          error.errorText = QStringLiteral("Typing gyp is not allowed here");
                          auto* b = new vantor_ui::TextField({.controller = new vantor_ui::TextEditingController(QStringLiteral("gyp jumpy"), c),
                                                              .decoration = error});
                          // This field gets its text as an initial value, so no controller has to
                          // be created and owned for it.
                          auto* row = new FormRow({.title = QStringLiteral("Name"),
                                                   .trailing = new FormRowTextField({.initialValue = QStringLiteral("gyp"),
                                                                                     .obscureText = false,
                                                                                     .autofocus = false,
                                                                                     .autocorrect = false,
                                                                                     .enableSuggestions = true})});
                          // The name is how applyState finds this field again, so the two strings
                          // must stay the same.
                          a->setObjectName(QStringLiteral("target"));
                          c->add(a);
                          c->add(b);
                          c->add(vantor_ui::generateSection({row}));
                          c->done();
                          return c;
                      },
                  .applyState =
                      [](QWidget* w, const gallery::Shot& shot) {
                          // The focused state is passed to the named field alone, so one field
                          // shows focus while the others can be compared at rest. At rest, or if
                          // no child has that name, nothing is changed.
                          if (shot.state == gallery::State::focused)
                              if (auto* t = w->findChild<QWidget*>(QStringLiteral("target")))
                                  gallery::applyDefaultState(t, shot);
                      }});
});

} // namespace
