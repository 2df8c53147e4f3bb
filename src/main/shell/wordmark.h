// The embedded wordmark picture and its texture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "main/shell/app_state.h"

extern const unsigned char quillmere_wordmark_png[];
extern const std::size_t quillmere_wordmark_png_size;

namespace qm {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // straight (not premultiplied) RGBA, rows top to bottom
};

// Absent when the bytes are not a PNG the decoder reads.
std::optional<RgbaImage> decode_png(const unsigned char* bytes, std::size_t size);
// A linearly filtered texture in the current GL context.
Texture make_texture(const RgbaImage& image);

}  // namespace qm
