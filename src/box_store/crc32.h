#pragma once

// CRC-32 as used by the frame log: IEEE 802.3 (reflected polynomial 0xEDB88320, initial
// all ones, final inversion).
//
// Pure functions without state or failure, safe from any thread. Opening a box checksums
// every byte of its log, so speed matters: x86-64 CPUs with carry-less multiplication
// (checked once at run time) fold 64 bytes per step; others use an 8-way table. Both paths
// give the same sum.

#include <cstddef>
#include <cstdint>

#include <QByteArrayView>

namespace boxcrc {

// The checksum of `size` bytes.
std::uint32_t crc32(const void *data, std::size_t size);

inline std::uint32_t crc32(QByteArrayView data)
{
    return crc32(data.data(), std::size_t(data.size()));
}

// Continues a running checksum: crc32Update(crc32(a), b) == crc32(a + b). Start with 0.
std::uint32_t crc32Update(std::uint32_t crc, const void *data, std::size_t size);

// The portable table-driven path alone, so tests can compare both paths.
std::uint32_t crc32Portable(std::uint32_t crc, const void *data, std::size_t size);

} // namespace boxcrc
