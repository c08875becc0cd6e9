# The policy library: the record, the stored policy format, the policy
# conversion, the message stores and the matching, Qt Core only, linked by the module and by tools/tarn-push.
set(TARN_POLICY_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../service/OperationMessage.h
    ${CMAKE_CURRENT_LIST_DIR}/../service/LocalPaths.h
    ${CMAKE_CURRENT_LIST_DIR}/../service/LocalPaths.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PolicyFormat.h
    ${CMAKE_CURRENT_LIST_DIR}/PolicyFormat.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PolicyConversion.h
    ${CMAKE_CURRENT_LIST_DIR}/PolicyConversion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessageStore.h
    ${CMAKE_CURRENT_LIST_DIR}/MessageStore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ActionMatching.h
    ${CMAKE_CURRENT_LIST_DIR}/ActionMatching.cpp
)
set(TARN_MESSAGES_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/MessageDispatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReadReport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessageDownloads.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TarnFileDownloader.h
    ${CMAKE_CURRENT_LIST_DIR}/TarnFileDownloader.cpp
)
