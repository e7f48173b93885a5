#pragma once

#include "models/dns_query.h"
#include "models/tracker_info.h"
#include "ui/scaffold.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QImage>
#include <QMarginsF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::l10n {
class AppLocalizations;
}

namespace vantor_ui {
class VirtualList;
}

namespace kolven::views::records {

// One labelled row of a detail view; a tap copies copyValue when there is one.
struct DetailRow {
    DetailRow() = default;
    DetailRow(QString label_, QString value_, std::optional<QString> copyValue_ = std::nullopt, bool error_ = false)
        : label(std::move(label_)), value(std::move(value_)), copyValue(std::move(copyValue_)), error(error_)
    {
    }
    QString label;
    QString value;
    std::optional<QString> copyValue;
    bool error = false;
    QString subtitle;
    bool subtitleError = false;
    // A picture shown in the row instead of the texts, at most 240 high.
    std::shared_ptr<const QImage> image;
    // Text shown as it is, line by line, in the monospaced face (a body preview).
    QString mono;
    // The row opens something instead of copying.
    std::function<void()> onTap;
    bool operator==(const DetailRow& o) const
    {
        return label == o.label && value == o.value && copyValue == o.copyValue && error == o.error
            && subtitle == o.subtitle && subtitleError == o.subtitleError && image == o.image && mono == o.mono;
    }
};

struct DetailSection {
    QString title;
    std::vector<DetailRow> rows;
    QString footer;
    bool operator==(const DetailSection&) const = default;
};

// How a detail row shares its text width between the label and the value, 20 apart: each keeps
// its natural width when both fit; else the label keeps its own up to half the width and the
// value wraps in the rest. Neither is cut.
struct DetailRowSplit {
    double label = 0;
    double value = 0;
    bool operator==(const DetailRowSplit&) const = default;
};
inline constexpr double kDetailRowGap = 20;
[[nodiscard]] DetailRowSplit detailRowSplit(double labelWidth, double valueWidth, double width);

// A value row that copies what it shows; none for an empty value.
[[nodiscard]] std::optional<DetailRow> copyRow(const QString& label, const QString& value);
// Appends the rows that have values.
void addRows(std::vector<DetailRow>& rows, std::initializer_list<std::optional<DetailRow>> candidates);

// The three sections of a connection's overview; the chain reads from the entry to the exit.
[[nodiscard]] std::vector<DetailSection> trackerInfoDetailSections(const l10n::AppLocalizations& t,
                                                                   const models::TrackerInfo& info);
[[nodiscard]] std::vector<DetailSection> dnsQueryDetailSections(const l10n::AppLocalizations& t,
                                                                const models::DnsQuery& query);

// A record's page: its title shrinks to fit the narrowest side panel (below a back button)
// before it would be cut. The bar's title elsewhere keeps its size.
[[nodiscard]] ui::Scaffold* recordPage(const QString& title, QWidget* body, std::vector<ui::IconButtonData> actions = {});

// A page body below the page frame's bar, which lies over the top of the body.
[[nodiscard]] QWidget* belowPageBar(QWidget* body);

// Opens a record's page from context: inside the sheet, filling it, when context is a sheet's
// page; else on context's navigator.
void pushRecordPage(QWidget* context, QWidget* page);

// Puts the text on the clipboard and, while context is shown, says so in a banner.
void copyWithBanner(QWidget* context, const QString& text);

// A virtual list filling host edge to edge, its content inset by padding: the body of a record's
// detail and of a body's hex view.
[[nodiscard]] vantor_ui::VirtualList* fillWithList(QWidget* host, const QMarginsF& padding);

// A scrolling list of titled sections of detail rows. UI thread only.
class RecordDetailList final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit RecordDetailList(std::vector<DetailSection> sections, QWidget* parent = nullptr);
    ~RecordDetailList() override;
    void setSections(std::vector<DetailSection> sections);
    [[nodiscard]] const std::vector<DetailSection>& sections() const;
    [[nodiscard]] vantor_ui::VirtualList* list() const { return m_list; }
    // A tap on a row: copies its copy value.
    void activateRow(int section, int row);
    // Extra taps (rows that open pages), by section and row; false leaves the copy behaviour.
    std::function<bool(int section, int row)> onActivate;
    // The context menu of a row.
    std::function<std::vector<vantor_ui::PopupMenuItemRef>(int section, int row)> menuOf;
    void openMenuAt(const QPointF& at);

protected:
    void showEvent(QShowEvent* e) override;
    void scopeChanged(const QByteArray& key) override;

private:
    class Rows;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The rows' painter reads the theme and text scale of where the list stands now.
    void refreshLook();
    vantor_ui::VirtualList* m_list;
    std::unique_ptr<Rows> m_rows;
};

// The tab frame of a detail view: with one tab its content alone, else a segmented control on
// top and the chosen tab below. The chosen index is kept and clamped for display. UI thread only.
class DetailTabs final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*()>;
    explicit DetailTabs(QWidget* parent = nullptr);
    void setTabs(std::vector<std::pair<QString, Builder>> tabs);
    void choose(int index);
    [[nodiscard]] int index() const { return m_index; }
    [[nodiscard]] int shownIndex() const;
    [[nodiscard]] QWidget* content() const { return m_content; }
    [[nodiscard]] QWidget* selector() const { return m_selector; }
    [[nodiscard]] int tabCount() const { return int(m_tabs.size()); }

private:
    void rebuild();
    std::vector<std::pair<QString, Builder>> m_tabs;
    int m_index = 0;
    QWidget* m_selector = nullptr;
    QWidget* m_content = nullptr;
};

// The glyph subjects of the record screens' empty states.
[[nodiscard]] const vantor_ui::Illustration& connectionsIllustration();
[[nodiscard]] const vantor_ui::Illustration& requestsIllustration();
[[nodiscard]] const vantor_ui::Illustration& dnsIllustration();

} // namespace kolven::views::records
