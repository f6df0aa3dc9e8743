# The libraries of the Windows build. Header-only parts come from Debian's own headers, seen
# through a folder of links so that the MinGW compiler never meets glibc's headers; SQLite and
# Brotli are compiled from Debian's source packages (scripts/windows-sources.sh puts them under
# build/third_party), Boost.JSON and GoogleTest from their sources. The find modules next to
# this file answer find_package() with these targets.
set(ZELK_THIRD_PARTY_DIR ${CMAKE_SOURCE_DIR}/build/third_party CACHE PATH
    "Sources fetched by scripts/windows-sources.sh")
if(NOT EXISTS ${ZELK_THIRD_PARTY_DIR}/ready)
  message(FATAL_ERROR "Run scripts/windows-sources.sh first (${ZELK_THIRD_PARTY_DIR} is not ready)")
endif()
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/modules)

# Asio picks its threads, mutexes, events and thread-local slots once per source file: the POSIX
# ones when <pthread.h> came in before Asio's first header (the standard headers of the posix
# thread model bring it), else the Windows ones. Files that disagree give one program two
# layouts of the same io_context and two "current thread" slots, which corrupts its heap now
# and then; so every file of the build is told to take the POSIX ones.
add_compile_definitions(BOOST_ASIO_HAS_PTHREADS)

set(headers ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${headers})
foreach(dir boost date)
  if(NOT EXISTS ${headers}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${headers}/${dir} SYMBOLIC)
  endif()
endforeach()

add_library(zelk_boost_headers INTERFACE)
target_include_directories(zelk_boost_headers SYSTEM INTERFACE ${headers})
# Asio's sockets, Uuid's random source.
target_link_libraries(zelk_boost_headers INTERFACE ws2_32 mswsock bcrypt)
add_library(Boost::headers ALIAS zelk_boost_headers)
add_library(Boost::boost ALIAS zelk_boost_headers)

add_library(zelk_boost_json STATIC ${CMAKE_CURRENT_LIST_DIR}/boost_json.cpp)
target_link_libraries(zelk_boost_json PUBLIC zelk_boost_headers)
target_compile_definitions(zelk_boost_json PUBLIC BOOST_JSON_NO_LIB)
add_library(Boost::json ALIAS zelk_boost_json)

add_library(zelk_date_headers INTERFACE)
target_include_directories(zelk_date_headers SYSTEM INTERFACE ${headers})
add_library(date::date ALIAS zelk_date_headers)

set(sqlite ${ZELK_THIRD_PARTY_DIR}/sqlite)
add_library(zelk_sqlite3 STATIC ${sqlite}/sqlite3.c)
target_include_directories(zelk_sqlite3 SYSTEM PUBLIC ${sqlite})
target_compile_definitions(zelk_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_DQS=0
                           SQLITE_OMIT_LOAD_EXTENSION SQLITE_DEFAULT_FOREIGN_KEYS=1)
target_compile_options(zelk_sqlite3 PRIVATE -w -O2)
add_library(SQLite::SQLite3 ALIAS zelk_sqlite3)

set(brotli ${ZELK_THIRD_PARTY_DIR}/brotli/c)
file(GLOB brotli_sources ${brotli}/common/*.c ${brotli}/dec/*.c)
add_library(zelk_brotlidec STATIC ${brotli_sources})
target_include_directories(zelk_brotlidec SYSTEM PUBLIC ${brotli}/include)
target_compile_options(zelk_brotlidec PRIVATE -w -O2)
add_library(zelk::brotlidec ALIAS zelk_brotlidec)

set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/third_party/googletest EXCLUDE_FROM_ALL)
foreach(lib gtest gtest_main gmock gmock_main)  # GoogleTest names them GTest::... itself
  target_compile_options(${lib} PRIVATE -w)
endforeach()
