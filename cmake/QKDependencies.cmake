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
# mozjs-102.pc gives its include folder as "-isystem DIR", which pkg_check_modules passes on as
# compile options on a folder's second configure but as an include folder on its first: every
# command line changed, and a second configure rebuilt a third of the build. The folder is set
# here as the target's own include folder (a system one, as every imported target's), the same
# on every configure.
set(_qk_mozjs_options "")
set(_qk_mozjs_includes "")
set(_qk_mozjs_next_is_include FALSE)
foreach(_qk_flag IN LISTS MOZJS_CFLAGS)
  if(_qk_mozjs_next_is_include)
    list(APPEND _qk_mozjs_includes "${_qk_flag}")
    set(_qk_mozjs_next_is_include FALSE)
  elseif(_qk_flag STREQUAL "-isystem")
    set(_qk_mozjs_next_is_include TRUE)
  elseif(_qk_flag MATCHES "^-I(.+)$")
    list(APPEND _qk_mozjs_includes "${CMAKE_MATCH_1}")
  else()
    list(APPEND _qk_mozjs_options "${_qk_flag}")
  endif()
endforeach()
set_target_properties(PkgConfig::MOZJS PROPERTIES INTERFACE_COMPILE_OPTIONS "${_qk_mozjs_options}"
                                                  INTERFACE_INCLUDE_DIRECTORIES "${_qk_mozjs_includes}")
# A JS::Rooted stores its own address in the context's list of stack roots (and takes it out
# again when it goes): GCC 12's dangling-pointer check calls that an error once it is inlined.
set_property(TARGET PkgConfig::MOZJS APPEND PROPERTY INTERFACE_COMPILE_OPTIONS
             $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
find_package(SDL2 REQUIRED)
find_package(SDL2_mixer REQUIRED)
# The decoders SDL_mixer uses for the kinds of sound that stream: effects of those kinds are
# decoded with them in pieces (src/engine/audio/EffectDecoder.cpp).
pkg_check_modules(SOUND_DECODERS REQUIRED IMPORTED_TARGET vorbisfile flac libmpg123 libmodplug)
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
