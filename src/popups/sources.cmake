set(TARN_POPUPS_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TarnBubbleContext.h
    ${CMAKE_CURRENT_LIST_DIR}/TarnBubbleContext.cpp
)
