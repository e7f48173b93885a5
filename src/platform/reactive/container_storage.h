#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

// The state container's storage: the small lists of an element's dependencies and observers and
// the pool behind its element map. Internal to platform/reactive; nothing outside names them.
namespace kolven::reactive::detail {

// A list of shared items that keeps a single item in its own storage: most elements have one
// observer and one dependency, so their lists need no allocation, and a notification reaches
// the item without a trip to one. Holds no more than 2^32 - 1 items.
template<typename T>
class SmallSharedList {
public:
    using Item = std::shared_ptr<T>;

    SmallSharedList() noexcept { }
    SmallSharedList(const SmallSharedList&) = delete;
    SmallSharedList& operator=(const SmallSharedList&) = delete;
    SmallSharedList(SmallSharedList&& o) noexcept { takeFrom(o); }
    SmallSharedList& operator=(SmallSharedList&& o) noexcept
    {
        if (this != &o) {
            clear();
            freeHeap();
            takeFrom(o);
        }
        return *this;
    }
    ~SmallSharedList()
    {
        clear();
        freeHeap();
    }

    [[nodiscard]] std::size_t size() const { return m_size; }
    [[nodiscard]] bool empty() const { return m_size == 0; }
    [[nodiscard]] Item* data() { return m_capacity == 1 ? one() : m_storage.heap; }
    [[nodiscard]] const Item* data() const { return const_cast<SmallSharedList*>(this)->data(); }
    [[nodiscard]] Item* begin() { return data(); }
    [[nodiscard]] Item* end() { return data() + m_size; }
    [[nodiscard]] const Item* begin() const { return data(); }
    [[nodiscard]] const Item* end() const { return data() + m_size; }
    [[nodiscard]] Item& operator[](std::size_t i) { return data()[i]; }
    [[nodiscard]] const Item& operator[](std::size_t i) const { return data()[i]; }
    [[nodiscard]] Item& back() { return data()[m_size - 1]; }

    void push_back(Item item)
    {
        if (m_size == m_capacity)
            grow();
        new (data() + m_size) Item(std::move(item));
        ++m_size;
    }
    // Shrinks to the first n items.
    void resize(std::size_t n)
    {
        Item* d = data();
        while (m_size > n)
            d[--m_size].~Item();
    }
    void clear() { resize(0); }

private:
    Item* one() { return std::launder(reinterpret_cast<Item*>(m_storage.one)); }
    void grow()
    {
        const std::uint32_t capacity = m_capacity < 4 ? 4 : m_capacity * 2;
        auto* fresh = static_cast<Item*>(::operator new(sizeof(Item) * capacity));
        Item* old = data();
        for (std::uint32_t i = 0; i < m_size; ++i) {
            new (fresh + i) Item(std::move(old[i]));
            old[i].~Item();
        }
        freeHeap();
        m_storage.heap = fresh;
        m_capacity = capacity;
    }
    void freeHeap()
    {
        if (m_capacity != 1)
            ::operator delete(m_storage.heap);
        m_capacity = 1;
    }
    // Leaves o empty, with its own storage.
    void takeFrom(SmallSharedList& o)
    {
        m_size = o.m_size;
        if (o.m_capacity == 1) {
            m_capacity = 1;
            if (o.m_size == 1) {
                new (one()) Item(std::move(*o.one()));
                o.one()->~Item();
            }
        } else {
            m_storage.heap = o.m_storage.heap;
            m_capacity = o.m_capacity;
            o.m_capacity = 1;
        }
        o.m_size = 0;
    }

    // The one item in place while the capacity is 1, else the items' allocation.
    union Storage {
        Item* heap;
        alignas(Item) unsigned char one[sizeof(Item)];
    } m_storage;
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = 1;
};

// Blocks of one size carved from slabs, for the nodes of the container's element map: they
// stay apart from the elements, which a publish walks, instead of between them. Freed blocks are
// reused; the slabs go with the pool. Other sizes go to the global heap.
class NodePool {
public:
    NodePool() = default;
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    [[nodiscard]] void* take(std::size_t size);
    void give(void* p, std::size_t size) noexcept;

private:
    static constexpr std::size_t kBlocksPerSlab = 64;
    struct Free {
        Free* next;
    };
    [[nodiscard]] static std::size_t rounded(std::size_t size) { return (size + 15) & ~std::size_t(15); }
    std::size_t m_blockSize = 0; // set by the first request
    Free* m_free = nullptr;
    char* m_cursor = nullptr;
    char* m_slabEnd = nullptr;
    std::vector<std::unique_ptr<char[]>> m_slabs;
};

// Single objects from a NodePool (for the element map), arrays from the global heap.
template<typename T>
struct PoolAllocator {
    using value_type = T;
    explicit PoolAllocator(NodePool* p) noexcept
        : pool(p)
    {
    }
    template<typename U>
    PoolAllocator(const PoolAllocator<U>& o) noexcept
        : pool(o.pool)
    {
    }
    T* allocate(std::size_t n)
    {
        static_assert(alignof(T) <= 16);
        return n == 1 ? static_cast<T*>(pool->take(sizeof(T))) : std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n == 1)
            pool->give(p, sizeof(T));
        else
            std::allocator<T>().deallocate(p, n);
    }
    template<typename U>
    bool operator==(const PoolAllocator<U>& o) const noexcept
    {
        return pool == o.pool;
    }
    NodePool* pool;
};

// Shared items in slots; empty slots are null.
template<typename T>
class SharedSlots {
public:
    using Item = std::shared_ptr<T>;

    [[nodiscard]] std::size_t size() const { return m_items.size(); }
    [[nodiscard]] bool empty() const { return m_items.empty(); }
    [[nodiscard]] T* get(std::size_t i) const { return m_items[i].get(); }
    [[nodiscard]] auto begin() const { return m_items.begin(); }
    [[nodiscard]] auto end() const { return m_items.end(); }

    void push_back(Item item) { m_items.push_back(std::move(item)); }
    // Empties slot i and hands its item over.
    [[nodiscard]] Item take(std::size_t i) { return std::move(m_items[i]); }
    void reset(std::size_t i) { m_items[i].reset(); }
    // Keeps the items for which keep(item) holds, in their order; calls moved(item, newSlot) for each.
    template<typename Keep, typename Moved>
    void compact(Keep&& keep, Moved&& moved)
    {
        std::size_t out = 0;
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (!keep(m_items[i]))
                continue;
            moved(m_items[i], out);
            if (out != i)
                m_items[out] = std::move(m_items[i]);
            ++out;
        }
        m_items.resize(out);
    }
    void clear() { m_items.clear(); }

private:
    SmallSharedList<T> m_items;
};

} // namespace kolven::reactive::detail
