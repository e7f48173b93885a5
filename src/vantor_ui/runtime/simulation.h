#pragma once

#include <optional>

namespace vantor_ui {

// How close a simulation must come to rest to count as done.
struct Tolerance {
    double distance = 1e-3;
    double time = 1e-3;
    double velocity = 1e-3;
    bool operator==(const Tolerance&) const = default;
};

// A motion over time in seconds: position, velocity and whether it has come to rest.
class Simulation {
public:
    explicit Simulation(Tolerance tolerance = {}) : m_tolerance(tolerance) {}
    virtual ~Simulation() = default;

    [[nodiscard]] virtual double x(double time) const = 0;
    [[nodiscard]] virtual double dx(double time) const = 0;
    [[nodiscard]] virtual bool isDone(double time) const = 0;
    // Where the motion ends, when known; used to jump there while animations are off.
    [[nodiscard]] virtual std::optional<double> finalValue() const { return std::nullopt; }

    [[nodiscard]] const Tolerance& tolerance() const { return m_tolerance; }
    void setTolerance(Tolerance t) { m_tolerance = t; }

private:
    Tolerance m_tolerance;
};

} // namespace vantor_ui
