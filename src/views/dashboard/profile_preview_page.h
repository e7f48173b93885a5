#pragma once

#include "models/profile.h"
#include "platform/reactive/provider_container.h"
#include "views/editor/editor_page.h"
#include "views/editor/editor_page_host.h"

#include <QWidget>


namespace kolven::views::dashboard {

// The configuration text as the preview shows it: a built configuration in JSON is written out
// as YAML; anything else (already YAML, or not a document) stays as it is.
[[nodiscard]] QString previewYamlOf(const QString& built);

// The configuration the core would run for a profile (its own content with the extension, the
// overrides and the application-wide core settings applied), read-only as YAML on the editor
// page, titled with the profile's label and opened at its top. Nothing on it can be saved, so
// leaving it asks nothing. UI thread only.
class ProfilePreviewPage final : public editor::EditorPageHost {
    Q_OBJECT
public:
    // The document comes from the profile's runtime configuration unless a loader is given.
    ProfilePreviewPage(reactive::ProviderContainer& container, const models::Profile& profile,
                       editor::EditorDocumentLoader loader = {}, QWidget* parent = nullptr);

    [[nodiscard]] bool isReadOnly() const;

    // Pushes the page on the context's navigator; it loads the profile's runtime configuration.
    // A failed build shows its banner and leaves the page empty.
    static ProfilePreviewPage* open(QWidget* context, reactive::ProviderContainer& container, const models::Profile& profile);
};

} // namespace kolven::views::dashboard
