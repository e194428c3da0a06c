#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace data {

// A growing array of plain values that never copies what it already holds: elements live in
// chunks of 2^Shift. The first chunk grows like a vector, so a small array stays small; trim()
// hands the last chunk's unused room back.
template <typename T, unsigned Shift = 16> class ChunkedVector {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    static constexpr size_t kChunk = size_t(1) << Shift;

    ChunkedVector() = default;
    ChunkedVector(ChunkedVector &&other) noexcept { *this = std::move(other); }
    ChunkedVector &operator=(ChunkedVector &&other) noexcept {
        m_chunks = std::move(other.m_chunks);
        m_size = std::exchange(other.m_size, 0);
        m_end = std::exchange(other.m_end, nullptr);
        m_limit = std::exchange(other.m_limit, nullptr);
        other.m_chunks.clear();
        return *this;
    }

    size_t size() const { return m_size; }
    T operator[](size_t i) const { return m_chunks[i >> Shift].data[i & (kChunk - 1)]; }

    void push_back(T value) {
        if (m_end == m_limit) [[unlikely]]
            grow();
        *m_end++ = value;
        ++m_size;
    }
    // Keeps the first n elements.
    void truncate(size_t n) {
        if (n >= m_size) return;
        m_chunks.resize((n + kChunk - 1) >> Shift);
        m_size = n;
        pointAtLast();
    }
    void clear() { truncate(0); }
    void trim() {
        if (!m_chunks.empty() && lastUsed() < m_chunks.back().capacity) resizeLast(lastUsed());
    }
    size_t bytes() const {
        size_t n = 0;
        for (const Chunk &c : m_chunks)
            n += c.capacity * sizeof(T);
        return n;
    }

private:
    struct Chunk {
        std::unique_ptr<T[]> data;
        size_t capacity;
    };

    size_t lastUsed() const { return m_size - ((m_chunks.size() - 1) << Shift); }
    void pointAtLast() {
        if (m_chunks.empty()) {
            m_end = m_limit = nullptr;
            return;
        }
        T *data = m_chunks.back().data.get();
        m_end = data + lastUsed();
        m_limit = data + m_chunks.back().capacity;
    }
    void resizeLast(size_t capacity) {
        Chunk &last = m_chunks.back();
        std::unique_ptr<T[]> data(new T[capacity]);
        std::memcpy(data.get(), last.data.get(), lastUsed() * sizeof(T));
        last = {std::move(data), capacity};
        pointAtLast();
    }
    void grow() {
        if (m_chunks.empty() || lastUsed() == kChunk) {
            const size_t capacity = m_chunks.empty() ? 16 : kChunk;
            m_chunks.push_back({std::unique_ptr<T[]>(new T[capacity]), capacity});
            pointAtLast();
        } else {
            resizeLast(std::min(kChunk, 2 * m_chunks.back().capacity));
        }
    }

    std::vector<Chunk> m_chunks;
    size_t m_size = 0;
    T *m_end = nullptr;   // the last chunk's next free element
    T *m_limit = nullptr; // the end of the last chunk's room
};

} // namespace data
