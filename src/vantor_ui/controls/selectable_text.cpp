#include "vantor_ui/controls/selectable_text.h"

#include "vantor_ui/controls/text_field.h"

#include <QPlainTextEdit>
#include <QScrollBar>

namespace vantor_ui {

SelectableText::SelectableText(QString data, std::optional<TextStyle> style, Qt::Alignment textAlign, QWidget* parent)
    : KitWidget(parent), m_controller(new TextEditingController(std::move(data), this))
{
    TextField::Options o;
    o.controller = m_controller;
    o.style = style;
    o.textAlign = textAlign;
    o.readOnly = true;
    o.showCursor = false;
    o.autocorrect = false;
    o.maxLines = std::nullopt;
    o.autofillHints = QStringList();
    o.mouseCursor = Qt::IBeamCursor;
    m_field = new TextField(std::move(o), this);
    // Read, not typed into: what it shows is what names it to a reader of the screen.
    setAccessibleName(m_controller->text());
    skipTab();
    if (auto* plain = m_field->plainTextEdit())
        plain->moveCursor(QTextCursor::Start);
    if (auto* plain = m_field->plainTextEdit()) {
        plain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        plain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

SelectableText::~SelectableText() = default;

void SelectableText::skipTab()
{
    // Selectable text is read, not a stop for Tab.
    for (QWidget* w : {static_cast<QWidget*>(m_field), m_field->editor()})
        w->setFocusPolicy(Qt::ClickFocus);
}

void SelectableText::showEvent(QShowEvent*)
{
    // The field restyles its editor when shown; keep it out of the Tab chain after that.
    skipTab();
    showFromTop();
}

void SelectableText::showFromTop()
{
    // Text is read from its first line: an editor measured before its font was set scrolls to
    // keep its caret in view and would hide the top line.
    if (auto* plain = m_field->plainTextEdit())
        plain->verticalScrollBar()->setValue(0);
}

void SelectableText::setData(const QString& data)
{
    if (data == m_controller->text())
        return;
    m_controller->setValue({data, TextSelection{}, false});
    setAccessibleName(data);
}

QString SelectableText::data() const
{
    return m_controller->text();
}

QSize SelectableText::sizeHint() const
{
    return m_field->sizeHint();
}

QSize SelectableText::minimumSizeHint() const
{
    return m_field->minimumSizeHint();
}

int SelectableText::heightForWidth(int width) const
{
    return m_field->hasHeightForWidth() ? m_field->heightForWidth(width) : m_field->sizeHint().height();
}

void SelectableText::resizeEvent(QResizeEvent*)
{
    m_field->setGeometry(rect());
    showFromTop();
}

} // namespace vantor_ui
