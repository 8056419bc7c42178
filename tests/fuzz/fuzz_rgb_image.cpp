// Any bytes given to the SGI decoder either yield a complete image or none.
#include <cstdint>
#include <cstdlib>

#include "render/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<rgb_image> image = decode_rgb_image({data, size});
    if (!image) return 0;
    const bool consistent = image->width > 0 && image->height > 0 && image->channels >= 1 && image->channels <= 4 &&
                            image->data.size() == image->stride() * image->height;
    if (!consistent) std::abort();
    return 0;
}
