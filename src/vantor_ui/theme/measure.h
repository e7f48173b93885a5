#pragma once

#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/runtime/scope.h"

#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QSizeF>

#include <map>
#include <unordered_map>
#include <memory>

class QWidget;

namespace vantor_ui {

enum class TextDirection { ltr, rtl };

// Sizes texts at one effective text scale, with caches, so that rows and headers know their
// heights before anything is laid out. A new measurer comes with every rebuild of the root
// element, so a changed scale or locale never serves a stale size. UI thread only.
class Measure final {
public:
    static constexpr int kSizeCacheLimit = 512;

    Measure(QWidget* context, double textScale);

    [[nodiscard]] double textScale() const { return m_textScale; }
    [[nodiscard]] QWidget* context() const { return m_context; }

    // Size of text laid out without a width bound (lines broken only at line feeds).
    [[nodiscard]] QSizeF computeTextSize(const QString& text, const TextStyle& style,
                                         std::optional<int> maxLines = std::nullopt,
                                         std::optional<TextDirection> direction = std::nullopt);
    // Height of one line of a style (of the letter "X"), cached per style.
    [[nodiscard]] double textHeight(AppTextStyle style);

    [[nodiscard]] double listTitleHeight() { return textHeight(AppTextStyle::body); }
    [[nodiscard]] double listSubtitleHeight() { return textHeight(AppTextStyle::subheadline); }
    [[nodiscard]] double listRowHeight();
    [[nodiscard]] double listTwoLineRowHeight();
    [[nodiscard]] double cardHeaderHeight() { return textHeight(AppTextStyle::headline); }

    [[nodiscard]] int sizeCacheCount() const { return static_cast<int>(m_sizes.size()); }

private:
    struct Key {
        QString text;
        TextStyle style;
        std::optional<int> maxLines;
        TextDirection direction;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    [[nodiscard]] QSizeF layout(const Key& key) const;

    QPointer<QWidget> m_context;
    double m_textScale;
    QLocale m_locale;
    std::unordered_map<Key, QSizeF, KeyHash> m_sizes;
    std::map<AppTextStyle, double> m_lineHeights;
};

using MeasureRef = std::shared_ptr<Measure>;
struct MeasureScopeTag {};

class MeasureScope final {
public:
    using ScopeType = Scope<MeasureRef, MeasureScopeTag>;
    // Dependants hear of a different measurer object only.
    static ScopeType* install(QWidget* host, MeasureRef measure);
    // The measurer above the context; without one (a programming error) a measurer at scale 1.
    [[nodiscard]] static MeasureRef of(QWidget* context, bool listen = true);
};

} // namespace vantor_ui
