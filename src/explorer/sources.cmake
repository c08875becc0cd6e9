set(TARN_EXPLORER_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TarnControlExplorer.h
    ${CMAKE_CURRENT_LIST_DIR}/TarnControlExplorer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TarnControlOutline.h
    ${CMAKE_CURRENT_LIST_DIR}/TarnControlOutline.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TarnExplorerWindow.h
    ${CMAKE_CURRENT_LIST_DIR}/TarnExplorerWindow.cpp
)
