#pragma once

#include "models/rule.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <set>
#include <vector>

namespace vantor_ui {
class Glyph;
} // namespace vantor_ui

namespace kolven::ui {

class Scaffold;

// Ready-made rules, in the order the sheet lists them.
enum class RulePreset { blockQuic, blockStun, blockDot, blockLoopback, lanDirect, systemServicesDirect, bittorrentDirect };

[[nodiscard]] const std::vector<RulePreset>& rulePresets();
[[nodiscard]] QString rulePresetLabel(RulePreset preset);
[[nodiscard]] const vantor_ui::Glyph& rulePresetGlyph(RulePreset preset);
[[nodiscard]] const QStringList& rulePresetLines(RulePreset preset);

// The sheet of presets: tapping a preset chooses or unchooses it; while something is chosen the
// check mark confirms, which closes the sheet and then hands over the chosen presets' rules in
// the sheet's order (not the order of choosing), each with a new identifier. UI thread only.
class RulePresetSheet final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit RulePresetSheet(std::function<void(std::vector<models::Rule>)> onConfirm, QWidget* parent = nullptr);
    ~RulePresetSheet() override;

    [[nodiscard]] const std::set<RulePreset>& chosen() const { return m_chosen; }
    [[nodiscard]] Scaffold* scaffold() const { return m_scaffold; }
    void toggle(RulePreset preset);
    void confirm();
    // The rules of the chosen presets in the sheet's order.
    [[nodiscard]] std::vector<models::Rule> chosenRules() const;

    // Opens the sheet; completes when it is gone.
    static QCoro::Task<void> show(QWidget* context, std::function<void(std::vector<models::Rule>)> onConfirm);

private:
    class Row;
    void refresh();

    std::function<void(std::vector<models::Rule>)> m_onConfirm;
    std::set<RulePreset> m_chosen;
    Scaffold* m_scaffold = nullptr;
    std::vector<Row*> m_rows;
};

} // namespace kolven::ui
