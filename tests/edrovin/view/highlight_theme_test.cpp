// The editor's colours: Atom One Dark or Light after the appearance, the classes the grammars
// use mapped onto it, JSON's keywords in the literal colour, and the text on the scheme's surface.
#include "view_test_support.h"

#include "edrovin/view/highlight_theme.h"
#include "support/case_names.h"

namespace kolven::edrovin::test {
namespace {

// Gives an invalid QColor when the class is missing or has no colour. That never equals a colour
// made by fromRgb, so a missing class fails those comparisons.
QColor colorOf(const HighlightTheme& theme, const char* name)
{
    const auto it = theme.find(QString::fromLatin1(name));
    return it != theme.end() && it->second.color ? *it->second.color : QColor();
}

// The colours are written as 0xRRGGBB without alpha. QColor::fromRgb ignores the alpha part and
// gives an opaque colour, so they compare equal to opaque theme entries.
struct AtomColors {
    const char* name;
    vantor_ui::Brightness brightness;
    QRgb comment, keyword, string, number, literal;
    friend void PrintTo(const AtomColors& c, std::ostream* os) { *os << c.name; }
};

class EditorHighlightThemeOf : public ::testing::TestWithParam<AtomColors> { };

// Builds a stage in the case's brightness and reads the theme from the style the field really
// uses. The expected colours come from the table, while related classes are only compared with
// each other.
TEST_P(EditorHighlightThemeOf, FollowsTheAppearanceAndTheLanguage)
{
    const AtomColors& c = GetParam();
    EditorStage stage(QStringLiteral("a: 1"), {320, 200}, c.brightness);
    const HighlightTheme& shown = stage.field()->style().editorTheme;
    EXPECT_EQ(colorOf(shown, "comment"), QColor::fromRgb(c.comment));
    // at() throws when the class is missing, and an italic flag that is not set counts as false.
    EXPECT_TRUE(shown.at(QStringLiteral("comment")).italic.value_or(false));
    EXPECT_EQ(colorOf(shown, "keyword"), QColor::fromRgb(c.keyword));
    EXPECT_EQ(colorOf(shown, "string"), QColor::fromRgb(c.string));
    EXPECT_EQ(colorOf(shown, "number"), QColor::fromRgb(c.number));
    EXPECT_EQ(colorOf(shown, "attr"), colorOf(shown, "name"));
    EXPECT_EQ(colorOf(shown, "property"), colorOf(shown, "name"));
    EXPECT_EQ(colorOf(shown, "title.function"), colorOf(shown, "title"));
    EXPECT_EQ(colorOf(shown, "variable.language"), colorOf(shown, "built_in"));

    // The text stands on the scheme's surface, not on Atom's own background.
    const vantor_ui::ColorScheme scheme = vantor_ui::Theme::of(stage.editor)->colorScheme();
    // The expected values come from the live colour scheme and not from the table, so they follow
    // the application's theme.
    const EditorTextStyle& root = shown.at(QStringLiteral("root"));
    EXPECT_EQ(root.color, scheme.onSurface.toQColor());
    EXPECT_EQ(root.backgroundColor, scheme.surface.toQColor());

    // Asks for the JSON theme directly with the same scheme, so no second editor is needed. Here
    // the keyword class has to take the table's literal colour in place of the keyword colour
    // checked above.
    const HighlightTheme json = editorHighlightTheme(scheme, SyntaxLanguage(SyntaxLanguage::Id::json));
    EXPECT_EQ(colorOf(json, "keyword"), QColor::fromRgb(c.literal)) << "JSON keywords are literals";
}

INSTANTIATE_TEST_SUITE_P(EditorHighlightTheme, EditorHighlightThemeOf,
                         ::testing::Values(AtomColors{"dark", vantor_ui::Brightness::dark, 0x5C6370, 0xC678DD, 0x98C379,
                                                      0xD19A66, 0x56B6C2},
                                           AtomColors{"light", vantor_ui::Brightness::light, 0xA0A1A7, 0xA626A4, 0x50A14F,
                                                      0x986801, 0x0184BB}),
                         kolven::case_tables::CaseName());

} // namespace
} // namespace kolven::edrovin::test
