#pragma once

#include "models/core_results.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "views/editor/editor_page.h"
#include "views/editor/editor_page_host.h"
#include "views/proxies/external_providers.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>


namespace kolven::views::proxies {

// The text a provider's page shows: the core's dump of a compiled rule set, else the file as
// strict UTF-8 (empty when it does not exist yet). Fails with the not-a-text-file message.
QCoro::Task<QString> loadProviderText(reactive::ProviderContainer& container, QString path, ProviderFile kind);

// A provider's content on the editor page, titled with its name: read-only for a preview; for an
// edit, a save action hands the text to the core and writes it to the provider's file (only
// inside the profile's provider folder), then closes the page; leaving it with unsaved edits
// asks whether to save them. UI thread only.
class ProviderTextPage final : public editor::EditorPageHost {
    Q_OBJECT
public:
    enum class Mode { preview, edit };

    // The text comes from the provider's file (or the core's dump of a rule set) unless a loader
    // is given.
    ProviderTextPage(reactive::ProviderContainer& container, models::ExternalProvider provider, Mode mode,
                     editor::EditorDocumentLoader loader = {}, QWidget* parent = nullptr);
    ~ProviderTextPage() override;

    [[nodiscard]] bool isChanged() const;
    [[nodiscard]] bool isReadOnly() const { return m_mode == Mode::preview; }
    QCoro::Task<bool> save();
    // Whether the page may close now. Unsaved edits ask the save question, titled with the
    // provider's name: confirm starts a save (which closes the page once it succeeds) and keeps
    // the page, cancel discards the edits and leaves, a dismissed question keeps the page.
    QCoro::Task<bool> mayLeave();

    // Asks the save question: true to save, false to discard, none when dismissed. The app's
    // save-changes dialog unless replaced.
    using SaveQuestion = std::function<QCoro::Task<std::optional<bool>>(QString title)>;
    void setSaveQuestion(SaveQuestion question) { m_saveQuestion = std::move(question); }

    // Pushes the page; it loads the provider's text. Nothing without a path.
    static void open(QWidget* context, reactive::ProviderContainer& container, const models::ExternalProvider& provider,
                     Mode mode);

private:
    // The save for a task that does not wait for it: dropped with the page.
    QCoro::Task<void> saveInScope();
    reactive::ProviderContainer& m_container;
    models::ExternalProvider m_provider;
    Mode m_mode;
    // What the last save stored.
    std::optional<QString> m_saved;
    SaveQuestion m_saveQuestion;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::views::proxies
