#pragma once

#include "models/core_results.h"
#include "platform/reactive/provider_container.h"
#include "views/proxies/external_providers.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace vantor_ui {
class TextEditingController;
class TextField;
} // namespace vantor_ui

namespace kolven::views::proxies {

// The text a provider's page shows: the core's dump of a compiled rule set, else the file as
// strict UTF-8 (empty when it does not exist yet). Fails with the not-a-text-file message.
QCoro::Task<QString> loadProviderText(reactive::ProviderContainer& container, QString path, ProviderFile kind);

// A provider's content on a page of its own, titled with its name: read-only for a preview;
// for an edit, a save action hands the text to the core and writes it to the provider's file
// (only inside the profile's provider folder), then closes the page. UI thread only.
class ProviderTextPage final : public QWidget {
    Q_OBJECT
public:
    enum class Mode { preview, edit };

    ProviderTextPage(reactive::ProviderContainer& container, models::ExternalProvider provider, Mode mode,
                     QWidget* parent = nullptr);
    ~ProviderTextPage() override;

    // Shows the text once loaded; a failed load shows its message instead.
    void setText(const QString& text);
    void showFailure(const QString& message);
    [[nodiscard]] QString text() const;
    [[nodiscard]] bool isChanged() const;
    [[nodiscard]] bool isReadOnly() const { return m_mode == Mode::preview; }
    QCoro::Task<bool> save();

    // Pushes the page and loads the provider's text into it. Nothing without a path.
    static void open(QWidget* context, reactive::ProviderContainer& container, const models::ExternalProvider& provider,
                     Mode mode);

private:
    reactive::ProviderContainer& m_container;
    models::ExternalProvider m_provider;
    Mode m_mode;
    QString m_loaded;
    vantor_ui::TextEditingController* m_controller;
    vantor_ui::TextField* m_field;
};

} // namespace kolven::views::proxies
