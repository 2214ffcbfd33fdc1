find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SDL2 CONFIG REQUIRED)
find_package(box2d CONFIG REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS EGL)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(SQLite3 REQUIRED)

add_library(zov_deps INTERFACE)
target_link_libraries(zov_deps INTERFACE
  SDL2::SDL2 box2d::box2d CURL::libcurl OpenSSL::SSL OpenSSL::Crypto PNG::PNG JPEG::JPEG ZLIB::ZLIB
  OpenGL::EGL PkgConfig::GLESV2 PkgConfig::LUA51 Threads::Threads ${CMAKE_DL_LIBS})

# The game's server alone uses the HTTPS server library and SQLite.
add_library(zov_server_deps INTERFACE)
target_link_libraries(zov_server_deps INTERFACE PkgConfig::HTTPLIB SQLite::SQLite3)
