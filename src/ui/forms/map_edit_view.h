#pragma once

#include "models/text_map.h"
#include "ui/forms/form_host.h"
#include "ui/list_edit_view.h"
#include "vantor_ui/controls/text_field.h"

#include <QSet>
#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace kolven::ui {

class FormPage;
class FormRow;

using MapEntry = std::pair<QString, QString>;

// What the map editor page is opened with: the map in its order is the row order.
struct MapEditRequest {
    QString title;
    std::optional<QString> description;
    models::StringMap map;
    int maxKeyLength = 512;
    int maxValueLength = 2048;
};

// The list editor's face for a map of texts: one row per key with its value under it; add and
// edit through the map entry form. Save pops the page with the edited models::StringMap.
class MapEditView final : public ListEditView {
    Q_OBJECT
public:
    explicit MapEditView(MapEditRequest request, QWidget* parent = nullptr);

    [[nodiscard]] std::vector<MapEntry> mapEntries() const;
    [[nodiscard]] models::StringMap map() const;

    QCoro::Task<void> add() override;
    QCoro::Task<void> edit(QString key) override;
    QCoro::Task<void> quickEdit() override;
    void save() override;

protected:
    std::optional<std::pair<QString, bool>> subtitleOf(int index) const override;

private:
    void setMapEntries(const std::vector<MapEntry>& entries);

    int m_maxKeyLength;
    int m_maxValueLength;
};

// The small form that adds or edits one key and its value. What is wrong shows only after the
// first refused save, then follows every keystroke. UI thread only.
class MapEntryForm final : public FormHost {
    Q_OBJECT
public:
    enum class Field { key, value };
    struct Issue {
        Field field;
        QString text;
        friend bool operator==(const Issue&, const Issue&) = default;
    };

    MapEntryForm(std::optional<MapEntry> entry, QSet<QString> takenKeys, int maxKeyLength, int maxValueLength,
                 QWidget* parent = nullptr);

    // In order: an empty key, a key in use by another entry (compared exactly), an empty value.
    [[nodiscard]] static std::optional<Issue> issueOf(const QString& key, const QString& value,
                                                      const std::optional<MapEntry>& entry, const QSet<QString>& takenKeys);

    [[nodiscard]] vantor_ui::TextEditingController* key() const { return m_key; }
    [[nodiscard]] vantor_ui::TextEditingController* value() const { return m_value; }
    [[nodiscard]] FormRow* keyRow() const { return m_keyRow; }
    [[nodiscard]] FormRow* valueRow() const { return m_valueRow; }
    [[nodiscard]] std::optional<Issue> issue() const;
    // Closes with the trimmed key and value when nothing is wrong; otherwise shows what is.
    void submit();


private:
    void refresh();

    std::optional<MapEntry> m_entry;
    QSet<QString> m_taken;
    bool m_submitted = false;
    vantor_ui::TextEditingController* m_key;
    vantor_ui::TextEditingController* m_value;
    FormRow* m_keyRow = nullptr;
    FormRow* m_valueRow = nullptr;
};

// Opens the map entry form in a form sheet: the accepted entry, none when dismissed.
QCoro::Task<std::optional<MapEntry>> showMapEntryForm(QWidget* context, std::optional<MapEntry> entry,
                                                      QSet<QString> takenKeys, int maxKeyLength, int maxValueLength);

// The map editor page over a map; the map it pops with when it differs from the current one,
// keys and values but not their order.
[[nodiscard]] std::optional<models::StringMap> mapEditChange(const std::any& result, const models::StringMap& current);

} // namespace kolven::ui
