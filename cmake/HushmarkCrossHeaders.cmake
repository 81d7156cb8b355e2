# Header-only dependencies for the Windows cross build. Boost and fmt headers do not depend on
# the target, so the host's copies serve; only those two folders are shown to the cross
# compiler, through a staging folder of links, so that nothing else from the host's
# /usr/include (built for Linux) can slip into a Windows object.
set(_staging ${PROJECT_BINARY_DIR}/cross-include)
file(MAKE_DIRECTORY ${_staging})
foreach(_dir boost fmt)
  if(NOT EXISTS /usr/include/${_dir})
    message(FATAL_ERROR "/usr/include/${_dir} is missing; run scripts/install-deps")
  endif()
  file(CREATE_LINK /usr/include/${_dir} ${_staging}/${_dir} SYMBOLIC)
endforeach()

add_library(hushmark_cross_boost_headers INTERFACE)
target_include_directories(hushmark_cross_boost_headers SYSTEM INTERFACE ${_staging})
# Asio on Windows needs the socket libraries; Windows 10 is the oldest system targeted (thread
# names need it).
target_compile_definitions(hushmark_cross_boost_headers INTERFACE _WIN32_WINNT=0x0A00)
target_link_libraries(hushmark_cross_boost_headers INTERFACE ws2_32 mswsock)
add_library(Boost::headers ALIAS hushmark_cross_boost_headers)

# Boost.JSON's compiled part, built from its own sources in one translation unit.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/cross/boost_json.cpp
     CONTENT "#include <boost/json/src.hpp>\n")
add_library(hushmark_cross_boost_json STATIC ${PROJECT_BINARY_DIR}/generated/cross/boost_json.cpp)
target_link_libraries(hushmark_cross_boost_json PUBLIC hushmark_cross_boost_headers)
add_library(Boost::json ALIAS hushmark_cross_boost_json)

add_library(hushmark_cross_fmt INTERFACE)
target_include_directories(hushmark_cross_fmt SYSTEM INTERFACE ${_staging})
target_compile_definitions(hushmark_cross_fmt INTERFACE FMT_HEADER_ONLY)
add_library(fmt::fmt ALIAS hushmark_cross_fmt)
