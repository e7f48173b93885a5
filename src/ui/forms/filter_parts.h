#pragma once

#include "platform/reactive/provider_container.h"
#include "vantor_ui/theme/wrapper_widget.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <map>
#include <optional>

namespace vantor_ui {
class TextLabel;
} // namespace vantor_ui

namespace kolven::ui {

// A proxy group's filter holds several regular expressions joined by a backtick; a part can never
// contain one. Splitting keeps the parts as typed and drops the empty ones.
[[nodiscard]] QStringList filterParts(const std::optional<QString>& filter);
// None for no parts, not the empty text.
[[nodiscard]] std::optional<QString> joinFilterParts(const QStringList& parts);

// Has the core judge the filters: the core's error text by position in the list (valid ones are
// absent); an empty map at once when every filter is empty; none when the core gave no answer.
QCoro::Task<std::optional<std::map<int, QString>>> checkFilters(reactive::ProviderContainer& container,
                                                                QStringList filters);

// One filter expression in the monospaced footnote style in the tertiary colour, one line.
class FilterRegexText final : public vantor_ui::WrapperWidget {
    Q_OBJECT
public:
    explicit FilterRegexText(const QString& text, QWidget* parent = nullptr);
    [[nodiscard]] vantor_ui::TextLabel* label() const { return m_label; }

protected:
    void restyle() override;

private:
    vantor_ui::TextLabel* m_label;
};

} // namespace kolven::ui
