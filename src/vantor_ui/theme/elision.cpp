/*
 * Cuts texts to a width and reports real cuts to the innermost open record, found through one
 * static pointer.
 */
#include "vantor_ui/theme/elision.h"

namespace vantor_ui {

namespace {
ElisionRecord*& openRecord()
{
    static ElisionRecord* record = nullptr;
    return record;
}
} // namespace

QString elidedText(const QFontMetricsF& metrics, const QString& text, double width, Qt::TextElideMode mode)
{
    const QString shown = metrics.elidedText(text, mode, width);
    if (ElisionRecord* record = openRecord(); record && shown != text)
        record->add({text, shown, metrics.horizontalAdvance(text), width});
    return shown;
}

ElisionRecord::ElisionRecord() : m_outer(openRecord())
{
    openRecord() = this;
}

ElisionRecord::~ElisionRecord()
{
    // Restores the outer record, so nested records must close in reverse order of opening.
    openRecord() = m_outer;
}

} // namespace vantor_ui
