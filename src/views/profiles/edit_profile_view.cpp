/*
 * Shows the edit form of one profile and writes its changes back only on confirm. Field texts live
 * in controllers, and a picked or edited file waits as pending bytes; both sources meet in
 * setPendingFile. Confirm validates the input, lays it over the currently stored profile and then
 * either stores it, hands it to an update that downloads again, or has the pending bytes checked
 * and saved. Pending bytes are also what makes leaving ask a question, through the guard around
 * the scaffold. Asynchronous steps that come back to the view wait through its scope.
 */
#include "views/profiles/edit_profile_view.h"

#include "l10n/app_localizations.h"
#include "l10n/time_texts.h"
#include "manager/app_path.h"
#include "platform/runtime/scheduler.h"
#include "platform/runtime/task.h"
#include "platform/runtime/wall_clock.h"
#include "providers/global_state.h"
#include "providers/profile_action.h"
#include "providers/setup_action.h"
#include "providers/stored_lists.h"
#include "ui/bar_bottom.h"
#include "ui/dialogs.h"
#include "ui/picker.h"
#include "ui/scaffold.h"
#include "util/format.h"
#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/controls/input_decoration.h"
#include "vantor_ui/controls/switch.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/list_row.h"
#include "vantor_ui/surfaces/scroll_area.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/pop_scope.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/app_text_style.h"
#include "views/editor/profile_file_editor.h"
#include "views/proxies/proxies_glyphs.h"
#include "views/proxies/proxy_selection.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kolven::views::profiles {

using models::Profile;
using models::ProfileType;

namespace {

// A titled field: the caption above, the field below.
QWidget* fieldRow(const QString& caption, QWidget* field, QWidget* trailing = nullptr)
{
    // Created without a parent: the layouts hand the caption and fields to the row, and the caller
    // must place the row in a layout of its own to give it an owner.
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new vantor_ui::TextLabel(caption);
    label->setRole(vantor_ui::AppTextStyle::footnote);
    label->setColorRole([](const vantor_ui::ColorScheme& s) { return s.onSurfaceVariant; });
    column->addWidget(label);
    if (trailing) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        // The stretch gives the field all the spare width, while the trailing widget keeps its
        // natural size.
        line->addWidget(field, 1);
        line->addWidget(trailing);
        column->addLayout(line);
    } else {
        column->addWidget(field);
    }
    return row;
}

// A field that must be filled, named for assistive tools by name.
vantor_ui::TextField* requiredField(vantor_ui::TextEditingController* controller, const QString& name, int maxLength,
                                    std::optional<vantor_ui::KeyboardType> kind = std::nullopt)
{
    // This only shows the hint and caps the length. Nothing here rejects an empty text; that is
    // left to the check made on save.
    vantor_ui::TextField::Options options;
    options.controller = controller;
    options.decoration = vantor_ui::InputDecoration{.hintText = l10n::currentAppLocalizations().required()};
    options.keyboardType = kind;
    options.maxLength = maxLength;
    auto* field = new vantor_ui::TextField(options);
    field->setAccessibleName(name);
    return field;
}

// The file row's context menu (Edit lives with the code editor's page).
class FileRow final : public vantor_ui::DecorationListItem {
public:
    FileRow(const QString& title, std::function<void(QPointF)> menu) : DecorationListItem(title), m_menu(std::move(menu)) { }

protected:
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        // The position is in the row's own coordinates, which is why the handler opens the menu
        // relative to the row and not to the view.
        m_menu(e->pos());
        e->accept();
    }

private:
    std::function<void(QPointF)> m_menu;
};

} // namespace

// The controllers read m_profile and not the parameter, which has been moved from by then, so
// m_profile must be declared ahead of them. The interval is shown in whole minutes: an hour and a
// half becomes "90".
EditProfileView::EditProfileView(reactive::ProviderContainer& container, Profile profile, QWidget* parent)
    : KitWidget(parent), m_container(container), m_profile(std::move(profile)),
      m_label(new vantor_ui::TextEditingController(m_profile.label, this)),
      m_url(new vantor_ui::TextEditingController(m_profile.url, this)),
      m_key(new vantor_ui::TextEditingController(m_profile.ageSecretKey, this)),
      m_interval(new vantor_ui::TextEditingController(
          QString::number(std::chrono::duration_cast<std::chrono::minutes>(m_profile.autoUpdateDuration).count()), this)),
      m_autoUpdate(m_profile.autoUpdate)
{
    setObjectName(QStringLiteral("edit-profile"));
    const auto t = l10n::currentAppLocalizations();
    // Only a URL profile gets the link and auto-update widgets. The methods that touch those
    // widgets test the pointers first, and new code must do the same.
    const bool url = m_profile.type == ProfileType::url;

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 0, 16, 24);
    ui::padBelowBar(body, column, 8);
    column->setSpacing(12);

    m_banner = new vantor_ui::TextLabel(QString());
    m_banner->setObjectName(QStringLiteral("edit-profile-issue"));
    m_banner->setMaxLines(3);
    m_banner->setColorRole([](const vantor_ui::ColorScheme& s) { return s.error; });
    m_banner->hide();
    column->addWidget(m_banner);

    // Typing and any other change of a field's text re-check once a save failed.
    for (auto* controller : {m_label, m_url, m_interval})
        connect(controller, &vantor_ui::TextEditingController::changed, this, [this] { changed(); });
    m_labelField = requiredField(m_label, t.name(), 64);
    column->addWidget(fieldRow(t.name(), m_labelField));

    if (url) {
        m_urlField = requiredField(m_url, t.url(), 2048, vantor_ui::KeyboardType::url);
        column->addWidget(fieldRow(t.url(), m_urlField));
    }

    // The key is optional and stands apart from the validated input: its controller is not among
    // those that trigger a new check, and confirm passes its text on separately.
    vantor_ui::TextField::Options key;
    key.controller = m_key;
    key.decoration = vantor_ui::InputDecoration{.hintText = t.optional()};
    key.obscureText = true;
    key.copyable = false;
    key.autocorrect = false;
    key.enableSuggestions = false;
    auto* keyField = new vantor_ui::TextField(key);
    keyField->setAccessibleName(t.ageSecretKey());
    column->addWidget(fieldRow(t.ageSecretKey(), keyField));

    if (url) {
        auto* autoRow = new vantor_ui::DecorationListItem(t.autoUpdate());
        m_switch = new vantor_ui::Switch(m_autoUpdate, [this](bool on) { setAutoUpdate(on); });
        m_switch->setAccessibleName(t.autoUpdate());
        autoRow->row()->setTrailing(m_switch);
        // A tap on the row and the switch itself end in the same setter, so state, switch and
        // interval row change together.
        autoRow->setOptions({.onTap = [this] { setAutoUpdate(!m_autoUpdate); }});
        column->addWidget(autoRow);

        // The keyboard type does not restrict what is typed, so a validator does. Its pattern
        // accepts zero to ten digits, which lets the user clear the field before entering another
        // number.
        m_intervalField = requiredField(m_interval, t.autoUpdateInterval(), 10, vantor_ui::KeyboardType::number);
        // Digits only.
        if (auto* line = m_intervalField->lineEdit())
            line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), line));
        auto* unit = new vantor_ui::TextLabel(t.minutes());
        m_intervalRow = fieldRow(t.autoUpdateInterval(), m_intervalField, unit);
        // The row is hidden rather than removed, so a typed interval survives switching
        // auto-update off and on, and input() still reads it.
        m_intervalRow->setVisible(m_autoUpdate);
        column->addWidget(m_intervalRow);
    }

    // The menu's callbacks may run after the view has been destroyed, so they hold it weakly and
    // test it before each use.
    QPointer<EditProfileView> self(this);
    auto* fileRow = new FileRow(t.profile(), [self](QPointF at) {
        if (!self)
            return;
        const auto t = l10n::currentAppLocalizations();
        vantor_ui::PopupMenuItem edit{.label = t.edit(), .glyph = &proxies::pencilGlyph(), .onPressed = [self] {
            if (self)
                self->editFile();
        }};
        vantor_ui::PopupMenuItem upload{.label = t.upload(), .glyph = &proxies::uploadGlyph(), .onPressed = [self] {
            if (self)
                self->uploadFile();
        }};
        (void)vantor_ui::showPopupMenuAt(self->m_fileRow, at,
                                         {vantor_ui::PopupMenuItem::make(std::move(edit)),
                                          vantor_ui::PopupMenuItem::make(std::move(upload))});
    });
    fileRow->setObjectName(QStringLiteral("edit-profile-file"));
    m_fileInfo = new vantor_ui::TextLabel(QString());
    m_fileInfo->setRole(vantor_ui::AppTextStyle::footnote);
    fileRow->row()->setTrailing(m_fileInfo);
    fileRow->setOptions({.onTap = [self] {
        if (self)
            self->editFile();
    }});
    // Hidden until a file size is known, either from the lookup started at the end of this
    // constructor or from a pending file; refreshFileRow then shows it.
    fileRow->hide();
    m_fileRow = fileRow;
    column->addWidget(fileRow);
    column->addStretch(1);

    QScrollArea* scroll = vantor_ui::makeScrollArea();
    scroll->setWidget(body);
    auto* scaffold = new ui::Scaffold({.title = t.edit(), .body = scroll,
                                       .primaryAction = ui::IconButtonData{.glyph = &vantor_ui::Glyphs::check(),
                                                                           .onPressed = [self] {
                                                                               if (self)
                                                                                   proxies::runProxiesTask(
                                                                                       [](QPointer<EditProfileView> v) -> QCoro::Task<void> {
                                                                                           if (v)
                                                                                               (void)co_await v->confirm();
                                                                                       }(self),
                                                                                       QStringLiteral("saveProfile"));
                                                                           },
                                                                           .tooltip = t.save()}});
    // The scope is tested before this is touched, so a leave request that arrives after the view
    // is gone is simply allowed.
    auto* guard = new vantor_ui::PopGuard(scaffold, [this, scope = m_scope.ref()](QWidget*) -> QCoro::Task<bool> {
        if (scope.isGone())
            co_return true;
        co_return co_await mayLeave();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(guard);

    // The stored file's size and time, once known.
    [](runtime::ScopeRef scope, EditProfileView* self, qint64 id) -> QCoro::Task<void> {
        // The disk path comes asynchronously; self is used only after the guarded wait. The
        // coroutine gets its state as parameters because the lambda object itself is gone once the
        // statement ends.
        const QString path = co_await scope.guard(manager::appPath().getProfilePath(QString::number(id)));
        const QFileInfo info(path);
        // A missing file counts as known with size 0 and no time, so the row still appears, with
        // the "unknown" text as its subtitle. That keeps the edit and upload entries reachable.
        self->m_fileSize = info.exists() ? info.size() : 0;
        if (info.exists())
            self->m_fileModified = info.lastModified();
        self->refreshFileRow();
    }(m_scope.ref(), this, m_profile.id);
}

EditProfileView::~EditProfileView()
{
    // The applied configuration follows what was stored here, after the frame.
    auto setup = m_container.read(providers::setupActionProvider.notifier());
    // Captures the action and not the view, which no longer exists when the callback runs. This is
    // scheduled on every destruction, whether or not something was saved, and the container must
    // still be alive here.
    runtime::Scheduler::instance().afterFrame([setup] { setup->autoApplyProfile(); });
}

void EditProfileView::open(QWidget* context, reactive::ProviderContainer& container, const Profile& profile)
{
    (void)vantor_ui::showExtendRoute(context, [&container, profile](QWidget*) -> QWidget* {
        // The view is built when the route asks for it, from a copy of the profile. The container
        // is captured by reference and has to outlive the route.
        return new EditProfileView(container, profile);
    });
}

ProfileEditInput EditProfileView::input() const
{
    // The interval is passed as raw text, and the link is filled in for other profile types too,
    // from the stored value, although they show no field for it.
    return {.label = m_label->text(), .url = m_url->text(), .interval = m_interval->text(), .autoUpdate = m_autoUpdate};
}

std::optional<ProfileIssue> EditProfileView::shownIssue() const
{
    // Stays quiet until a save has been refused, so a half-typed form is not marked as wrong.
    if (!m_submitted)
        return std::nullopt;
    return profileEditIssue(l10n::currentAppLocalizations(), m_profile.type, input());
}

QString EditProfileView::bannerText() const
{
    // Tests the banner's own hidden flag and not its visibility on screen, so the text is also
    // returned while the view itself is not shown.
    return m_banner->isHidden() ? QString() : m_banner->text();
}

void EditProfileView::setAutoUpdate(bool on)
{
    // Set first, because changed() at the end may validate through input(), which reads this
    // member. The switch is set explicitly since a tap on the row does not pass through it.
    m_autoUpdate = on;
    if (m_switch)
        m_switch->setValue(on);
    if (m_intervalRow)
        m_intervalRow->setVisible(on);
    changed();
}

void EditProfileView::changed()
{
    if (m_submitted)
        refreshIssue();
}

void EditProfileView::refreshIssue()
{
    // Computed once, so the banner and the field marks below agree on the same issue. Without an
    // issue the same steps hide the banner and clear the marks.
    const auto issue = shownIssue();
    m_banner->setText(issue ? issue->message : QString());
    m_banner->setVisible(issue.has_value());
    auto mark = [&](vantor_ui::TextField* field, ProfileField which) {
        if (!field)
            return;
        // Starts from the field's present decoration, so the hint and the other settings survive
        // the change.
        auto decoration = field->options().decoration.value_or(vantor_ui::InputDecoration{});
        // Only the field named by the issue is marked, and the message itself stands in the
        // banner. The other fields are reset to none, which removes a mark left by an earlier
        // check.
        decoration.errorText = issue && issue->field == which ? std::optional<QString>(QString()) : std::nullopt;
        field->setDecoration(decoration);
    };
    mark(m_labelField, ProfileField::label);
    mark(m_urlField, ProfileField::url);
    mark(m_intervalField, ProfileField::autoUpdateInterval);
}

void EditProfileView::refreshFileRow()
{
    // No size means that neither the disk lookup nor a pending file has supplied one yet, so the
    // row stays as it is.
    if (!m_fileSize)
        return;
    const auto t = l10n::currentAppLocalizations();
    // The cast holds because the constructor stores a FileRow here, which derives from
    // DecorationListItem.
    auto* row = static_cast<vantor_ui::DecorationListItem*>(m_fileRow);
    row->row()->setSubtitleText(m_fileModified ? l10n::lastUpdateTimeDesc(t, *m_fileModified, runtime::currentDateTime())
                                               : t.unknown());
    m_fileInfo->setText(util::traffic(double(*m_fileSize)).show());
    m_fileRow->show();
}

void EditProfileView::setPendingFile(QByteArray bytes)
{
    // The size is read before the bytes are moved away below. The row then describes the pending
    // file, with the present moment as its time, although nothing has been written; a second call
    // replaces the first file.
    m_fileSize = bytes.size();
    m_fileModified = runtime::currentDateTime();
    m_pendingBytes = std::move(bytes);
    refreshFileRow();
}

void EditProfileView::uploadFile()
{
    // The lambda captures nothing: scope and view are parameters and so live in the coroutine
    // frame, while the lambda object dies at the end of this statement.
    [](runtime::ScopeRef scope, EditProfileView* self) -> QCoro::Task<void> {
        const auto picked = co_await scope.guard(providers::globalState().safeRun(
            []() { return ui::Picker::instance().pickerFile(); }));
        // The outer value is missing when the run gave no result, the inner one when no file was
        // picked. Either way an earlier pending file is kept.
        if (!picked || !*picked)
            co_return;
        self->setPendingFile((*picked)->bytes);
    }(m_scope.ref(), this);
}

void EditProfileView::editFile()
{
    // The text the core took comes back; Save stores it with the rest of the form.
    [](runtime::ScopeRef scope, EditProfileView* self, Profile profile,
       std::optional<QByteArray> last) -> QCoro::Task<void> {
        const auto bytes = co_await scope.guard(
            editor::openProfileFileEditor(self, self->m_container, std::move(profile), std::move(last)));
        // The editor closed without giving bytes back, so earlier edits and pending bytes stay as
        // they were.
        if (!bytes)
            co_return;
        // Kept apart from the pending bytes so that opening the editor again continues from this
        // text instead of the stored file.
        self->m_lastEdited = *bytes;
        self->setPendingFile(*bytes);
    }(m_scope.ref(), this, m_profile, m_lastEdited);
}

QCoro::Task<std::optional<bool>> EditProfileView::ask(QString text)
{
    // When m_question is set, it answers in place of the dialog.
    if (m_question)
        co_return co_await m_question(text);
    ui::DialogMessageOptions options;
    options.title = l10n::currentAppLocalizations().tip();
    co_return co_await ui::Dialogs::instance().showMessage(text, options);
}

QCoro::Task<bool> EditProfileView::confirm()
{
    // Gives true only after the profile was stored or handed to the update and the page was told
    // to close. On false the page stays open with its input.
    const auto t = l10n::currentAppLocalizations();
    if (profileEditIssue(t, m_profile.type, input())) {
        // Stays set from here on, so each later change of a checked field refreshes the banner
        // until the input is valid.
        m_submitted = true;
        refreshIssue();
        co_return false;
    }
    // Start from what is stored now, so an update that finished meanwhile is kept.
    Profile base = m_profile;
    // If no stored profile has this id, base remains the profile the view was opened with.
    for (const Profile& p : m_container.read(providers::profilesProvider))
        if (p.id == m_profile.id)
            base = p;
    Profile next = editedProfile(base, input(), m_key->text());
    const auto action = m_container.read(providers::profilesActionProvider.notifier());
    if (!m_pendingBytes) {
        // A new link or key calls for fetching the content again. Changing just the name leaves
        // both equal to base, so the profile is stored without a download.
        const bool download = next.url != base.url || next.ageSecretKey != base.ageSecretKey;
        if (next.type == ProfileType::url && download) {
            // Stored at once by the update; the download follows after the page closed.
            proxies::runProxiesTask([](std::shared_ptr<providers::ProfilesAction> action, Profile p) -> QCoro::Task<void> {
                // By now close() below has run and the view may be gone, so the task holds only
                // the action and its own copy of the profile.
                co_await runtime::delay(runtime::Millis(300));
                providers::SafeRunOptions options;
                options.silence = true;
                (void)co_await providers::globalState().safeRun([action, p]() { return action->updateProfile(p); }, options);
            }(action, next), QStringLiteral("updateProfile"));
        } else {
            action->putProfile(next);
        }
        close();
        co_return true;
    }
    QPointer<EditProfileView> self(this);
    if (next.type == ProfileType::url && next.autoUpdate) {
        // Asked because a supplied file meets a profile that also updates itself. A yes saves it
        // with auto-update off; any other answer leaves it on. Only next is changed, not the
        // switch on the form.
        const auto answer = co_await m_scope.guard(ask(t.profileHasUpdate()));
        if (answer && *answer)
            next.autoUpdate = false;
    }
    // A copy, because the pending bytes must survive until the save has succeeded.
    const QByteArray bytes = *m_pendingBytes;
    providers::SafeRunOptions options;
    options.silence = true;
    const auto stored = co_await m_scope.guard(providers::globalState().safeRun(
        [action, next, bytes]() { return action->saveWithFullCheck(next, bytes); }, options));
    // The check or the save gave no profile. The page stays with its pending bytes, so the user
    // can correct the input and save again.
    if (!stored)
        co_return false;
    // Stores the profile returned by the check and not next, so whatever the check filled in is
    // kept.
    action->putProfile(*stored);
    m_pendingBytes.reset();
    close();
    co_return true;
}

void EditProfileView::close()
{
    // Set before the pop, so that mayLeave lets the route go without asking if the pop consults
    // it.
    m_closing = true;
    if (auto* navigator = vantor_ui::Navigator::maybeOf(this))
        if (auto* route = vantor_ui::Route::of(this))
            navigator->popRoute(route);
}

QCoro::Task<bool> EditProfileView::mayLeave()
{
    // Field edits alone do not ask: only a file that was picked or edited and not yet saved holds
    // the page back.
    if (m_closing || !m_pendingBytes)
        co_return true;
    const auto answer = co_await m_scope.guard(ask(l10n::currentAppLocalizations().fileIsUpdate()));
    if (answer && *answer) {
        // The save runs as a task of its own while this request to leave is refused. If it
        // succeeds, confirm closes the page through close(); if it fails, the page is still there
        // to show why.
        proxies::runProxiesTask([](QPointer<EditProfileView> v) -> QCoro::Task<void> {
            if (v)
                (void)co_await v->confirm();
        }(QPointer<EditProfileView>(this)), QStringLiteral("saveProfile"));
        co_return false;
    }
    // Any answer but yes lets the page go, and the pending bytes are dropped with the view.
    co_return true;
}

} // namespace kolven::views::profiles
