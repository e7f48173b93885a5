#pragma once

#include "platform/reactive/provider_container.h"

#include <QWidget>

#include <vector>

namespace kolven::app {

// The home page until the shell comes: the product's name and a status card reading the
// core's state, the outbound mode and the number of profiles from the state. UI thread only.
class HomePlaceholder final : public QWidget {
    Q_OBJECT
public:
    explicit HomePlaceholder(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    ~HomePlaceholder() override;

    // The core status as the card shows it.
    [[nodiscard]] QString coreStatusText() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    reactive::ProviderContainer& m_container;
    std::vector<reactive::Subscription> m_subscriptions;
};

} // namespace kolven::app
