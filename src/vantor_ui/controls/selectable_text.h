#pragma once

#include "vantor_ui/theme/kit_widget.h"

#include <optional>

namespace vantor_ui {

class TextEditingController;
class TextField;

// Read-only text that can be selected with the mouse and copied through the kit's selection
// menu: a read-only field without decoration or cursor, growing to its lines. Tab passes it
// by. New text with the same content keeps the selection; other text clears it. Text from
// outside stays plain text. UI thread only.
class SelectableText final : public KitWidget {
    Q_OBJECT
public:
    explicit SelectableText(QString data, std::optional<TextStyle> style = std::nullopt,
                            Qt::Alignment textAlign = Qt::AlignLeft, QWidget* parent = nullptr);
    ~SelectableText() override;

    void setData(const QString& data);
    [[nodiscard]] QString data() const;
    [[nodiscard]] TextField* field() const { return m_field; }
    [[nodiscard]] TextEditingController* controller() const { return m_controller; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void skipTab();
    void showFromTop();
    TextEditingController* m_controller;
    TextField* m_field;
};

} // namespace vantor_ui
