#pragma once

#include "models/profile.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/theme/kit_widget.h"
#include "views/profiles/profile_texts.h"

#include <QByteArray>
#include <QDateTime>

#include <optional>

#include <qcoro/qcorotask.h>

namespace vantor_ui {
class Switch;
class TextEditingController;
class TextField;
class TextLabel;
} // namespace vantor_ui

namespace kolven::views::profiles {

// The editor of a local or subscription profile: name, URL (subscriptions), age secret key,
// auto update and its interval in minutes, and the stored file, which an uploaded file
// replaces on Save. Checks stay silent until the first failed Save; then the banner and the
// field follow the typing. Leaving with an uploaded file asks to save it. UI thread only.
class EditProfileView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    EditProfileView(reactive::ProviderContainer& container, models::Profile profile, QWidget* parent = nullptr);
    ~EditProfileView() override;

    // A page on the mobile view, a side sheet otherwise.
    static void open(QWidget* context, reactive::ProviderContainer& container, const models::Profile& profile);

    [[nodiscard]] ProfileEditInput input() const;
    [[nodiscard]] std::optional<ProfileIssue> shownIssue() const;
    [[nodiscard]] QString bannerText() const;
    [[nodiscard]] bool hasPendingFile() const { return m_pendingBytes.has_value(); }
    [[nodiscard]] vantor_ui::TextEditingController* labelController() const { return m_label; }
    [[nodiscard]] vantor_ui::TextEditingController* urlController() const { return m_url; }
    [[nodiscard]] vantor_ui::TextEditingController* ageSecretKeyController() const { return m_key; }
    [[nodiscard]] vantor_ui::TextEditingController* intervalController() const { return m_interval; }
    void setAutoUpdate(bool on);
    void setPendingFile(QByteArray bytes);

    // Save: false while an issue holds or storing the file failed (the page stays).
    QCoro::Task<bool> confirm();
    void uploadFile();
    // The stored file (or the last edited text) on the editor page, checked by the core on save.
    void editFile();

    // What Save asks before storing a file for a subscription that updates itself; tests answer.
    using Question = std::function<QCoro::Task<std::optional<bool>>(QString text)>;
    void setQuestion(Question question) { m_question = std::move(question); }

private:
    void changed();
    void refreshIssue();
    void refreshFileRow();
    void close();
    QCoro::Task<bool> mayLeave();
    QCoro::Task<std::optional<bool>> ask(QString text);

    reactive::ProviderContainer& m_container;
    models::Profile m_profile;
    vantor_ui::TextEditingController* m_label;
    vantor_ui::TextEditingController* m_url;
    vantor_ui::TextEditingController* m_key;
    vantor_ui::TextEditingController* m_interval;
    bool m_autoUpdate;
    bool m_submitted = false;
    bool m_closing = false;
    std::optional<QByteArray> m_pendingBytes;
    std::optional<QByteArray> m_lastEdited;
    std::optional<qint64> m_fileSize;
    std::optional<QDateTime> m_fileModified;
    vantor_ui::TextLabel* m_banner = nullptr;
    vantor_ui::TextField* m_labelField = nullptr;
    vantor_ui::TextField* m_urlField = nullptr;
    vantor_ui::TextField* m_intervalField = nullptr;
    QWidget* m_intervalRow = nullptr;
    vantor_ui::Switch* m_switch = nullptr;
    vantor_ui::TextLabel* m_fileInfo = nullptr;
    QWidget* m_fileRow = nullptr;
    Question m_question;
    runtime::LifetimeScope m_scope;
};

} // namespace kolven::views::profiles
