#pragma once

#include "vantor_ui/theme/kit_widget.h"

namespace kolven::ui {

class FormPage;

// What a form sheet shows: one form page filling it (or a frame around the page), whose size it
// takes, so the sheet fits the page. A page set again takes the last one's place. UI thread only.
class FormHost : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    [[nodiscard]] FormPage* page() const { return m_page; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    explicit FormHost(QWidget* parent) : KitWidget(parent) {}
    // frame: a widget the page stands in (a guard around it); the page itself when none.
    void setPage(FormPage* page, QWidget* frame = nullptr);

private:
    FormPage* m_page = nullptr;
    QWidget* m_shown = nullptr;
};

} // namespace kolven::ui
