#pragma once

#include <atomic>

// Lists cache the positions of their not-deleted items; any change of a deleted mark
// anywhere bumps this counter so that such caches know to rebuild.
namespace MVDeletedGeneration
{
inline std::atomic<unsigned long long> g_nGeneration{0};
inline void bump()
{
    g_nGeneration.fetch_add(1, std::memory_order_relaxed);
}
inline unsigned long long current()
{
    return g_nGeneration.load(std::memory_order_relaxed);
}
} // namespace MVDeletedGeneration
