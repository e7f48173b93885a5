// Controls: the one-value input dialog over a page, and the elastic press and emoji text.
#include "controls_support.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/elastic_press.h"
#include "vantor_ui/controls/emoji_text.h"
#include "vantor_ui/controls/input.h"
#include "vantor_ui/controls/input_dialog.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/routes/dialog.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/theme/font_fallback.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

using namespace vantor_ui;

// A settings page for the dialog to stand over.
class InputDialogBackdrop final : public KitWidget {
protected:
    // The title band runs from y = 40 to 84, and the card starts at 100, below it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme s = scheme();
        p.fillRect(rect(), colorOf(SurfaceLevel::page, s).toQColor());
        p.setPen(s.onSurface.toQColor());
        p.setFont(textStyleOf(AppTextStyle::largeTitle, this, true).toFont());
        p.drawText(QRectF(20, 40, width() - 40, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Profiles"));
        const QStringList rows{QStringLiteral("Office"), QStringLiteral("Home"), QStringLiteral("Travel")};
        // The card's height follows the number of rows: three rows of 52 make 156, so it spans y =
        // 100 to 256. Adding a name to the list needs no other change.
        const QRectF block(16, 100, width() - 32, 52.0 * rows.size());
        p.fillPath(AppShape::all(24).path(block), colorOf(SurfaceLevel::card, s).toQColor());
        p.setFont(textStyleOf(AppTextStyle::body, this).toFont());
        for (int i = 0; i < rows.size(); ++i)
            p.drawText(QRectF(block.left() + 16, block.top() + 52.0 * i, block.width() - 32, 52),
                       Qt::AlignLeft | Qt::AlignVCenter, rows[i]);
    }
};

// Holds a navigator with a page and a dialog on it, so the dialog is shown through the real
// routes. The constructor only makes the parts. open() places them, and from then on the hooks
// reach the dialog through the public members.
class InputDialogStage final : public QWidget {
public:
    InputDialogStage() : navigator(new Navigator(this)), backdrop(new InputDialogBackdrop) {}
    // Call once per stage, after the stage has its size: the single backdrop is handed to the home
    // route here, and a second call would hand it over again. The home route goes in before the
    // dialog, so the dialog has a page to stand over.
    void open(InputDialog::Args args)
    {
        navigator->setGeometry(rect());
        // Copied to a local so that the route's builder holds just the page pointer and not the
        // stage.
        QWidget* page = backdrop;
        navigator->addRoute(new HomeRoute([page](QWidget*) { return page; }));
        dialog = new InputDialog(std::move(args));
        showFloatingDialogRoute(dialog, backdrop, true);
    }
    Navigator* navigator;
    QWidget* backdrop;
    // Null until open() has run. typeInto and the hooks use it without checking, so they may only
    // run after that.
    InputDialog* dialog = nullptr;

protected:
    // The navigator is in no layout, so it has to be given the stage's size again on each resize.
    void resizeEvent(QResizeEvent*) override { navigator->setGeometry(rect()); }
};

// Validator for the URL dialogs: a returned string is the error to show, and nullopt accepts the
// value. Text is trimmed before the test, so a few spaces count as empty too.
std::optional<QString> galleryUrlTip(const QString& t)
{
    if (t.trimmed().isEmpty())
        return QStringLiteral("URL cannot be empty");
    return std::nullopt;
}

// Registers one dialog entry. make only creates the bare stage, and the dialog is opened in
// applyState. The optional after hook then brings the open dialog into the condition to be shown,
// such as typed into or submitted.
void addInputDialog(const QString& id, const QString& title, InputDialog::Args args,
                    std::function<void(InputDialogStage*)> after = {})
{
    gallery::add({.page = QStringLiteral("Controls"),
                  .id = id,
                  .title = title,
                  .size = {720, 460},
                  .make = [](const gallery::Shot&) { return new InputDialogStage; },
                  .applyState =
                      [args, after](QWidget* w, const gallery::Shot&) {
                          // The cast relies on make returning an InputDialogStage, so the two
                          // lambdas have to change together.
                          auto* stage = static_cast<InputDialogStage*>(w);
                          // open() takes its arguments by value and moves from its own copy. The
                          // captured args stay intact, and the narrow variant can open the same
                          // dialog again.
                          stage->open(args);
                          // Lets events queued while opening be handled before the hook touches
                          // the field.
                          QApplication::processEvents();
                          // The default is an empty function, which tests as false; calling it
                          // would throw.
                          if (after)
                              after(stage);
                      },
                  .variants = {{QStringLiteral("narrow"), {390, 560}}},
                  .settleFrames = 50,
                  .fullBleed = true});
}

// A text style without a colour, so the text takes the scheme's once placed.
TextStyle galleryEmojiStyle(AppTextStyle role, QWidget* context, bool emphasized = false)
{
    TextStyle t = textStyleOf(role, context, emphasized);
    t.color.reset();
    return t;
}

// Types as a user would, by inserting at the cursor, so a selection is replaced and other text
// stays. It needs an open dialog.
void typeInto(InputDialogStage* stage, const QString& text)
{
    // The field may be backed by a single-line or a multi-line editor, and each has its own insert
    // call. An editor of another type is left as it is.
    QWidget* e = stage->dialog->field()->editor();
    if (auto* line = qobject_cast<QLineEdit*>(e))
        line->insert(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(e))
        plain->insertPlainText(text);
}

const gallery::Registrar registrar([] {
    addInputDialog(QStringLiteral("input-dialog"), QStringLiteral("Input dialog: URL with its hint"),
                   {.title = QStringLiteral("Import from URL"), .labelText = QStringLiteral("URL"), .validator = galleryUrlTip});
    // The value and the reset value both start as 7890, so nothing differs at first. The hook's
    // extra 1 makes them differ, which is the condition this entry is there to show.
    addInputDialog(QStringLiteral("input-dialog-reset"), QStringLiteral("Input dialog: typing turns Cancel into Reset"),
                   {.title = QStringLiteral("Mixed port"), .value = QStringLiteral("7890"), .suffixText = QStringLiteral("port"),
                    .resetValue = QStringLiteral("7890"), .keyboardType = KeyboardType::number},
                   [](InputDialogStage* s) { typeInto(s, QStringLiteral("1")); });
    // No value is passed, so submitting right away brings the validator its empty case and the
    // message from galleryUrlTip.
    addInputDialog(QStringLiteral("input-dialog-error"), QStringLiteral("Input dialog: an invalid value keeps it open"),
                   {.title = QStringLiteral("Import from URL"), .labelText = QStringLiteral("URL"), .validator = galleryUrlTip},
                   [](InputDialogStage* s) { s->dialog->submit(); });
    // There is no hook here, as the masking comes from obscureText and shows as soon as the dialog
    // is open.
    addInputDialog(QStringLiteral("input-dialog-secret"), QStringLiteral("Input dialog: a secret key, masked"),
                   {.title = QStringLiteral("Encrypted profile"), .value = QStringLiteral("AGE-SECRET-KEY-1QYQSZQGPQYQSZQGP"),
                    .labelText = QStringLiteral("Secret key"), .obscureText = true});

    // Lists its three states explicitly because applyState handles only hover and pressed, with
    // rest falling through both tests.
    gallery::add({.page = QStringLiteral("Controls"),
                  .id = QStringLiteral("elastic-press"),
                  .title = QStringLiteral("Elastic press: hover inflates, a press swells, a drag pulls"),
                  .size = {300, 120},
                  .states = {gallery::State::rest, gallery::State::hover, gallery::State::pressed},
                  .make =
                      [](const gallery::Shot&) {
                          auto* button = new FilledButton({.label = QStringLiteral("Connect"), .onPressed = [] {}});
                          // The size fixes the button at 140 by 44, and the press point below is
                          // worked out from it.
                          return new controls_gallery::Centred(elasticButton(button), QSize(140, 44));
                      },
                  .applyState =
                      [](QWidget* holder, const gallery::Shot& shot) {
                          auto* press = holder->findChild<ElasticPress*>();
                          // The effect is driven by direct calls instead of synthetic mouse
                          // events, so the result does not depend on where the real pointer is.
                          if (shot.state == gallery::State::hover)
                              press->hover(true);
                          if (shot.state == gallery::State::pressed) {
                              // (70, 22) is the middle of the 140 by 44 button. The press has to
                              // come before the drag, which then pulls from that point.
                              press->press(press->mapToGlobal(QPointF(70, 22)));
                              // The finger ends 40 to the right and 8 down from the press, still
                              // inside the button. Both points are mapped to global because they
                              // are given in the widget's own coordinates.
                              press->drag(press->mapToGlobal(QPointF(110, 30)));
                          }
                      },
                  .settleFrames = 12});

    gallery::add({.page = QStringLiteral("Controls"),
                  .id = QStringLiteral("emoji-text"),
                  .title = QStringLiteral("Emoji text: flags in the emoji font, cut with an ellipsis"),
                  .size = {420, 210},
                  .make =
                      [](const gallery::Shot&) {
                          auto* box = new QWidget;
                          // Installed on the box before the texts are made, since the box is also
                          // the context their styles are looked up with.
                          EmojiFont::install(box, {EmojiFont::defaultFamily(), EmojiFont::defaultPattern()});
                          auto* column = new QVBoxLayout(box);
                          column->setContentsMargins(24, 16, 24, 16);
                          column->setSpacing(10);
                          // Each flag is a pair of code points, four UTF-8 bytes apiece, which the
                          // emoji font joins into one picture. The halves have to stay together
                          // when text is split into runs or cut.
                          const QString jp = QString::fromUtf8("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5");
                          const QString sg = QString::fromUtf8("\xF0\x9F\x87\xB8\xF0\x9F\x87\xAC");
                          const QString us = QString::fromUtf8("\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8");
                          column->addWidget(new EmojiText(jp + QStringLiteral(" Tokyo 01 · IPLC"),
                                                          galleryEmojiStyle(AppTextStyle::body, box, true)));
                          // The name holds tag-like text, so the sample shows how angle brackets
                          // in a name come out.
                          column->addWidget(new EmojiText(sg + QStringLiteral(" Singapore <b>relay</b> 02"),
                                                          galleryEmojiStyle(AppTextStyle::body, box)));
                          // At a box width of 420 the margins leave 372 for the text, and this
                          // name is meant to run past that and be cut.
                          auto* cut = new EmojiText(us + QStringLiteral(" Los Angeles premium streaming relay with a very long name"),
                                                    galleryEmojiStyle(AppTextStyle::subheadline, box));
                          column->addWidget(cut);
                          // The three flags follow one another without spaces, so they must be
                          // told apart by pairs alone. The final argument, 2, is the line limit
                          // the text speaks of.
                          auto* two = new EmojiText(QStringLiteral("Two lines at most: ") + jp + sg + us +
                                                        QStringLiteral(" a group name that keeps going past the end of its second line"),
                                                    galleryEmojiStyle(AppTextStyle::footnote, box), 2);
                          // Reserves height for the second line, so the column cannot squeeze the
                          // label down to one.
                          two->setMinimumHeight(46);
                          column->addWidget(two);
                          // Takes up the spare height at the bottom, so the texts stay together at
                          // the top instead of spreading out.
                          column->addStretch(1);
                          return box;
                      }});
});

} // namespace
