find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(spdlog REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network WebEngineCore WebEngineWidgets WebChannel)

# Qt WebEngine before 6.6 ignores the DNS-over-HTTPS switches and resolves
# every name in plain DNS: such a client must never ship.
option(QUORVANE_DEVELOPMENT_BUILD "Allow a Qt older than 6.6, which does not enforce DNS-over-HTTPS" OFF)
if(Qt6_VERSION VERSION_LESS 6.6)
  if(NOT QUORVANE_DEVELOPMENT_BUILD)
    message(FATAL_ERROR "Qt ${Qt6_VERSION} cannot enforce DNS-over-HTTPS: the client needs Qt 6.6 or newer. "
      "./dev builds in a Debian 13 root with Qt 6.8; for a development build with this Qt, "
      "configure with -DQUORVANE_DEVELOPMENT_BUILD=ON.")
  endif()
  message(WARNING "DEVELOPMENT BUILD with Qt ${Qt6_VERSION}: DNS-over-HTTPS is NOT in force; "
    "the web view resolves names in plain DNS through the system resolver.")
endif()

if(QUORVANE_BUILD_TESTS)
  find_package(GTest REQUIRED)
  find_package(httplib QUIET)
  if(NOT httplib_FOUND)
    find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
    add_library(httplib::httplib INTERFACE IMPORTED)
    target_include_directories(httplib::httplib INTERFACE ${HTTPLIB_INCLUDE_DIR})
  endif()
  find_package(OpenSSL REQUIRED)
endif()
if(QUORVANE_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
