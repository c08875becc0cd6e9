#!/bin/sh
# Draws the module's icons with ImageMagick. The PNGs are committed; run this
# again only to change the artwork: sh resources/draw-icons.sh
set -eu
cd "$(dirname "$0")/Icons"

# close button of the image popup, 35x35: a round dark badge with a white cross
close_round() { # file fill
    convert -size 35x35 xc:none -fill "$2" -draw "circle 17,17 17,2" \
        -stroke white -strokewidth 3 -draw "line 11,11 23,23" -draw "line 23,11 11,23" "$1"
}
close_round close-normal-graph.png 'rgba(0,0,0,0.45)'
close_round close-hover-graph.png 'rgba(0,0,0,0.65)'
close_round close-pressed-graph.png 'rgba(0,0,0,0.85)'

# close button of the web popup title bar, 26x26: a grey cross on a light square
close_flat() { # file background cross
    convert -size 26x26 xc:none -fill "$2" -draw "roundrectangle 0,0 25,25 4,4" \
        -stroke "$3" -strokewidth 2 -draw "line 8,8 17,17" -draw "line 17,8 8,17" "$1"
}
close_flat close-normal-graphtext.png 'rgba(255,255,255,0)' '#8c8c8c'
close_flat close-hover-graphtext.png '#e8e8e8' '#404040'
close_flat close-pressed-graphtext.png '#d0d0d0' '#202020'

# bubble background, 504x182 (twice the 252x91 bubble): a rounded card with a
# tail on the right edge pointing at the host window's side
bubble() { # file fill border
    convert -size 504x182 xc:none \
        -fill "$2" -stroke "$3" -strokewidth 2 \
        -draw "roundrectangle 4,4 459,177 20,20" \
        -draw "polygon 458,70 498,92 458,114" \
        -stroke none -fill "$2" -draw "rectangle 452,72 460,112" \
        -fill '#0082DC' -draw "roundrectangle 4,4 13,177 4,4" "$1"
}
bubble bubbleBackground.png '#ffffff' '#c9d6e3'
bubble bubbleBackground-hover.png '#f2f8fd' '#0082DC'
bubble bubbleBackground-pressed.png '#e1eefa' '#006bb5'

# close button of the bubble, 24x24 (twice the 12x12 button): a thin cross
close_small() { # file colour
    convert -size 24x24 xc:none -stroke "$2" -strokewidth 3 \
        -draw "line 6,6 18,18" -draw "line 18,6 6,18" "$1"
}
close_small close-bubble.png '#a0a0a0'
close_small close-bubble-hover.png '#404040'
close_small close-bubble-pressed.png '#0082DC'
