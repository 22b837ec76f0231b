#pragma once
// Little- and big-endian reads and writes over byte buffers. Every read is
// bounds-checked: a reader that runs past its buffer reports failure and
// keeps returning zeros, so a record parser can read field by field and
// check ok() once at the end.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tq {

// The text of a fixed-size record field: up to its first NUL, never beyond
// the field, so an unterminated name from a damaged record stays in bounds.
inline std::string FixedFieldText(const char* field, size_t size) {
    size_t len = 0;
    while (len < size && field[len]) ++len;
    return std::string(field, len);
}
template <size_t N>
inline std::string FixedFieldText(const char (&field)[N]) {
    return FixedFieldText(field, N);
}

inline uint16_t LoadLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t LoadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t LoadBE16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t LoadBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void StoreLE16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void StoreLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
inline void StoreBE16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
inline void StoreBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}

class ByteReader {
public:
    ByteReader(const void* data, size_t size) : m_p(static_cast<const uint8_t*>(data)), m_size(size) {}
    explicit ByteReader(const std::vector<uint8_t>& v) : ByteReader(v.data(), v.size()) {}

    bool ok() const { return m_ok; }
    size_t pos() const { return m_pos; }
    size_t size() const { return m_size; }
    size_t remaining() const { return m_pos <= m_size ? m_size - m_pos : 0; }
    // Moves to an absolute offset; past the end fails.
    bool seek(size_t pos) {
        if (pos > m_size) { m_ok = false; return false; }
        m_pos = pos;
        return true;
    }
    bool skip(size_t n) { return take(n) != nullptr; }

    uint8_t u8() { const uint8_t* p = take(1); return p ? p[0] : 0; }
    int8_t i8() { return int8_t(u8()); }
    uint16_t u16le() { const uint8_t* p = take(2); return p ? LoadLE16(p) : 0; }
    uint32_t u32le() { const uint8_t* p = take(4); return p ? LoadLE32(p) : 0; }
    int16_t i16le() { return int16_t(u16le()); }
    int32_t i32le() { return int32_t(u32le()); }
    uint16_t u16be() { const uint8_t* p = take(2); return p ? LoadBE16(p) : 0; }
    uint32_t u32be() { const uint8_t* p = take(4); return p ? LoadBE32(p) : 0; }
    float f32le() { uint32_t u = u32le(); float f; std::memcpy(&f, &u, 4); return f; }
    double f64le() {
        const uint8_t* p = take(8);
        if (!p) return 0.0;
        uint64_t u = uint64_t(LoadLE32(p)) | (uint64_t(LoadLE32(p + 4)) << 32);
        double d; std::memcpy(&d, &u, 8); return d;
    }
    // Copies n bytes; on failure the destination is zero-filled.
    bool bytes(void* dst, size_t n) {
        if (n == 0) return m_ok;  // nothing to copy; dst may be null
        const uint8_t* p = take(n);
        if (!p) { std::memset(dst, 0, n); return false; }
        std::memcpy(dst, p, n);
        return true;
    }
    // A fixed-size text field: the text up to its first NUL, never beyond the field.
    std::string fixedString(size_t n) {
        const uint8_t* p = take(n);
        return p ? FixedFieldText(reinterpret_cast<const char*>(p), n) : std::string();
    }
    const uint8_t* data() const { return m_p; }

private:
    const uint8_t* take(size_t n) {
        if (!m_ok || n > remaining()) { m_ok = false; return nullptr; }
        const uint8_t* p = m_p + m_pos;
        m_pos += n;
        return p;
    }
    const uint8_t* m_p;
    size_t m_size;
    size_t m_pos = 0;
    bool m_ok = true;
};

class ByteWriter {
public:
    std::vector<uint8_t>& buffer() { return m_buf; }
    const std::vector<uint8_t>& buffer() const { return m_buf; }
    size_t size() const { return m_buf.size(); }

    void u8(uint8_t v) { m_buf.push_back(v); }
    void i8(int8_t v) { u8(uint8_t(v)); }
    void u16le(uint16_t v) { uint8_t b[2]; StoreLE16(b, v); append(b, 2); }
    void u32le(uint32_t v) { uint8_t b[4]; StoreLE32(b, v); append(b, 4); }
    void i16le(int16_t v) { u16le(uint16_t(v)); }
    void i32le(int32_t v) { u32le(uint32_t(v)); }
    void u16be(uint16_t v) { uint8_t b[2]; StoreBE16(b, v); append(b, 2); }
    void u32be(uint32_t v) { uint8_t b[4]; StoreBE32(b, v); append(b, 4); }
    void f32le(float f) { uint32_t u; std::memcpy(&u, &f, 4); u32le(u); }
    void f64le(double d) {
        uint64_t u; std::memcpy(&u, &d, 8);
        u32le(uint32_t(u)); u32le(uint32_t(u >> 32));
    }
    void bytes(const void* p, size_t n) { if (n) append(static_cast<const uint8_t*>(p), n); }
    void zeros(size_t n) { m_buf.insert(m_buf.end(), n, 0); }
    // A fixed-size text field, cut to n-1 bytes so it always ends in NUL.
    void fixedString(const std::string& s, size_t n) {
        if (n == 0) return;
        size_t len = s.size() < n - 1 ? s.size() : n - 1;
        append(reinterpret_cast<const uint8_t*>(s.data()), len);
        zeros(n - len);
    }
    // Overwrites already written bytes (for patching a length or link).
    void patchLE32(size_t at, uint32_t v) { StoreLE32(m_buf.data() + at, v); }

private:
    void append(const uint8_t* p, size_t n) { m_buf.insert(m_buf.end(), p, p + n); }
    std::vector<uint8_t> m_buf;
};

} // namespace tq
