// libFuzzer target for the cover reader: any bytes as an ID3v2 tag, no crash, no leak, no read
// outside the tag; a picture found is always one a viewer can show.
#include "desktop/EmbeddedCover.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<EmbeddedCover> cover = EmbeddedCover::fromTag(bytes);
    if (cover && (cover->data.isEmpty() || cover->data.size() > EmbeddedCover::MaxPictureBytes ||
                  (cover->suffix != "jpg" && cover->suffix != "png")))
        std::abort();
    return 0;
}
