#pragma once

#include "edrovin/change_notifier.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>

namespace vantor_ui {
class FilledButton;
class IconButton;
class SearchField;
class TextEditingController;
class TextLabel;
} // namespace vantor_ui

namespace kolven::edrovin {
class FindController;
}

namespace kolven::views::editor {

// The find and replace panel above the text: the query with its counter and the Match case and
// Regex toggles, Previous and Next, the replace-mode toggle (not on a read-only document) and
// Close; in replace mode the replacement with Replace and Replace all. At least 440 wide (times
// the text scale) it is a two-column table, narrower a column, where the replace buttons go under
// the replacement when beside it they would leave it too little room. Escape closes find,
// Shift+Enter goes to the previous match. UI thread only.
class FindPanel final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    static constexpr double kTableWidth = 440;
    // The least width (times the text scale) of a replacement with its buttons beside it.
    static constexpr double kReplaceMinWidth = 200;

    FindPanel(edrovin::FindController& find, bool readOnly, QWidget* parent = nullptr);
    ~FindPanel() override;

    // The counter as shown: none for an empty query, "None" without matches, else "n/m".
    [[nodiscard]] QString counterText() const;
    [[nodiscard]] bool replaceRowShown() const;
    [[nodiscard]] bool usesTable() const;
    // The replace buttons stand on a line of their own under the replacement.
    [[nodiscard]] bool replaceButtonsBelow() const { return buttonsBelow(width()); }
    // Previous, Next, Replace and Replace all act (there is a match).
    [[nodiscard]] bool matchActionsEnabled() const { return m_matchActions; }
    [[nodiscard]] vantor_ui::SearchField* queryField() const { return m_query; }
    [[nodiscard]] vantor_ui::SearchField* replaceField() const { return m_replace; }
    [[nodiscard]] vantor_ui::IconButton* previousButton() const { return m_previous; }
    [[nodiscard]] vantor_ui::IconButton* nextButton() const { return m_next; }
    [[nodiscard]] vantor_ui::IconButton* replaceModeButton() const { return m_replaceMode; }
    [[nodiscard]] vantor_ui::FilledButton* replaceButton() const { return m_replaceOne; }
    [[nodiscard]] vantor_ui::FilledButton* replaceAllButton() const { return m_replaceAll; }
    // Puts the caret into the query and selects it.
    void focusQuery();

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    void place();
    [[nodiscard]] int layoutHeight(int width) const;
    [[nodiscard]] bool tableAt(int width) const;
    [[nodiscard]] bool buttonsBelow(int width) const;
    void submitReplace();

    edrovin::FindController& m_find;
    bool m_readOnly;
    vantor_ui::TextEditingController* m_queryText;
    vantor_ui::TextEditingController* m_replaceText;
    vantor_ui::SearchField* m_query = nullptr;
    vantor_ui::SearchField* m_replace = nullptr;
    vantor_ui::TextLabel* m_counter = nullptr;
    vantor_ui::IconButton* m_matchCase = nullptr;
    vantor_ui::IconButton* m_regex = nullptr;
    QWidget* m_stepGroup = nullptr;
    vantor_ui::IconButton* m_previous = nullptr;
    vantor_ui::IconButton* m_next = nullptr;
    vantor_ui::IconButton* m_replaceMode = nullptr;
    vantor_ui::IconButton* m_close = nullptr;
    vantor_ui::FilledButton* m_replaceOne = nullptr;
    vantor_ui::FilledButton* m_replaceAll = nullptr;
    QWidget* m_replaceGroup = nullptr;
    bool m_wasActive = false;
    bool m_matchActions = true;
    bool m_syncing = false;
};

} // namespace kolven::views::editor
