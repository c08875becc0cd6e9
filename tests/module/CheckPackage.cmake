# Installs the built project into a scratch prefix and builds a host project
# against it with find_package(TarnOperationMessage64).
# Run as: cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<tests/module/consumer> -DWORK_DIR=<scratch>
#           [-DCONFIGURE_ARGS=<one -D argument for the consumer>]
#           [-DCXX_FLAGS=<the consumer's CMAKE_CXX_FLAGS, e.g. the sanitizers>] -P CheckPackage.cmake
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix
    RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "install failed")
endif()
set(flags "")
if(CXX_FLAGS)
    set(flags "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build
    -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix ${CONFIGURE_ARGS} ${flags} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configuring the consumer failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "building the consumer failed")
endif()
