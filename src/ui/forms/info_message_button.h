#pragma once

#include "vantor_ui/theme/wrapper_widget.h"

namespace vantor_ui {
class IconButton;
} // namespace vantor_ui

namespace kolven::ui {

// The filled information mark in the error colour that rows put in front of a field whose value
// has a problem: pressing it shows the whole message in an alert titled "Tip". UI thread only.
class InfoMessageButton final : public vantor_ui::WrapperWidget {
    Q_OBJECT
public:
    explicit InfoMessageButton(QString message, QWidget* parent = nullptr);

    [[nodiscard]] const QString& message() const { return m_message; }
    [[nodiscard]] vantor_ui::IconButton* button() const { return m_button; }
    // The glyph's size before the adaptive scale; 20 unless set.
    void setGlyphSize(double size);

protected:
    void restyle() override;

private:
    double m_glyphSize = 20;
    QString m_message;
    vantor_ui::IconButton* m_button = nullptr;
};

} // namespace kolven::ui
