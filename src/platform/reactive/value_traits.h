#pragma once

#include "platform/runtime/error.h"

#include <QString>

#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace kolven::reactive {

// The notification rule: a new value notifies only when it is not equal to the previous one.
// Records compare with their own ==; collections held by shared pointer compare by identity
// (std::shared_ptr's ==); a type without == always counts as changed.
template<typename T>
[[nodiscard]] bool valuesEqual(const T& a, const T& b)
{
    if constexpr (std::equality_comparable<T>)
        return a == b;
    else
        return false;
}

namespace detail {

inline std::size_t hashCombine(std::size_t seed, std::size_t h)
{
    return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

template<typename T>
struct IsPair : std::false_type { };
template<typename A, typename B>
struct IsPair<std::pair<A, B>> : std::true_type { };

template<typename T>
struct IsOptional : std::false_type { };
template<typename A>
struct IsOptional<std::optional<A>> : std::true_type { };

} // namespace detail

// Hash of a family argument: std::hash, then qHash, then a member hash(); pairs combine.
template<typename A>
[[nodiscard]] std::size_t argHash(const A& a)
{
    if constexpr (detail::IsPair<A>::value) {
        return detail::hashCombine(argHash(a.first), argHash(a.second));
    } else if constexpr (detail::IsOptional<A>::value) {
        return a ? detail::hashCombine(1, argHash(*a)) : 0;
    } else if constexpr (requires { std::hash<A>{}(a); }) {
        return std::hash<A>{}(a);
    } else if constexpr (requires { qHash(a); }) {
        return static_cast<std::size_t>(qHash(a));
    } else if constexpr (requires { a.hash(); }) {
        return static_cast<std::size_t>(a.hash());
    } else {
        static_assert(sizeof(A) == 0, "family argument needs std::hash, qHash or a hash() member");
        return 0;
    }
}

// Text of a family argument, used in a member's text form "name(arg)". Enumerations give their
// text form through a free toString() found by argument-dependent lookup.
template<typename A>
[[nodiscard]] QString argText(const A& a)
{
    if constexpr (std::is_same_v<A, QString>) {
        return a;
    } else if constexpr (std::is_same_v<A, bool>) {
        return a ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (detail::IsPair<A>::value) {
        return QStringLiteral("(") + argText(a.first) + QStringLiteral(", ") + argText(a.second) + QStringLiteral(")");
    } else if constexpr (detail::IsOptional<A>::value) {
        return a ? argText(*a) : QStringLiteral("null");
    } else if constexpr (requires { { toString(a) } -> std::convertible_to<QString>; }) {
        return toString(a);
    } else if constexpr (requires { { a.toString() } -> std::convertible_to<QString>; }) {
        return a.toString();
    } else if constexpr (std::is_arithmetic_v<A>) {
        return QString::number(a);
    } else if constexpr (std::is_enum_v<A>) {
        return QString::number(static_cast<long long>(a));
    } else if constexpr (std::is_convertible_v<A, std::string>) {
        return QString::fromStdString(a);
    } else {
        return QStringLiteral("?");
    }
}

// A family argument held by the container, compared by its type and ==.
class ArgBase {
public:
    virtual ~ArgBase() = default;
    [[nodiscard]] virtual std::size_t hash() const = 0;
    [[nodiscard]] virtual bool equals(const ArgBase& other) const = 0;
    [[nodiscard]] virtual QString text() const = 0;
    [[nodiscard]] virtual const std::type_info& type() const = 0;
};

template<typename A>
class Arg final : public ArgBase {
public:
    explicit Arg(A v)
        : value(std::move(v))
        , m_hash(argHash(value))
    {
    }
    std::size_t hash() const override { return m_hash; }
    bool equals(const ArgBase& other) const override
    {
        return other.type() == typeid(A) && static_cast<const Arg&>(other).value == value;
    }
    QString text() const override { return argText(value); }
    const std::type_info& type() const override { return typeid(A); }

    const A value;

private:
    std::size_t m_hash;
};

namespace detail {

// Blocks of one size kept for reuse by the thread that freed them: a build that watches a
// family member makes the member's argument and drops it again, on every rebuild.
template<std::size_t Size, std::size_t Align>
class BlockCache {
public:
    static void* take()
    {
        State& s = state();
        if (Block* b = s.head) {
            s.head = b->next;
            --s.count;
            return b;
        }
        return ::operator new(Size, std::align_val_t(Align));
    }
    static void give(void* p)
    {
        State& s = state();
        if (s.closed || s.count >= kKept) {
            ::operator delete(p, std::align_val_t(Align));
            return;
        }
        if (!s.reaperSet) {
            s.reaperSet = true;
            thread_local Reaper reaper; // frees the kept blocks when the thread ends
            (void)reaper;
        }
        auto* b = static_cast<Block*>(p);
        b->next = s.head;
        s.head = b;
        ++s.count;
    }

private:
    static constexpr int kKept = 64;
    struct Block {
        Block* next;
    };
    struct State {
        Block* head = nullptr;
        int count = 0;
        bool reaperSet = false;
        bool closed = false; // blocks freed after the reaper ran go straight back
    };
    struct Reaper {
        ~Reaper()
        {
            State& s = state();
            s.closed = true;
            while (Block* b = s.head) {
                s.head = b->next;
                ::operator delete(b, std::align_val_t(Align));
            }
            s.count = 0;
        }
    };
    static State& state()
    {
        thread_local State s; // trivially destructible: usable until the thread is gone
        return s;
    }
};

// Allocates single objects from the block cache of their size (for std::allocate_shared).
template<typename T>
struct RecyclingAllocator {
    using value_type = T;
    using Cache = BlockCache<sizeof(T), (alignof(T) > alignof(void*) ? alignof(T) : alignof(void*))>;
    RecyclingAllocator() = default;
    template<typename U>
    RecyclingAllocator(const RecyclingAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n != 1)
            return std::allocator<T>().allocate(n);
        return static_cast<T*>(Cache::take());
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n != 1) {
            std::allocator<T>().deallocate(p, n);
            return;
        }
        Cache::give(p);
    }
    template<typename U>
    bool operator==(const RecyclingAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace detail

// The argument of a family member, as its providers hold it.
template<typename A>
[[nodiscard]] std::shared_ptr<const ArgBase> makeArg(A value)
{
    return std::allocate_shared<Arg<A>>(detail::RecyclingAllocator<Arg<A>>(), std::move(value));
}

} // namespace kolven::reactive
