/*
 * Fits an editor page with a loader that has the profile's configuration built and turns the
 * result into a document. The built text passes through previewYamlOf on the way; a loader given
 * by the caller replaces that whole path, conversion included.
 */
#include "views/dashboard/profile_preview_page.h"

#include "edrovin/edrovin_controller.h"
#include "providers/setup_action.h"
#include "util/plain.h"
#include "util/yaml_writer.h"
#include "vantor_ui/routes/base_navigator.h"
#include "views/editor/editor_page.h"


#include <nlohmann/json.hpp>

namespace kolven::views::dashboard {

QString previewYamlOf(const QString& built)
{
    const QString trimmed = built.trimmed();
    if (!trimmed.startsWith(QLatin1Char('{')))
        return built;
    // The parser is told not to throw, so broken JSON comes back as a discarded value and the text
    // is returned untouched. The ordered type keeps the keys in their source order.
    const auto json = nlohmann::ordered_json::parse(built.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return built;
    return util::writeYaml(json);
}

ProfilePreviewPage::ProfilePreviewPage(reactive::ProviderContainer& container, const models::Profile& profile,
                                       editor::EditorDocumentLoader loader, QWidget* parent)
    : EditorPageHost(parent)
{
    setObjectName(QStringLiteral("ProfilePreviewPage"));
    editor::EditorPage::Args args;
    args.title = profile.realLabel();
    args.language = features::Language::yaml;
    args.schema = features::EditorSchema::config;
    reactive::ProviderContainer* c = &container;
    const qint64 id = profile.id;
    // The build reports its own failure in a banner and answers an empty text.
    args.loadDocument = std::move(loader);
    if (!args.loadDocument) {
        // The captures live in the lambda, not in the coroutine frame: both are read before the
        // first suspension, and after it the coroutine uses just its local text.
        args.loadDocument = [c, id]() -> QCoro::Task<std::optional<edrovin::EdrovinDocument>> {
            const QString built = co_await c->read(providers::setupActionProvider.notifier())->getProfileWithId(id);
            co_return co_await edrovin::EdrovinDocument::fromText(previewYamlOf(built));
        };
    }
    setEditorPage(new editor::EditorPage(container, std::move(args)));
}

bool ProfilePreviewPage::isReadOnly() const
{
    return editorPage()->isReadOnly();
}

ProfilePreviewPage* ProfilePreviewPage::open(QWidget* context, reactive::ProviderContainer& container,
                                             const models::Profile& profile)
{
    auto* page = new ProfilePreviewPage(container, profile);
    vantor_ui::BaseNavigator::pushPage(context, page);
    return page;
}

} // namespace kolven::views::dashboard
