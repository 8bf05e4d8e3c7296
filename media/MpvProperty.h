#pragma once

#include <QString>

#include <optional>
#include <variant>

// One of mpv's values as it came: std::monostate when the property is unavailable.
using MpvValue = std::variant<std::monostate, double, qint64, bool, QString>;

// The format a value is asked of mpv in, from the type it is read as.
struct MpvFormat {
    enum Kind { Double, Int64, Flag, String };
    template <typename T> static constexpr Kind of()
    {
        if constexpr (std::is_same_v<T, double>)
            return Double;
        else if constexpr (std::is_same_v<T, qint64>)
            return Int64;
        else if constexpr (std::is_same_v<T, bool>)
            return Flag;
        else {
            static_assert(std::is_same_v<T, QString>, "double, qint64, bool or QString");
            return String;
        }
    }
};

// A property of mpv's, with the type its value is read as.
template <typename T> struct MpvProperty {
    const char* name;
};

template <typename T> std::optional<T> valueAs(const MpvValue& value)
{
    if (const T* known = std::get_if<T>(&value))
        return *known;
    return std::nullopt;
}

// What the desktop asks of the file playing (through MediaPlayer::askAboutFile). A property the
// file lacks comes as nothing: no length, no such tag.
namespace TrackProperties {
inline constexpr MpvProperty<double> Length{"duration"};
inline constexpr MpvProperty<QString> Title{"metadata/by-key/title"};
inline constexpr MpvProperty<QString> Artist{"metadata/by-key/artist"};
inline constexpr MpvProperty<QString> Album{"metadata/by-key/album"};
} // namespace TrackProperties
