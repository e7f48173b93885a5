#pragma once

#include "models/icon_set.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "util/latest_compute.h"
#include "views/custom/icon_picker_model.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace kolven::views::custom {

// A grid of icon tiles, as many columns as fit at 88 wide at most, 8 apart; its height follows
// its width. UI thread only.
class IconGrid final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    // onLongPress may be empty: the tiles then offer nothing on a secondary click.
    IconGrid(const std::vector<models::IconSetIcon>& icons, const QString& current,
             std::function<void(const models::IconSetIcon&)> onTap,
             std::function<void(const models::IconSetIcon&)> onLongPress, QWidget* parent = nullptr);

    [[nodiscard]] int columnsFor(int width) const;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    std::vector<QWidget*> m_tiles;
    int m_tileHeight = 0;
};

// The page on which a group's icon is chosen: Suggested icons for the group's name beside the
// recent ones, the user's icon sets, a search over all of them, an address typed by hand and
// removing the icon. onPicked gets the address, or the empty text for no icon; leaving the page
// otherwise changes nothing. UI thread only.
class IconPickerView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    IconPickerView(reactive::ProviderContainer& container, std::optional<QString> value, QString name,
                   std::function<void(const QString&)> onPicked, QWidget* parent = nullptr);

    [[nodiscard]] const std::vector<IconSource>& sources() const { return m_sources; }
    [[nodiscard]] std::optional<QString> shownSourceKey() const;
    [[nodiscard]] bool loading() const { return !m_recent || !m_setMatches; }

    void choose(const QString& address);
    void chooseSource(const QString& key);
    void search(const QString& text);
    QCoro::Task<void> enterAddress();
    QCoro::Task<void> forgetRecent(models::IconSetIcon icon);

private:
    QCoro::Task<void> loadRecent();
    void refresh();
    void rebuild();
    [[nodiscard]] QWidget* currentCard();

    reactive::ProviderContainer& m_container;
    QString m_value;
    QString m_name;
    std::function<void(const QString&)> m_onPicked;
    std::optional<QStringList> m_recent;
    std::vector<models::IconSet> m_sets;
    // The set matches and the sets and name they were scored for.
    std::optional<std::vector<models::IconMatch>> m_setMatches;
    std::optional<std::vector<models::IconSet>> m_matchedSets;
    std::vector<IconSource> m_sources;
    std::optional<QString> m_chosen;
    QString m_query;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    util::LatestCompute<std::pair<QStringList, QString>, std::vector<models::IconNameMatch>> m_scoring;
    runtime::LifetimeScope m_scope;
};

} // namespace kolven::views::custom
