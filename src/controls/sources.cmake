set(TARN_CONTROLS_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TarnControlManger.h
    ${CMAKE_CURRENT_LIST_DIR}/TarnControlManger.cpp
)
