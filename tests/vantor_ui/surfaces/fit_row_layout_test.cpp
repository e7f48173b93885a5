// A row of two or three fixed-size pieces: side by side in equal shares exactly while each fits
// its share, else one above the other, with the height following the width either way.
#include "vantor_ui/surfaces/fit_row_layout.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

class Piece final : public QWidget {
public:
    Piece(QSize hint, QWidget* parent) : QWidget(parent), m_hint(hint) { }
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

TEST(FitRowLayoutTest, SideBySideExactlyWhileEachPieceFitsItsShare)
{
    struct Case {
        int width;
        bool sideBySide;
        int height;
    };
    // Pieces want 100 and 80 wide, 44 and 40 high, 12 apart: side by side from 2 * 100 + 12.
    const Case cases[] = {{400, true, 44}, {212, true, 44}, {211, false, 44 + 12 + 40}, {120, false, 96}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        QWidget host;
        auto* row = new FitRowLayout(&host, 12);
        auto* first = new Piece({100, 44}, &host);
        auto* second = new Piece({80, 40}, &host);
        row->addWidget(first);
        row->addWidget(second);
        EXPECT_EQ(row->sideBySideAt(c.width), c.sideBySide);
        EXPECT_EQ(row->heightForWidth(c.width), c.height);
        row->setGeometry(QRect(0, 0, c.width, c.height));
        if (c.sideBySide) {
            const int share = (c.width - 12) / 2;
            EXPECT_EQ(first->geometry(), QRect(0, 0, share, 44));
            EXPECT_EQ(second->geometry().left(), share + 12);
            EXPECT_EQ(second->geometry().right(), c.width - 1) << "the last share takes the odd pixel";
        } else {
            EXPECT_EQ(first->geometry(), QRect(0, 0, c.width, 44));
            EXPECT_EQ(second->geometry(), QRect(0, 56, c.width, 40));
        }
    }
}

TEST(FitRowLayoutTest, AHiddenPieceTakesNoShareAndTheHintIsTheRowSideBySide)
{
    QWidget host;
    auto* row = new FitRowLayout(&host, 8);
    row->setContentsMargins(4, 2, 4, 2);
    auto* a = new Piece({60, 30}, &host);
    auto* b = new Piece({90, 30}, &host);
    auto* c = new Piece({500, 30}, &host);
    row->addWidget(a);
    row->addWidget(b);
    row->addWidget(c);
    c->hide();
    EXPECT_EQ(row->sizeHint(), QSize(4 + 90 + 8 + 90 + 4, 2 + 30 + 2));
    EXPECT_TRUE(row->sideBySideAt(188));
    EXPECT_EQ(row->heightForWidth(196), 34);
    EXPECT_EQ(row->heightForWidth(195), 2 + 30 + 8 + 30 + 2) << "one pixel short of both shares: stacked";
}

} // namespace
} // namespace vantor_ui
