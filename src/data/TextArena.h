#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace data {

// UTF-8 texts one after another, each behind its length, found again by a 32-bit offset. A
// text never straddles two chunks, so it is read in place, and growing never copies the texts
// already held.
class TextArena {
public:
    // Throws DatabaseError when the arena cannot address another text.
    uint32_t add(std::string_view text);
    std::string_view at(uint32_t offset) const;

    void clear() { m_chunks.clear(); }
    void trim();
    size_t bytes() const;

private:
    static constexpr unsigned kShift = 20;
    static constexpr size_t kChunk = size_t(1) << kShift;

    std::vector<std::vector<char>> m_chunks;
};

} // namespace data
