#pragma once

#include "config/mitm_body.h"
#include "models/managed_resources.h"
#include "models/mitm_exchange.h"
#include "models/tracker_info.h"
#include "views/records/record_detail.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QImage>

#include <functional>
#include <optional>

namespace kolven::reactive {
class ProviderContainer;
}
namespace vantor_ui {
class NullStatusSwitcher;
class VirtualList;
}

namespace kolven::views::records {

// Decodes a captured picture within caps on its size and memory; none when it is no picture,
// too large or damaged (it is then shown as binary data).
inline constexpr int kMitmImageMaxSide = 8192;
inline constexpr qsizetype kMitmImageMaxBytes = 64 * 1024 * 1024;
[[nodiscard]] std::optional<QImage> decodeMitmImage(const QByteArray& bytes);

// The rows of one exchange in the list: title "METHOD path", the error or status, the duration.
[[nodiscard]] DetailRow mitmExchangeRow(const l10n::AppLocalizations& t, const models::MitmExchangeSummary& s);
// The overview's sections of one exchange.
[[nodiscard]] std::vector<DetailSection> mitmExchangeOverview(const l10n::AppLocalizations& t,
                                                              const models::MitmExchange& e);
// The header rows of one side: names in text order, one row per value.
[[nodiscard]] DetailSection mitmHeaderSection(const l10n::AppLocalizations& t, const models::MitmExchange& e,
                                              bool response);
// The footer notes of a body: undone encoding or truncation, and a schema-less Protobuf read.
[[nodiscard]] QString mitmBodyFooter(const l10n::AppLocalizations& t, const config::MitmBodyContent& c);

// The empty message of an exchange list.
[[nodiscard]] QString mitmExchangesEmptyText(const l10n::AppLocalizations& t, const std::optional<models::MitmExchangeList>& list,
                                             const QDateTime& connectionStart, const std::optional<QString>& error);

// The modules written or imported here (none downloaded from an address), in stored order; empty
// while the list loads. Watching keeps the list loaded for as long as the owner lives.
[[nodiscard]] std::vector<models::MitmModule> localMitmModules(reactive::ProviderContainer& container);
void watchLocalMitmModules(QObject* owner, reactive::ProviderContainer& container);

// The actions of one captured exchange: copies and the HAR export, behind the once-per-run
// private-data warning (except the link), then a reject rule and a map-local rule for a new or a
// local module, opened in the module editor.
struct MitmMenuInput {
    std::function<QCoro::Task<std::optional<models::MitmExchange>>()> fetch;
    bool pending = false;
    qint64 responseSize = 0;
    int status = 0;
    QString url;
};
[[nodiscard]] std::vector<vantor_ui::PopupMenuItemRef> mitmExchangeMenuItems(QWidget* context,
                                                                              reactive::ProviderContainer& container,
                                                                              MitmMenuInput input);

// The exchanges captured on one connection; polled while shown. UI thread only.
class MitmExchangesView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    MitmExchangesView(reactive::ProviderContainer& container, models::TrackerInfo connection, QWidget* parent = nullptr);
    [[nodiscard]] RecordDetailList* list() const { return m_list; }
    [[nodiscard]] const std::optional<models::MitmExchangeList>& value() const { return m_value; }

private:
    void show(const std::optional<models::MitmExchangeList>& list, bool loading, std::optional<QString> error);
    reactive::ProviderContainer& m_container;
    models::TrackerInfo m_connection;
    std::optional<models::MitmExchangeList> m_value;
    std::optional<QString> m_error;
    RecordDetailList* m_list = nullptr;
    vantor_ui::NullStatusSwitcher* m_switcher = nullptr;
};

// One exchange: overview, request and response tabs. UI thread only.
class MitmExchangeView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    MitmExchangeView(reactive::ProviderContainer& container, qint64 id, QWidget* parent = nullptr);

private:
    void show(const std::optional<models::MitmExchange>& exchange, bool loading);
    reactive::ProviderContainer& m_container;
    qint64 m_id;
    std::optional<models::MitmExchange> m_exchange;
    DetailTabs* m_tabs = nullptr;
    vantor_ui::NullStatusSwitcher* m_switcher = nullptr;
};

// A body as a dump of offset, hex and printable text; sized to its width. UI thread only.
class MitmHexView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    MitmHexView(config::MitmBodyContent content, QWidget* parent = nullptr);
    ~MitmHexView() override;
    [[nodiscard]] int perLine() const { return m_perLine; }
    [[nodiscard]] vantor_ui::VirtualList* list() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    class Lines;
    config::MitmBodyContent m_content;
    int m_perLine = 16;
    vantor_ui::VirtualList* m_list;
    std::unique_ptr<Lines> m_lines;
};

// The full text of a body, line by line. UI thread only.
class MitmTextView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit MitmTextView(QString text, QWidget* parent = nullptr);
    ~MitmTextView() override;

private:
    class Lines;
    vantor_ui::VirtualList* m_list;
    std::unique_ptr<Lines> m_lines;
};

// The rows of a body section: the text preview, the picture or a binary row, and the hex dump.
[[nodiscard]] DetailSection mitmBodySection(QWidget* context, const QString& title, const config::MitmBodyContent& content,
                                            const std::optional<QImage>& image);

} // namespace kolven::views::records
