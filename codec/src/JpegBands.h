#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace arkavo::codec {

// Where the restart intervals of a sequential Huffman JPEG lie, when they start at whole
// rows of blocks and the file has one scan with every component.
struct JpegIntervals {
    std::size_t heightAt = 0;  // the frame header's two height bytes
    std::size_t scanStart = 0; // the first byte of coded data
    std::size_t scanEnd = 0;   // the end-of-picture marker
    std::vector<std::size_t> markers; // each restart marker's first byte, in order
    unsigned height = 0;          // picture rows
    unsigned rowsPerInterval = 0; // picture rows an interval covers
};

// False for any other kind of file, for files without restarts, and for files whose
// markers are missing, out of order or followed by anything but the end of the picture.
bool readIntervals(const std::uint8_t *data, std::size_t size, JpegIntervals &out);

// A JPEG of intervals [first, end): the headers with the band's height, the intervals'
// data with the restarts renumbered from 0, and an end marker.
std::vector<std::uint8_t> intervalStream(const std::uint8_t *data, const JpegIntervals &at, std::size_t first,
                                         std::size_t end);

} // namespace arkavo::codec
