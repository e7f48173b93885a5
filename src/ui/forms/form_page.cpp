#include "ui/forms/form_page.h"

#include "ui/forms/error_banner.h"
#include "l10n/app_localizations.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/surfaces/scroll_area.h"
#include "vantor_ui/theme/context.h"

#include <QApplication>
#include <QEvent>
#include <QInputMethod>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kolven::ui {

namespace {

constexpr int kSide = 16;
constexpr int kBottomGap = 20;

QScrollArea* makeFormScrollArea()
{
    // No style sheet here: one on an ancestor restyles every field below it (white panels).
    QScrollArea* scroll = vantor_ui::makeScrollArea();
    scroll->setObjectName(QStringLiteral("FormPageList"));
    return scroll;
}

// The scrolling column; it reads the paddings of its place, so it hears when they change. Its
// size changes stop at the scroll area, which only scrolls them: it passes them on instead, so
// that a sheet sized to the page grows and shrinks with the rows (the banner coming and going).
class FormPageContent final : public vantor_ui::KitWidget {
public:
    FormPageContent(std::function<void()> onScope, std::function<void()> onResized, std::function<void()> onGrown)
        : m_onScope(std::move(onScope)), m_onResized(std::move(onResized)), m_onGrown(std::move(onGrown))
    {
    }
    // The page is going: the column goes after it and tells it nothing more.
    void forget()
    {
        m_onScope = {};
        m_onResized = {};
        m_onGrown = {};
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        KitWidget::resizeEvent(e);
        if (m_onGrown)
            m_onGrown();
    }
    void scopeChanged(const QByteArray& key) override
    {
        KitWidget::scopeChanged(key);
        if (m_onScope)
            m_onScope();
    }
    bool event(QEvent* e) override
    {
        const bool done = KitWidget::event(e);
        if (e->type() == QEvent::LayoutRequest && m_onResized)
            m_onResized();
        return done;
    }

private:
    std::function<void()> m_onScope;
    std::function<void()> m_onResized;
    std::function<void()> m_onGrown;
};

} // namespace

FormPage::FormPage(Args args, QWidget* parent)
    : KitWidget(parent)
    , m_args(std::move(args))
{
    setObjectName(QStringLiteral("FormPage"));
    m_content = new FormPageContent([this] { updatePadding(); }, [this] { updateGeometry(); },
                                    [this] { revealCaret(); });
    m_content->setObjectName(QStringLiteral("FormPageContent"));
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    m_column = new QVBoxLayout(m_content);
    m_column->setSpacing(0);
    m_banner = new ErrorBanner(m_args.error);
    m_column->addWidget(m_banner);
    for (QWidget* child : m_args.children)
        m_column->addWidget(child);
    m_args.children.clear();
    m_column->addStretch(1);
    m_scroll = makeFormScrollArea();
    m_scroll->setWidget(m_content);
    // The scroll area turns its widget's fill on; a translucent widget that claims to fill
    // leaves what was drawn before under it (the page behind a side sheet).
    m_content->setAutoFillBackground(false);

    QWidget* body = m_scroll;
    if (m_args.bottomButton) {
        body = new QWidget;
        body->setObjectName(QStringLiteral("FormPageBody"));
        body->setAttribute(Qt::WA_TranslucentBackground);
        auto* stack = new QVBoxLayout(body);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        stack->addWidget(m_scroll, 1);
        m_buttonBox = new QWidget;
        m_buttonBox->setAttribute(Qt::WA_TranslucentBackground);
        auto* box = new QVBoxLayout(m_buttonBox);
        box->setSpacing(0);
        box->addWidget(m_args.bottomButton);
        stack->addWidget(m_buttonBox);
    }

    Scaffold::Args bar;
    bar.title = m_args.title;
    bar.body = body;
    bar.primaryAction = saveAction();
    bar.actions = m_args.actions;
    m_scaffold = new Scaffold(std::move(bar), this);
    // Typing on below the rows that show (a batch area taller than the sheet) keeps the caret
    // in sight; the list grows a moment after the field does, so it is looked at again then.
    m_caretWatch = connect(QGuiApplication::inputMethod(), &QInputMethod::cursorRectangleChanged, this, [this] { revealCaret(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    updatePadding();
}

FormPage::~FormPage()
{
    // The rows go after this part of the page, and the focus leaving them moves the caret: neither
    // the input method nor the column may reach the page then.
    disconnect(m_caretWatch);
    static_cast<FormPageContent*>(m_content)->forget();
}

std::optional<IconButtonData> FormPage::saveAction() const
{
    if (!m_args.showSave)
        return std::nullopt;
    IconButtonData save;
    save.glyph = &vantor_ui::Glyphs::check();
    save.tooltip = m_args.saveTooltip.value_or(l10n::currentAppLocalizations().save());
    save.isLoading = m_args.saving;
    if (!m_args.saving)
        save.onPressed = m_args.onSave;
    return save;
}

void FormPage::setError(std::optional<QString> error, bool animated)
{
    if (error == m_args.error)
        return;
    m_args.error = std::move(error);
    m_banner->setMessage(m_args.error, animated);
}

void FormPage::setSaving(bool saving)
{
    if (saving == m_args.saving)
        return;
    m_args.saving = saving;
    updateBar();
}

void FormPage::addChild(QWidget* child)
{
    // Before the closing stretch.
    m_column->insertWidget(m_column->count() - 1, child);
}

int FormPage::heightForWidth(int width) const
{
    int h = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
    if (m_buttonBox)
        h += m_buttonBox->hasHeightForWidth() ? m_buttonBox->heightForWidth(width) : m_buttonBox->sizeHint().height();
    return h;
}

QSize FormPage::sizeHint() const
{
    const int width = KitWidget::sizeHint().width();
    return {width, heightForWidth(width > 0 ? width : 440)};
}

void FormPage::revealCaret()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !m_content->isAncestorOf(focus))
        return;
    const QRect caret = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    if (!caret.isValid())
        return;
    const QPoint centre = focus->mapTo(m_content, caret.center());
    m_scroll->ensureVisible(centre.x(), centre.y(), 0, caret.height() / 2 + kSide);
}

void FormPage::updateBar()
{
    m_scaffold->setBar(saveAction(), m_args.actions, {}, {});
}

void FormPage::updatePadding()
{
    const int top = int(vantor_ui::BuildContextExtension::sectionsTopPadding(m_content));
    const int bottom = int(vantor_ui::BuildContextExtension::bottomInset(m_content)) + kBottomGap;
    m_column->setContentsMargins(kSide, top, kSide, m_args.bottomButton ? 0 : bottom);
    if (auto* box = m_buttonBox ? m_buttonBox->layout() : nullptr)
        box->setContentsMargins(kSide, kSide, kSide, bottom);
}

void FormPage::resizeEvent(QResizeEvent* e)
{
    KitWidget::resizeEvent(e);
    updatePadding();
}

void FormPage::showEvent(QShowEvent* e)
{
    KitWidget::showEvent(e);
    updatePadding();
}

void FormPage::scopeChanged(const QByteArray& key)
{
    KitWidget::scopeChanged(key);
    updatePadding();
}

} // namespace kolven::ui
