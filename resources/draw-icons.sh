#!/bin/sh
# Draws the module's icons with ImageMagick, each at 1x and, as name@2x.png,
# at twice its pixels for 200% screens (Qt picks the @2x file by itself). The
# PNGs are committed; run this again only to change the artwork:
#   sh resources/draw-icons.sh
set -eu
cd "$(dirname "$0")/Icons"

# The drawing commands are scaled as a whole, line widths included.
# out <file> <scale>: the file name at that scale
out() { if [ "$2" = 1 ]; then echo "$1"; else echo "${1%.png}@${2}x.png"; fi; }
# n <value> <scale>: a length at that scale
n() { echo $(($1 * $2)); }

# close button of the image popup, 35x35: a round dark badge with a white cross
close_round() { # file fill scale
    s=$3
    convert -size "$(n 35 "$s")x$(n 35 "$s")" xc:none -fill "$2" \
        -draw "scale $s,$s circle 17,17 17,2" \
        -stroke white -strokewidth 3 \
        -draw "scale $s,$s line 11,11 23,23" -draw "scale $s,$s line 23,11 11,23" \
        "$(out "$1" "$s")"
}

# close button of the web popup title bar, 26x26: a grey cross on a light square
close_flat() { # file background cross scale
    s=$4
    convert -size "$(n 26 "$s")x$(n 26 "$s")" xc:none -fill "$2" \
        -draw "scale $s,$s roundrectangle 0,0 25,25 4,4" \
        -stroke "$3" -strokewidth 2 \
        -draw "scale $s,$s line 8,8 17,17" -draw "scale $s,$s line 17,8 8,17" \
        "$(out "$1" "$s")"
}

# bubble background, 504x182 (twice the 252x91 bubble): a rounded card with a
# blue accent down its left edge and a light-bulb badge in the free space right
# of the message; the close button sits in the card's top-right corner
bubble() { # file fill-top fill-bottom border badge scale
    s=$6
    convert -size "$(n 504 "$s")x$(n 182 "$s")" xc:none \
        \( -size "$(n 500 "$s")x$(n 178 "$s")" gradient:"$2-$3" \
           \( -size "$(n 500 "$s")x$(n 178 "$s")" xc:black -fill white \
              -draw "scale $s,$s roundrectangle 0,0 499,177 16,16" \) \
           -alpha off -compose CopyOpacity -composite \) \
        -geometry "+$(n 2 "$s")+$(n 2 "$s")" -compose Over -composite \
        -fill none -stroke "$4" -strokewidth 2 \
        -draw "scale $s,$s roundrectangle 2,2 501,179 16,16" \
        -stroke none -fill '#0082DC' -draw "scale $s,$s roundrectangle 2,2 13,179 6,6" \
        -draw "scale $s,$s rectangle 8,2 13,179" \
        -fill "$5" -draw "scale $s,$s circle 430,96 430,56" \
        -fill white -draw "scale $s,$s circle 430,88 430,70" \
        -draw "scale $s,$s rectangle 421,100 439,112" \
        -fill "$5" -draw "scale $s,$s rectangle 421,104 439,106" \
        -fill white -draw "scale $s,$s roundrectangle 423,114 437,121 3,3" "$(out "$1" "$s")"
}

# close button of the bubble, 24x24 (twice the 12x12 button): a thin cross
close_small() { # file colour scale
    s=$3
    convert -size "$(n 24 "$s")x$(n 24 "$s")" xc:none -stroke "$2" -strokewidth 3 \
        -draw "scale $s,$s line 6,6 18,18" -draw "scale $s,$s line 18,6 6,18" "$(out "$1" "$s")"
}

for scale in 1 2; do
    close_round close-normal-graph.png 'rgba(0,0,0,0.45)' $scale
    close_round close-hover-graph.png 'rgba(0,0,0,0.65)' $scale
    close_round close-pressed-graph.png 'rgba(0,0,0,0.85)' $scale

    close_flat close-normal-graphtext.png 'rgba(255,255,255,0)' '#8c8c8c' $scale
    close_flat close-hover-graphtext.png '#e8e8e8' '#404040' $scale
    close_flat close-pressed-graphtext.png '#d0d0d0' '#202020' $scale

    bubble bubbleBackground.png '#ffffff' '#f3f8fd' '#c9d6e3' '#0082DC' $scale
    bubble bubbleBackground-hover.png '#f3f9ff' '#e3f0fb' '#0082DC' '#0082DC' $scale
    bubble bubbleBackground-pressed.png '#dcebf8' '#cfe3f5' '#006bb5' '#006bb5' $scale

    close_small close-bubble.png '#a0a0a0' $scale
    close_small close-bubble-hover.png '#404040' $scale
    close_small close-bubble-pressed.png '#0082DC' $scale
done
