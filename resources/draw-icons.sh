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
# blue accent down its left edge and a light-bulb badge in the free space right
# of the message; the close button sits in the card's top-right corner
bubble() { # file fill-top fill-bottom border badge
    convert -size 504x182 xc:none \
        \( -size 500x178 gradient:"$2-$3" \
           \( -size 500x178 xc:black -fill white -draw "roundrectangle 0,0 499,177 16,16" \) \
           -alpha off -compose CopyOpacity -composite \) \
        -geometry +2+2 -compose Over -composite \
        -fill none -stroke "$4" -strokewidth 2 -draw "roundrectangle 2,2 501,179 16,16" \
        -stroke none -fill '#0082DC' -draw "roundrectangle 2,2 13,179 6,6" \
        -draw "rectangle 8,2 13,179" \
        -fill "$5" -draw "circle 430,96 430,56" \
        -fill white -draw "circle 430,88 430,70" \
        -draw "rectangle 421,100 439,112" \
        -fill "$5" -draw "rectangle 421,104 439,106" \
        -fill white -draw "roundrectangle 423,114 437,121 3,3" "$1"
}
bubble bubbleBackground.png '#ffffff' '#f3f8fd' '#c9d6e3' '#0082DC'
bubble bubbleBackground-hover.png '#f3f9ff' '#e3f0fb' '#0082DC' '#0082DC'
bubble bubbleBackground-pressed.png '#dcebf8' '#cfe3f5' '#006bb5' '#006bb5'

# close button of the bubble, 24x24 (twice the 12x12 button): a thin cross
close_small() { # file colour
    convert -size 24x24 xc:none -stroke "$2" -strokewidth 3 \
        -draw "line 6,6 18,18" -draw "line 18,6 6,18" "$1"
}
close_small close-bubble.png '#a0a0a0'
close_small close-bubble-hover.png '#404040'
close_small close-bubble-pressed.png '#0082DC'
