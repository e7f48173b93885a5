#pragma once

#include "models/managed_resources.h"
#include "platform/runtime/lifetime_scope.h"
#include "views/editor/editor_page_host.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kolven::reactive {
class ProviderContainer;
}

namespace kolven::views::records {

// A module file as text: empty when it does not exist; fails when it is no UTF-8 text.
[[nodiscard]] QString readMitmModuleText(const QString& path);

// The text a new module starts from: its name, an empty description, an empty URL rewrite
// section and a MITM section whose hostname line appends and names no host yet.
[[nodiscard]] QString mitmModuleTemplate(const QString& name);

// Files attached to the module after it is saved, in this order, name to bytes.
using MitmAttachmentList = std::vector<std::pair<QString, QByteArray>>;

// One module's text on the editor page (a new module's template when none), stored through the
// module actions: the text first, then every attachment. A caller's edit is applied once to the
// loaded text, so the page opens changed and nothing is stored until the user saves. Leaving a
// changed page asks whether to save. UI thread only.
class MitmModuleEditorPage final : public editor::EditorPageHost {
    Q_OBJECT
public:
    MitmModuleEditorPage(reactive::ProviderContainer& container, std::optional<models::MitmModule> module,
                         std::function<QString(const QString&)> edit, MitmAttachmentList attachments,
                         QWidget* parent = nullptr);
    ~MitmModuleEditorPage() override;

    [[nodiscard]] bool isChanged() const;
    // Stores the module and its attachments under the MITM busy flag; on success closes the page
    // and then offers to switch on a module that is off. A failure keeps the page and the text.
    QCoro::Task<std::optional<models::MitmModule>> save();
    // Where an existing module's text lives.
    [[nodiscard]] static QString moduleFilePath(const models::MitmModule& module);

private:
    QCoro::Task<bool> leave();

    reactive::ProviderContainer& m_container;
    std::optional<models::MitmModule> m_module;
    MitmAttachmentList m_attachments;
    runtime::LifetimeScope m_scope; // last: it goes first
};

// Pushes the editor for the module (a new one when none) and completes when its page closed. A
// module file that cannot be read as text is reported by the guarded runner and the page closes.
QCoro::Task<void> openMitmModuleEditor(QWidget* context, reactive::ProviderContainer& container,
                                       std::optional<models::MitmModule> module,
                                       std::function<QString(const QString&)> edit = {},
                                       MitmAttachmentList attachments = {});
// After a save: a stored module that is off may be switched on once the user accepted its risk.
QCoro::Task<void> offerMitmScripts(reactive::ProviderContainer& container, models::MitmModule module);
// The risk question; true only for "Turn on".
QCoro::Task<bool> acceptMitmScripts();

} // namespace kolven::views::records
