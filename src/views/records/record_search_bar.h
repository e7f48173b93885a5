#pragma once

#include "views/records/record_filter.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/theme/kit_widget.h"

#include <functional>
#include <memory>
#include <vector>

namespace vantor_ui {
class IconButton;
class SearchField;
class TextEditingController;
} // namespace vantor_ui

namespace kolven::views::records {

// The strip of filter keywords under a record screen's search field: toggles for the offered
// options (selected ones filled), removable keywords with a cross, and a gap where a facet's
// section starts. Painted; scrolls sideways with the wheel. UI thread only.
class RecordKeywordStrip final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit RecordKeywordStrip(QWidget* parent = nullptr);
    void setKeywords(std::vector<ScaffoldKeyword> keywords);
    [[nodiscard]] const std::vector<ScaffoldKeyword>& keywords() const { return m_keywords; }
    // Where each keyword is drawn, in strip coordinates.
    [[nodiscard]] std::vector<QRectF> keywordRects() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    std::vector<ScaffoldKeyword> m_keywords;
    double m_scroll = 0;
    int m_pressed = -1;
};

// The search row of a record screen: the capsule field, the menu button for "Filter" and
// "Group by", and the keyword strip below. UI thread only.
class RecordSearchBar final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    // The filter menu, in the form the bar has now (options as keywords on the desktop); the bar
    // asks already while it is made, before its maker holds it.
    using MenuBuilder = std::function<std::vector<vantor_ui::PopupMenuItemRef>(bool optionsAsKeywords)>;
    RecordSearchBar(std::function<void(const QString&)> onSearch, MenuBuilder menu, QWidget* parent = nullptr);
    ~RecordSearchBar() override;

    // The keywords below the field, for the bar's form: given whether the filter options stand as
    // keywords (the desktop form) or the filters set do (the narrow one). Followed as the form
    // changes; refreshKeywords shows them again after the filters changed.
    using KeywordsFor = std::function<std::vector<ScaffoldKeyword>(bool optionsAsKeywords)>;
    void followKeywords(KeywordsFor keywords);
    void refreshKeywords();
    // The desktop form, also for a screen standing alone without the window's view facts.
    [[nodiscard]] bool optionsAsKeywords();
    [[nodiscard]] RecordKeywordStrip* strip() const { return m_strip; }
    [[nodiscard]] vantor_ui::TextEditingController* controller() const { return m_controller.get(); }
    // The menu button shows only while the menu has entries.
    void refreshMenu();
    // The entries the menu button opens now.
    [[nodiscard]] std::vector<vantor_ui::PopupMenuItemRef> menuItems()
    {
        return m_menu ? m_menu(optionsAsKeywords()) : std::vector<vantor_ui::PopupMenuItemRef>();
    }

protected:
    void scopeChanged(const QByteArray& key) override;
    void showEvent(QShowEvent* e) override;

private:
    void setKeywords(std::vector<ScaffoldKeyword> keywords);

    KeywordsFor m_keywords;
    std::unique_ptr<vantor_ui::TextEditingController> m_controller;
    vantor_ui::SearchField* m_field = nullptr;
    vantor_ui::IconButton* m_menuButton = nullptr;
    RecordKeywordStrip* m_strip = nullptr;
    MenuBuilder m_menu;
};

} // namespace kolven::views::records
