/*
 * Packs texts into chunks of 1 MiB and finds them again by offset: add() writes a length in 7-bit
 * groups and then the bytes, and at() decodes that length and returns a view in place. The
 * offset's upper 12 bits pick the chunk, the lower 20 the position. A view holds only until the
 * next add(), trim() or clear().
 */
#include "data/TextArena.h"

#include "data/Errors.h"

#include <algorithm>
#include <cstring>

namespace data {

uint32_t TextArena::add(std::string_view text) {
    uint8_t length[5];
    size_t lengthBytes = 0;
    // The top bit says that more length bytes follow: 300 is written as 0xAC 0x02.
    for (size_t n = text.size();; n >>= 7) {
        length[lengthBytes++] = uint8_t((n & 0x7f) | (n > 0x7f ? 0x80 : 0));
        if (n <= 0x7f) break;
    }
    const size_t need = lengthBytes + text.size();
    // A text larger than a chunk starts one of its own at position 0, so no position outgrows its
    // 20 bits.
    if (m_chunks.empty() || (!m_chunks.back().empty() && m_chunks.back().size() + need > kChunk)) {
        if (m_chunks.size() == size_t(1) << (32 - kShift))
            throw DatabaseError(
                QStringLiteral("Os textos lidos do banco de dados não cabem na memória."));
        m_chunks.emplace_back();
        if (m_chunks.size() > 1) m_chunks.back().reserve(std::max(kChunk, need));
    }
    std::vector<char> &chunk = m_chunks.back();
    if (chunk.size() + need > chunk.capacity())
        chunk.reserve(std::max(chunk.size() + need, std::min(kChunk, 2 * chunk.capacity() + 256)));
    const uint32_t offset = uint32_t(((m_chunks.size() - 1) << kShift) | chunk.size());
    chunk.insert(chunk.end(), length, length + lengthBytes);
    chunk.insert(chunk.end(), text.begin(), text.end());
    return offset;
}

std::string_view TextArena::at(uint32_t offset) const {
    const auto *p = reinterpret_cast<const uint8_t *>(m_chunks[offset >> kShift].data() +
                                                      (offset & (kChunk - 1)));
    size_t n = 0;
    for (unsigned shift = 0;; shift += 7) {
        const uint8_t b = *p++;
        n |= size_t(b & 0x7f) << shift;
        if (!(b & 0x80)) break;
    }
    return {reinterpret_cast<const char *>(p), n};
}

void TextArena::trim() {
    if (!m_chunks.empty()) m_chunks.back().shrink_to_fit();
}

size_t TextArena::bytes() const {
    size_t n = 0;
    for (const std::vector<char> &c : m_chunks)
        n += c.capacity();
    return n;
}

} // namespace data
