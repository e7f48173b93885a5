#pragma once

#include "xboard/profile_update.h"
#include "xboard/proxy_adapter.h"

namespace kolven::reactive {
class ProviderContainer;
}

namespace kolven::xboard {

// The subscription sync's view of the application: the core handler, the profile list, the
// current profile and the setup, proxies and core actions of the state container, which must
// outlive it. UI thread only.
class ContainerXBoardProfileHost final : public XBoardProfileHost {
public:
    explicit ContainerXBoardProfileHost(reactive::ProviderContainer& container)
        : m_container(container)
    {
    }

    [[nodiscard]] bool coreConnected() const override;
    [[nodiscard]] QCoro::Task<void> startCore() override;
    [[nodiscard]] QCoro::Task<std::optional<QString>> validateConfig(QString path) override;
    [[nodiscard]] std::optional<models::Profile> profile(std::int64_t id) const override;
    [[nodiscard]] QCoro::Task<void> putProfile(models::Profile profile) override;
    [[nodiscard]] QCoro::Task<void> deleteRecord(std::int64_t id) override;
    [[nodiscard]] QCoro::Task<void> deleteProfile(std::int64_t id) override;
    [[nodiscard]] std::optional<std::int64_t> currentProfileId() const override;
    void setCurrentProfileId(std::optional<std::int64_t> id) override;
    [[nodiscard]] QCoro::Task<bool> applyProfile() override;
    [[nodiscard]] QCoro::Task<bool> updateGroups() override;
    [[nodiscard]] QCoro::Task<void> setRunning(bool running) override;
    [[nodiscard]] QCoro::Task<void> clearInactiveRuntimeConfig() override;
    [[nodiscard]] QCoro::Task<QString> profilePath(std::int64_t id) override;
    [[nodiscard]] std::int64_t newId() override;

private:
    reactive::ProviderContainer& m_container;
};

// The core's client request of the container's current core handler, read at each request.
[[nodiscard]] XBoardClientRequest containerXBoardClientRequest(reactive::ProviderContainer& container);

} // namespace kolven::xboard
