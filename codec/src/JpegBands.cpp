// The restart intervals of a sequential JPEG, and streams that hold a run of them as a
// JPEG of their own. Pages this program stores restart at whole rows of blocks, so the
// page can be decoded in bands side by side: Huffman decoding, most of a JPEG's cost,
// runs on one core otherwise.
#include "JpegBands.h"

#include <algorithm>
#include <cstring>

namespace arkavo::codec {

namespace {

unsigned be16(const std::uint8_t *p)
{
    return unsigned(p[0]) << 8 | p[1];
}

bool isOtherFrame(std::uint8_t m)
{
    // Progressive, lossless, hierarchical and arithmetic-coded frames.
    return m == 0xC2 || m == 0xC3 || (m >= 0xC5 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCB) ||
           (m >= 0xCD && m <= 0xCF);
}

} // namespace

bool readIntervals(const std::uint8_t *d, std::size_t n, JpegIntervals &out)
{
    out = JpegIntervals{};
    if (!d || n < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return false;
    std::size_t p = 2;
    unsigned width = 0, height = 0, components = 0, hMax = 0, vMax = 0, interval = 0;
    for (;;) {
        if (p >= n || d[p] != 0xFF)
            return false;
        while (p < n && d[p] == 0xFF)
            ++p;
        if (p + 3 > n)
            return false;
        const std::uint8_t m = d[p++];
        // Only segments with a length may come before the scan.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD9))
            return false;
        const std::size_t length = be16(d + p);
        if (length < 2 || length > n - p)
            return false;
        const std::uint8_t *seg = d + p + 2;
        const std::size_t segLength = length - 2;
        if (m == 0xC0 || m == 0xC1) {
            if (width || segLength < 6 || seg[0] != 8)
                return false;
            height = be16(seg + 1);
            width = be16(seg + 3);
            components = seg[5];
            if ((components != 1 && components != 3) || segLength < 6 + 3 * std::size_t(components))
                return false;
            for (unsigned c = 0; c < components; ++c) {
                const unsigned h = seg[7 + 3 * c] >> 4, v = seg[7 + 3 * c] & 15;
                if (h < 1 || h > 4 || v < 1 || v > 4)
                    return false;
                hMax = std::max(hMax, h);
                vMax = std::max(vMax, v);
            }
            out.heightAt = p + 3;
        } else if (isOtherFrame(m) || m == 0xDC) {
            return false;
        } else if (m == 0xDD) {
            if (segLength < 2)
                return false;
            interval = be16(seg);
        } else if (m == 0xDA) {
            // One scan holding every component.
            if (!width || segLength < 1 || seg[0] != components)
                return false;
            out.scanStart = p + length;
            break;
        }
        p += length;
    }
    if (interval == 0 || width == 0 || height == 0)
        return false;
    const unsigned mcuWidth = components == 1 ? 8 : 8 * hMax;
    const unsigned mcuHeight = components == 1 ? 8 : 8 * vMax;
    const unsigned perRow = (width + mcuWidth - 1) / mcuWidth;
    if (interval % perRow != 0)
        return false;
    const unsigned mcuRows = (height + mcuHeight - 1) / mcuHeight;
    const unsigned rowsPerInterval = interval / perRow;
    const std::size_t intervals = (mcuRows + rowsPerInterval - 1) / rowsPerInterval;

    // The restart markers, each in its turn; anything else ends the scan, and only the
    // end of the picture may.
    for (std::size_t q = out.scanStart;;) {
        const void *found = q < n ? std::memchr(d + q, 0xFF, n - q) : nullptr;
        if (!found)
            return false;
        q = std::size_t(static_cast<const std::uint8_t *>(found) - d);
        if (q + 1 >= n)
            return false;
        const std::uint8_t m = d[q + 1];
        if (m == 0x00) {
            q += 2;
        } else if (m == 0xFF) {
            ++q;
        } else if (m >= 0xD0 && m <= 0xD7) {
            if (m != 0xD0 + out.markers.size() % 8 || out.markers.size() + 1 >= intervals)
                return false;
            out.markers.push_back(q);
            q += 2;
        } else if (m == 0xD9) {
            out.scanEnd = q;
            break;
        } else {
            return false;
        }
    }
    if (out.markers.size() + 1 != intervals)
        return false;
    out.height = height;
    out.rowsPerInterval = rowsPerInterval * mcuHeight;
    return true;
}

std::vector<std::uint8_t> intervalStream(const std::uint8_t *d, const JpegIntervals &at, std::size_t first,
                                         std::size_t end)
{
    const std::size_t intervals = at.markers.size() + 1;
    const std::size_t from = first == 0 ? at.scanStart : at.markers[first - 1] + 2;
    const std::size_t to = end == intervals ? at.scanEnd : at.markers[end - 1];
    std::vector<std::uint8_t> s;
    s.reserve(at.scanStart + (to - from) + 2);
    s.insert(s.end(), d, d + at.scanStart);
    s.insert(s.end(), d + from, d + to);
    s.push_back(0xFF);
    s.push_back(0xD9);
    const unsigned rows = std::min(at.height, unsigned(end * at.rowsPerInterval)) - unsigned(first * at.rowsPerInterval);
    s[at.heightAt] = std::uint8_t(rows >> 8);
    s[at.heightAt + 1] = std::uint8_t(rows);
    // The decoder counts restarts from 0 in every stream.
    for (std::size_t k = first; k + 1 < end; ++k)
        s[at.scanStart + (at.markers[k] - from) + 1] = std::uint8_t(0xD0 + (k - first) % 8);
    return s;
}

} // namespace arkavo::codec
