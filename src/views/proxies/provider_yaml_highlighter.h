#pragma once

#include "edrovin/syntax_highlighter.h"
#include "vantor_ui/color/color_scheme.h"

#include <QSyntaxHighlighter>

#include <memory>

class QTextDocument;

namespace kolven::views::proxies {

// Colours a provider's YAML in a plain text editor line by line, with the code editor's YAML
// lexer: keys, strings, numbers and literals, anchors, tags and comments in the scheme's
// colours. UI thread only.
class ProviderYamlHighlighter final : public QSyntaxHighlighter {
public:
    // Colours document and goes with it (none: nothing, owned by owner).
    ProviderYamlHighlighter(QTextDocument* document, QObject* owner);
    ~ProviderYamlHighlighter() override;

    // Colours of this scheme from now on; highlights the text again when they differ.
    void setScheme(const vantor_ui::ColorScheme& scheme);
    // The scope-to-style table for a scheme (the code editor's scope names).
    [[nodiscard]] static edrovin::HighlightTheme themeOf(const vantor_ui::ColorScheme& scheme);

protected:
    void highlightBlock(const QString& text) override;

private:
    std::unique_ptr<edrovin::SyntaxHighlighter> m_lines;
    edrovin::HighlightTheme m_theme;
};

} // namespace kolven::views::proxies
