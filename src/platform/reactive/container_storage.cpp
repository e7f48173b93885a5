/*
 * Reuses freed blocks before carving the latest slab; give needs the size take got, as it alone
 * picks pool or global heap.
 */
#include "platform/reactive/container_storage.h"

namespace kolven::reactive::detail {

void* NodePool::take(std::size_t size)
{
    const std::size_t block = rounded(size);
    // A first request of 40 bytes fixes blocks at 48.
    if (m_blockSize == 0)
        m_blockSize = block;
    if (block != m_blockSize)
        return ::operator new(size);
    if (Free* f = m_free) {
        m_free = f->next;
        return f;
    }
    // Both start null, so the first block opens a slab too.
    if (m_cursor == m_slabEnd) {
        m_slabs.push_back(std::make_unique<char[]>(m_blockSize * kBlocksPerSlab));
        m_cursor = m_slabs.back().get();
        m_slabEnd = m_cursor + m_blockSize * kBlocksPerSlab;
    }
    void* p = m_cursor;
    m_cursor += m_blockSize;
    return p;
}

void NodePool::give(void* p, std::size_t size) noexcept
{
    if (rounded(size) != m_blockSize) {
        ::operator delete(p);
        return;
    }
    // The link overwrites the freed block's first bytes.
    auto* f = static_cast<Free*>(p);
    f->next = m_free;
    m_free = f;
}

} // namespace kolven::reactive::detail
