#include "main/shell/wordmark.h"

#include <stb_image.h>

#include <algorithm>
#include <iterator>
#include <limits>

namespace qm {
namespace {

// The system's decoder reads other formats too; only a PNG is taken.
constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

}  // namespace

std::optional<RgbaImage> decode_png(const unsigned char* bytes, std::size_t size) {
    if (bytes == nullptr || size < std::size(kPngSignature) ||
        size > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        !std::equal(std::begin(kPngSignature), std::end(kPngSignature), bytes)) {
        return std::nullopt;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* data = stbi_load_from_memory(bytes, static_cast<int>(size), &width, &height, &channels, 4);
    if (data == nullptr) return std::nullopt;
    RgbaImage image;
    image.width = width;
    image.height = height;
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    image.pixels.assign(data, data + n);
    stbi_image_free(data);
    return image;
}

}  // namespace qm
