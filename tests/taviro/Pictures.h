// Small helpers shared by the enhancement-library tests: packed 3-byte pictures and guarded buffers.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace taviro_test {

constexpr int kOut = 300;
constexpr size_t kOutBytes = 300 * 300 * 3;

struct Picture {
    int w = 0;
    int h = 0;
    std::vector<uint8_t> px;

    Picture(int width, int height, uint8_t fill = 0) : w(width), h(height), px(size_t(width) * height * 3, fill) {}
    uint8_t* at(int x, int y) { return px.data() + (size_t(y) * w + x) * 3; }
    const uint8_t* at(int x, int y) const { return px.data() + (size_t(y) * w + x) * 3; }
    const uint8_t* data() const { return px.data(); }

    static Picture Random(int width, int height, uint32_t seed)
    {
        Picture p(width, height);
        std::mt19937 rng(seed);
        for (auto& b : p.px)
            b = uint8_t(rng());
        return p;
    }

    // The 300 x 300 piece starting at (x0, y0).
    Picture Crop(int x0, int y0) const
    {
        Picture c(kOut, kOut);
        for (int y = 0; y < kOut; ++y)
            std::memcpy(c.at(0, y), at(x0, y0 + y), kOut * 3);
        return c;
    }
};

inline const uint8_t* OutPx(const std::vector<uint8_t>& out, int x, int y)
{
    return out.data() + (size_t(y) * kOut + x) * 3;
}

// Bytes with an inaccessible page right before and right after, so any read outside them faults.
// kAtEnd puts the bytes flush against the trailing guard page (catches reads past the end),
// kAtStart flush against the leading one (catches reads before the start).
class Guarded {
public:
    enum Align { kAtStart, kAtEnd };

    Guarded(const std::vector<uint8_t>& bytes, Align align) : m_size(bytes.size())
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        m_body = (m_size + page - 1) / page * page;
        m_total = m_body + 2 * page;
        void* base = mmap(nullptr, m_total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            throw std::runtime_error("mmap");
        m_base = static_cast<uint8_t*>(base);
        if (mprotect(m_base + page, m_body, PROT_READ | PROT_WRITE) != 0)
            throw std::runtime_error("mprotect");
        m_data = align == kAtStart ? m_base + page : m_base + page + m_body - m_size;
        std::memcpy(m_data, bytes.data(), m_size);
    }
    ~Guarded() { munmap(m_base, m_total); }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    uint8_t* data() { return m_data; }
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(m_data, m_data + m_size); }

private:
    size_t m_size;
    size_t m_body = 0;
    size_t m_total = 0;
    uint8_t* m_base = nullptr;
    uint8_t* m_data = nullptr;
};

}  // namespace taviro_test
