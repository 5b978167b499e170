# Every third-party library the player uses, found the way that works on Debian 12.
# Imported targets put their include folders on the system path, so their
# headers never trip our -Werror.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)

pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip>=1.7)
pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
find_package(msgpack 4 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(box2d 2.4 REQUIRED)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet>=3.24)
pkg_check_modules(MOZJS REQUIRED IMPORTED_TARGET mozjs-102)
# A JS::Rooted stores its own address in the context's list of stack roots (and takes it out
# again when it goes): GCC 12's dangling-pointer check calls that an error once it is inlined.
set_property(TARGET PkgConfig::MOZJS APPEND PROPERTY INTERFACE_COMPILE_OPTIONS
             $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
find_package(SDL2 REQUIRED)
find_package(SDL2_mixer REQUIRED)
find_package(GLEW REQUIRED)
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
find_package(pugixml REQUIRED)

if(QK_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(QK_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
