// Skew measurement with Leptonica's sweep-and-search over a binarised copy of the page.
#include "Codecs.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace arkavo::codec {

namespace {

struct PixDeleter {
    void operator()(PIX *p) const
    {
        PIX *q = p;
        pixDestroy(&q);
    }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

void quiet(const char *) {}

// Leptonica reports to stderr; keeps it quiet for one call.
class QuietLeptonica {
public:
    QuietLeptonica() : m_severity(setMsgSeverity(L_SEVERITY_NONE)) { leptSetStderrHandler(quiet); }
    ~QuietLeptonica()
    {
        leptSetStderrHandler(nullptr);
        setMsgSeverity(m_severity);
    }
    QuietLeptonica(const QuietLeptonica &) = delete;
    QuietLeptonica &operator=(const QuietLeptonica &) = delete;

private:
    l_int32 m_severity;
};

// Grey levels below this count as ink.
constexpr int kInkLevel = 128;

// Sweep and search run on the page reduced by 4 and by 2.
constexpr int kSweepReduction = 4;
constexpr int kSearchReduction = 2;

// 64 pixels, first in the top bit, as 32: each pixel pair ORed into one.
inline std::uint32_t halveBits(std::uint64_t x)
{
    x = ((x | x << 1) >> 1) & 0x5555555555555555u;
    x = (x | x >> 1) & 0x3333333333333333u;
    x = (x | x >> 2) & 0x0F0F0F0F0F0F0F0Fu;
    x = (x | x >> 4) & 0x00FF00FF00FF00FFu;
    x = (x | x >> 8) & 0x0000FFFF0000FFFFu;
    return std::uint32_t(x | x >> 16);
}

// Eight bytes as one number, the first byte on top.
inline std::uint64_t bigEndian(const std::uint8_t *p)
{
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    if constexpr (std::endian::native == std::endian::little)
        x = __builtin_bswap64(x);
    return x;
}

// Eight bytes of a row as one number, the first byte on top; none past `end`.
inline std::uint64_t rowBits(const std::uint8_t *row, std::size_t from, std::size_t end)
{
    std::uint64_t x = 0;
    for (std::size_t i = from; i < from + 8; ++i)
        x = x << 8 | (i < end ? row[i] : 0);
    return x;
}

// A bilevel page at half size in Leptonica's layout, top row first, 1 = ink: each pixel
// is ink when any of the 2 x 2 page pixels under it is, which is the first reduction the
// measure makes anyway. One pass over the page in place of a copy, an inversion, a byte
// swap and that reduction.
PixPtr halfInkImage(const DibView &page)
{
    const int width = page.width / 2, height = page.height / 2;
    PixPtr pix(pixCreateNoInit(width, height, 1));
    if (!pix)
        return nullptr;
    l_uint32 *words = pixGetData(pix.get());
    const std::size_t wpl = std::size_t(pixGetWpl(pix.get()));
    const std::size_t rowBytes = std::size_t(page.width + 7) / 8;
    const std::uint64_t flip = page.blackIsOne ? 0 : ~std::uint64_t(0);
    const l_uint32 tail = width % 32 ? ~l_uint32(0) << (32 - width % 32) : ~l_uint32(0);
    // Whole eight-byte groups of both rows; the last word may reach past the DIB's row,
    // whose padding is only to four bytes.
    const std::size_t whole = std::min(wpl, rowBytes / 8);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *a = page.row(2 * y);
        const std::uint8_t *b = page.row(2 * y + 1);
        l_uint32 *dst = words + std::size_t(y) * wpl;
        for (std::size_t w = 0; w < whole; ++w)
            dst[w] = halveBits((bigEndian(a + 8 * w) ^ flip) | (bigEndian(b + 8 * w) ^ flip));
        for (std::size_t w = whole; w < wpl; ++w) {
            // Bits past the row's end turn into ink here and are masked off below.
            dst[w] = halveBits((rowBits(a, 8 * w, rowBytes) ^ flip) | (rowBits(b, 8 * w, rowBytes) ^ flip));
        }
        dst[wpl - 1] &= tail;
    }
    return pix;
}

// The same halved ink image of a grey or colour page: a pixel is ink when any of the
// 2 x 2 page pixels under it is darker than the ink level. Built a word at a time in
// Leptonica's native order, in one pass.
PixPtr halfInkPixels(const DibView &page)
{
    const int width = page.width / 2, height = page.height / 2;
    PixPtr pix(pixCreateNoInit(width, height, 1));
    if (!pix)
        return nullptr;
    l_uint32 *words = pixGetData(pix.get());
    const std::size_t wpl = std::size_t(pixGetWpl(pix.get()));
    const bool colour = page.kind == PageKind::Colour;
    const int step = colour ? page.bits / 8 : 1;
    std::uint8_t ink[256];
    for (int i = 0; i < 256; ++i)
        ink[i] = (page.kind == PageKind::Grey || page.kind == PageKind::Indexed ? page.grey[i] : i) < kInkLevel;
    std::vector<std::uint8_t> rowInk(colour ? std::size_t(page.width) * 2 : 0);
    auto colourInk = [&](const std::uint8_t *src, std::uint8_t *dst) {
        for (int x = 0; x < page.width; ++x, src += step)
            dst[x] = ((src[2] * 77 + src[1] * 150 + src[0] * 29) >> 8) < kInkLevel;
    };
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *a = page.row(2 * y);
        const std::uint8_t *b = page.row(2 * y + 1);
        l_uint32 *dst = words + std::size_t(y) * wpl;
        if (colour) {
            colourInk(a, rowInk.data());
            colourInk(b, rowInk.data() + page.width);
        }
        const std::uint8_t *ia = rowInk.data(), *ib = rowInk.data() + (colour ? page.width : 0);
        for (std::size_t w = 0; w < wpl; ++w) {
            const int x0 = int(32 * w), n = std::min(32, width - x0);
            l_uint32 word = 0;
            for (int k = 0; k < n; ++k) {
                const int x = 2 * (x0 + k);
                const unsigned any = colour ? unsigned(ia[x] | ia[x + 1] | ib[x] | ib[x + 1])
                                            : unsigned(ink[a[x]] | ink[a[x + 1]] | ink[b[x]] | ink[b[x + 1]]);
                word |= l_uint32(any) << (31 - k);
            }
            dst[w] = word;
        }
    }
    return pix;
}

// Leptonica's own threshold for trusting a measured skew.
constexpr float kMinConfidence = 3.0f;
constexpr float kSweepRange = 7.0f;

} // namespace

double measureSkew(const DibView &page)
{
    if (page.width < 32 || page.height < 32)
        return 0;
    QuietLeptonica quietness;
    // The page comes already halved, so the reductions left to do are halved too.
    PixPtr pix = page.kind == PageKind::Bilevel ? halfInkImage(page) : halfInkPixels(page);
    if (!pix)
        return 0;
    const int done = 2;
    l_float32 angle = 0, confidence = 0;
    if (pixFindSkewSweepAndSearch(pix.get(), &angle, &confidence, kSweepReduction / done,
                                  kSearchReduction / done, kSweepRange, 1.0f, 0.01f) != 0)
        return 0;
    if (confidence < kMinConfidence || angle != angle)
        return 0;
    // Leptonica's angle is the clockwise turn that straightens the page; callers want
    // the page's own skew, straightened by turning it the other way.
    return -double(angle);
}

} // namespace arkavo::codec
