#!/usr/bin/env bash
# Draws the sample pictures of the demo messages (our own artwork) into files/.
# Needs ImageMagick and the WenQuanYi Micro Hei font (scripts/ensure-deps.sh).
# The pictures are committed; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")/files"

FONT=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
W=784
H=430

# card <out> <top colour> <bottom colour> <title> <text> <accent>
card() {
    convert -size ${W}x${H} gradient:"$2"-"$3" \
        -fill 'rgba(255,255,255,0.14)' -draw "circle 690,80 690,260" \
        -fill 'rgba(255,255,255,0.10)' -draw "circle 90,400 90,520" \
        -fill white -draw "roundrectangle 40,60 520,370 18,18" \
        -fill "$6" -draw "rectangle 40,60 52,370" \
        -font "$FONT" -fill '#1d2733' -pointsize 34 -annotate +76+125 "$4" \
        -fill '#3c4a5a' -pointsize 20 -interline-spacing 8 -annotate +76+180 "$5" \
        -fill "$6" -draw "roundrectangle 76,300 266,344 10,10" \
        -fill white -pointsize 20 -annotate +100+330 "Show me how" \
        -strip "$1"
}

card query-tip.png '#2f80ed' '#56ccf2' 'Faster queries' \
    'Save a query as a favourite and run it
again from the toolbar with one click.
Filters, columns and sorting are kept.' '#2f80ed'

card export-news.png '#eb5757' '#f2994a' 'Export, reworked' \
    'Exports now keep your page layout and
run in the background. Press Ctrl+E
to export the current view.' '#eb5757'

card priority-tip.png '#8e44ad' '#c39bd3' 'Top priority' \
    'Items with five stars go to the top of
every list and into the weekly summary
of the whole team.' '#8e44ad'

# The options hint is animated: six dots on a ring light up one after another.
frames=()
for step in 0 1 2 3 4 5; do
    dots=()
    for i in 0 1 2 3 4 5; do
        read -r cx cy < <(awk -v i="$i" 'BEGIN {
            r = i * 60 * 3.14159265 / 180
            printf "%.0f %.0f\n", 620 + 70 * sin(r), 215 - 70 * cos(r) }')
        if [ "$i" -le "$step" ]; then colour='#27ae60'; else colour='#d9e7dd'; fi
        dots+=(-fill "$colour" -draw "circle $cx,$cy $((cx + 16)),$cy")
    done
    frame=$(mktemp --suffix=.png)
    convert -size ${W}x${H} gradient:'#27ae60'-'#6fcf97' \
        -fill white -draw "roundrectangle 40,60 744,370 18,18" \
        -font "$FONT" -fill '#1d2733' -pointsize 34 -annotate +76+125 'Options saved' \
        -fill '#3c4a5a' -pointsize 20 -interline-spacing 8 \
        -annotate +76+180 'Your settings apply to every project
from now on. You can change them at any
time under Options.' \
        "${dots[@]}" \
        -strip "$frame"
    frames+=("$frame")
done
convert -delay 30 -loop 0 "${frames[@]}" -layers Optimize options-tip.gif
rm -f "${frames[@]}"
