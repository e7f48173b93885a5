#include "vantor_ui/theme/elision.h"

#include <QFont>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

// The gallery's check rests on this: every cut while a record is open is reported with the room
// it had, a text that fits is not, and nothing is recorded once the record is closed.
TEST(ElisionRecordTest, ReportsCutsWhileOpen)
{
    const QFontMetricsF fm(QFont(QStringLiteral("DejaVu Sans"), 12));
    const QString longText = QStringLiteral("Couldn't determine the IP type");
    const double room = fm.horizontalAdvance(longText) / 2;
    EXPECT_NE(elidedText(fm, longText, room), longText); // no record open: cut, not reported
    {
        const ElisionRecord outer;
        {
            const ElisionRecord inner;
            EXPECT_EQ(elidedText(fm, QStringLiteral("Fits"), 500), QStringLiteral("Fits"));
            const QString shown = elidedText(fm, longText, room);
            ASSERT_EQ(inner.elisions().size(), 1u);
            EXPECT_EQ(inner.elisions()[0].text, longText);
            EXPECT_EQ(inner.elisions()[0].shown, shown);
            EXPECT_DOUBLE_EQ(inner.elisions()[0].width, room);
            EXPECT_GT(inner.elisions()[0].needed, room);
        }
        EXPECT_TRUE(outer.elisions().empty()); // the inner record took its cuts
        (void)elidedText(fm, longText, room);
        EXPECT_EQ(outer.elisions().size(), 1u); // and the outer one is open again
    }
}

} // namespace
} // namespace vantor_ui
