// SPDX-License-Identifier: MIT
#include "formkit/icon.h"

namespace formkit {

namespace {

// Picks the widest image out of an .ico file and unpacks it into ARGB pixels. DecodeIcon walks the
// 16-byte directory entries, checks that each one's data lies inside the file and hands that slice
// to DecodeBitmap, which reads header, palette, colour rows and mask rows in turn. Both take
// little-endian fields through Read16 and Read32, which check no bounds, so the caller must test
// the size first. An image that does not decode is passed over, but a directory entry reaching
// past the end rejects the whole file.
std::uint32_t Read16(std::span<const std::uint8_t> d, std::size_t at) { return d[at] | (d[at + 1] << 8); }
std::uint32_t Read32(std::span<const std::uint8_t> d, std::size_t at)
{
    // The top byte is widened before its shift because a value of 128 or more moved up 24 bits
    // does not fit a signed int.
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<std::uint32_t>(d[at + 3]) << 24);
}

std::optional<IconImage> DecodeBitmap(std::span<const std::uint8_t> d)
{
    if (d.size() < 40 || Read32(d, 0) < 40)
        return std::nullopt;
    const std::uint32_t headerSize = Read32(d, 0);
    const auto width = static_cast<std::int32_t>(Read32(d, 4));
    const auto height2 = static_cast<std::int32_t>(Read32(d, 8));  // the colour rows and the mask rows
    const std::uint32_t bits = Read16(d, 14);
    const std::uint32_t compression = Read32(d, 16);
    std::uint32_t colours = Read32(d, 32);
    if (width <= 0 || width > 1024 || height2 <= 0 || height2 > 2048 || compression != 0)
        return std::nullopt;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return std::nullopt;
    const int height = height2 / 2;
    if (bits <= 8 && colours == 0)
        colours = 1u << bits;
    if (bits > 8)
        colours = 0;
    const std::size_t paletteAt = headerSize;
    const std::size_t pixelsAt = paletteAt + std::size_t{colours} * 4;
    // Rows are padded to whole 4-byte words: 17 pixels of 24 bits are 408 bits, which round up to
    // 13 words, or 52 bytes.
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    const std::size_t maskStride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
    const std::size_t maskAt = pixelsAt + stride * height;
    // The mask comes last, so this one test also covers the palette and colour rows read below.
    if (maskAt + maskStride * height > d.size())
        return std::nullopt;

    IconImage img;
    img.width = width;
    img.height = height;
    img.argb.resize(std::size_t{static_cast<unsigned>(width)} * height);
    for (int y = 0; y < height; ++y) {
        const std::size_t row = pixelsAt + stride * (height - 1 - y);  // rows are stored bottom up
        const std::size_t maskRow = maskAt + maskStride * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            std::uint32_t rgb = 0;
            std::uint32_t alpha = 0xFF;
            if (bits <= 8) {
                const std::size_t bit = std::size_t{static_cast<unsigned>(x)} * bits;
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 3 starts at bit 12,
                // so byte 1 is shifted by 0 and its low half is the index.
                const std::uint32_t index = (d[row + bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                if (index >= colours)
                    return std::nullopt;
                const std::size_t p = paletteAt + std::size_t{index} * 4;
                rgb = (d[p + 2] << 16) | (d[p + 1] << 8) | d[p];
            } else {
                const std::size_t p = row + std::size_t{static_cast<unsigned>(x)} * (bits / 8);
                rgb = (d[p + 2] << 16) | (d[p + 1] << 8) | d[p];
                if (bits == 32)
                    alpha = d[p + 3];
            }
            // A set mask bit makes the pixel transparent, overriding even the alpha a 32-bit image
            // stores.
            if ((d[maskRow + x / 8] >> (7 - x % 8)) & 1)
                alpha = 0;
            img.argb[static_cast<std::size_t>(y) * width + x] = (alpha << 24) | rgb;
        }
    }
    return img;
}

}  // namespace

std::optional<IconImage> DecodeIcon(std::span<const std::uint8_t> ico)
{
    if (ico.size() < 6 || Read16(ico, 0) != 0 || Read16(ico, 2) != 1)
        return std::nullopt;
    const std::uint32_t count = Read16(ico, 4);
    std::optional<IconImage> best;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + std::size_t{i} * 16;
        if (entry + 16 > ico.size())
            return std::nullopt;
        const std::uint32_t size = Read32(ico, entry + 8);
        const std::uint32_t offset = Read32(ico, entry + 12);
        // Subtracting after the offset is known to fit avoids a sum of the two that could wrap
        // around.
        if (offset > ico.size() || size > ico.size() - offset)
            return std::nullopt;
        auto img = DecodeBitmap(ico.subspan(offset, size));
        if (img && (!best || img->width > best->width))
            best = std::move(img);
    }
    return best;
}

}  // namespace formkit
