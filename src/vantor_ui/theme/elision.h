#pragma once

#include <QFontMetricsF>
#include <QString>

#include <vector>

namespace vantor_ui {

// Cuts a text to a width with an ellipsis, as QFontMetricsF::elidedText does, and tells the
// open elision record about every text it cuts.
[[nodiscard]] QString elidedText(const QFontMetricsF& metrics, const QString& text, double width,
                                 Qt::TextElideMode mode = Qt::ElideRight);

// One text cut to fit: what it was, what showed, the width it needed and the width it had.
struct Elision {
    QString text;
    QString shown;
    double needed = 0;
    double width = 0;
};

// Collects the texts the kit cuts while it is open, so a picture whose texts all have room can
// be checked for cuts (the gallery opens one around each rendering). One open at a time; UI
// thread only.
class ElisionRecord final {
public:
    ElisionRecord();
    ~ElisionRecord();
    ElisionRecord(const ElisionRecord&) = delete;
    ElisionRecord& operator=(const ElisionRecord&) = delete;

    [[nodiscard]] const std::vector<Elision>& elisions() const { return m_elisions; }
    void add(Elision elision) { m_elisions.push_back(std::move(elision)); }

private:
    ElisionRecord* m_outer;
    std::vector<Elision> m_elisions;
};

} // namespace vantor_ui
