#pragma once

#include "vantor_ui/runtime/scope.h"
#include "vantor_ui/theme/theme_data.h"

#include <QLocale>
#include <QRegularExpression>

#include <memory>

namespace vantor_ui {

enum class HanVariant { simplified, traditional, japanese, korean };

// The Han variant the first Chinese, Japanese or Korean locale asks for; simplified without one.
[[nodiscard]] HanVariant hanVariantOf(const QList<QLocale>& locales);

// Fallback families for the theme: the system family (when the user chose another), the system
// fallbacks, then the regional CJK families of the platform for the locales' Han variant.
[[nodiscard]] QStringList appFontFamilyFallback(const std::optional<QString>& fontFamily,
                                                const QList<QLocale>& locales,
                                                TargetPlatform platform = currentPlatform());

// The emoji font and the pattern that finds emoji runs, for emoji-aware text.
struct EmojiFontData {
    QString family;
    std::shared_ptr<const QRegularExpression> pattern;
    bool operator==(const EmojiFontData& o) const { return family == o.family && pattern == o.pattern; }
};

class EmojiFont final {
public:
    using ScopeType = Scope<EmojiFontData>;
    static ScopeType* install(QWidget* host, EmojiFontData data);
    [[nodiscard]] static std::optional<EmojiFontData> of(QWidget* context);
    // The emoji font installed by the setup script.
    [[nodiscard]] static QString defaultFamily() { return QStringLiteral("Noto Color Emoji"); }
    // Emoji code points, modifiers, joiners and keycaps, as runs.
    [[nodiscard]] static std::shared_ptr<const QRegularExpression> defaultPattern();
};

} // namespace vantor_ui
