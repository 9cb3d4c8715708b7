#!/bin/sh
# Rebuilds everything in assets/images from make_images.cpp.
# Needs Qt 6 (Gui) development files, CMake, a C++20 compiler, ffmpeg and fonts-roboto.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out="$here/../../assets/images"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

cmake -S "$here" -B "$work/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/build" --parallel >/dev/null

mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$work/build/make_images" "$out" "$work/frames"

# Rates divide 100 evenly: GIF delays are whole hundredths of a second.
# Frames carry only fully opaque or fully clear pixels, so a plain alpha cut
# keeps the edges clean. Dithering off: it makes the spinners shimmer.
gif() {
    ffmpeg -v error -y -framerate "$2" -i "$work/frames/$1_%03d.png" \
        -filter_complex "split[a][b];[a]palettegen=reserve_transparent=1:stats_mode=full[p];[b][p]paletteuse=dither=none:alpha_threshold=128" \
        -loop 0 "$out/$1.gif"
}
gif loader1 25
gif loader2 25/2
gif loader3 20

echo "images written to $(cd "$out" && pwd)"
