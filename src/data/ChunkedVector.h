#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace data {

// A growing array that never copies what it already holds: elements live in chunks of
// 2^Shift. The first chunk grows like a vector, so a small array stays small; trim() hands the
// last chunk's unused room back.
template <typename T, unsigned Shift = 16> class ChunkedVector {
public:
    static constexpr size_t kChunk = size_t(1) << Shift;

    size_t size() const { return m_size; }
    T operator[](size_t i) const { return m_chunks[i >> Shift][i & (kChunk - 1)]; }

    void push_back(T value) {
        if (m_chunks.empty() || m_chunks.back().size() == m_chunks.back().capacity()) grow();
        m_chunks.back().push_back(value);
        ++m_size;
    }
    // Keeps the first n elements.
    void truncate(size_t n) {
        if (n >= m_size) return;
        m_chunks.resize((n + kChunk - 1) >> Shift);
        if (!m_chunks.empty()) m_chunks.back().resize(n - ((m_chunks.size() - 1) << Shift));
        m_size = n;
    }
    void clear() {
        m_chunks.clear();
        m_size = 0;
    }
    void trim() {
        if (!m_chunks.empty()) m_chunks.back().shrink_to_fit();
    }
    size_t bytes() const {
        size_t n = 0;
        for (const std::vector<T> &c : m_chunks)
            n += c.capacity() * sizeof(T);
        return n;
    }

private:
    void grow() {
        if (m_chunks.empty() || m_chunks.back().size() == kChunk) {
            m_chunks.emplace_back();
            m_chunks.back().reserve(m_chunks.size() == 1 ? 16 : kChunk);
        } else {
            std::vector<T> &last = m_chunks.back();
            last.reserve(std::min(kChunk, 2 * last.capacity()));
        }
    }

    std::vector<std::vector<T>> m_chunks;
    size_t m_size = 0;
};

} // namespace data
