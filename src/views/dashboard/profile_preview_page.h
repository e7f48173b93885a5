#pragma once

#include "models/profile.h"
#include "platform/reactive/provider_container.h"

#include <QWidget>

namespace vantor_ui {
class TextEditingController;
class TextField;
} // namespace vantor_ui

namespace kolven::views {

// The configuration the core would run for a profile (its own content with the extension, the
// overrides and the application-wide core settings applied), read-only on a page of its own
// titled with the profile's label. Nothing on it can be saved, so leaving it asks nothing.
// UI thread only.
class ProfilePreviewPage final : public QWidget {
    Q_OBJECT
public:
    ProfilePreviewPage(const models::Profile& profile, QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] QString text() const;
    [[nodiscard]] bool isReadOnly() const;
    [[nodiscard]] bool loaded() const { return m_loaded; }

    // Pushes the page on the context's navigator and fills it with the profile's runtime
    // configuration; a failed build shows its banner and leaves the page empty.
    static ProfilePreviewPage* open(QWidget* context, reactive::ProviderContainer& container, const models::Profile& profile);

private:
    vantor_ui::TextEditingController* m_controller;
    vantor_ui::TextField* m_field;
    bool m_loaded = false;
};

} // namespace kolven::views
