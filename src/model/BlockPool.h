#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace model {

/// Makes objects in blocks of `BlockSize`, so that many small objects cost a
/// few allocations. Objects keep their address and live until the pool goes;
/// they are destroyed one by one, in the order they were made.
template <typename T, std::size_t BlockSize = 256> class BlockPool {
public:
    BlockPool() = default;
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    ~BlockPool()
    {
        for (std::size_t b = 0; b < m_blocks.size(); ++b) {
            const std::size_t count = b + 1 == m_blocks.size() ? m_usedInLast : BlockSize;
            for (std::size_t i = 0; i < count; ++i)
                std::destroy_at(m_blocks[b]->at(i));
        }
    }

    template <typename... Args> T* make(Args&&... args)
    {
        if (m_blocks.empty() || m_usedInLast == BlockSize) {
            // Left uninitialised (not zeroed): every object is constructed in place.
            m_blocks.push_back(std::unique_ptr<Block>(new Block));
            m_usedInLast = 0;
        }
        T* object =
            ::new (static_cast<void*>(m_blocks.back()->at(m_usedInLast))) T(std::forward<Args>(args)...);
        ++m_usedInLast;
        return object;
    }

    std::size_t size() const
    {
        return m_blocks.empty() ? 0 : (m_blocks.size() - 1) * BlockSize + m_usedInLast;
    }

private:
    struct Block {
        alignas(T) std::byte storage[BlockSize * sizeof(T)];
        T* at(std::size_t i) { return std::launder(reinterpret_cast<T*>(storage + i * sizeof(T))); }
    };

    std::vector<std::unique_ptr<Block>> m_blocks;
    std::size_t m_usedInLast = 0;
};

}  // namespace model
