// libFuzzer target for the settings file reader: any bytes, no crash, no leak, no endless read;
// and every value the writer can hold reads back unchanged.
#include "app/SettingsFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    SettingsFile::Reader reader(bytes);
    QList<QByteArray> values;
    // Each read consumes at least one byte or fails, so this ends.
    for (size_t reads = 0; reads <= size + 1; ++reads) {
        const auto value = reader.readValue();
        if (!value)
            break;
        values.append(*value);
    }
    QList<QByteArray> holdable;
    for (const QByteArray& value : values) {
        if (SettingsFile::canHold(value))
            holdable.append(value);
    }
    SettingsFile::Reader again(SettingsFile::encode(holdable));
    for (const QByteArray& value : holdable) {
        if (again.readValue() != value)
            std::abort();
    }
    return 0;
}
