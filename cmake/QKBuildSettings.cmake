# Values the player and the package tool must share but that do not belong in
# the source: the stored package password and the two scramble tables. Override
# them at configure time (-DQK_STORED_PACKAGE_PASSWORD=...) for a real release;
# they end up in one generated header and nowhere else.
set(QK_STORED_PACKAGE_PASSWORD "DtUgyindGsIQ2y7IL9cf" CACHE STRING
    "Stored (base64, enciphered) form of the package password: 20 characters")
set(QK_PASSWORD_TABLE "5ca317e9428d6bf0" CACHE STRING
    "8-byte table that deciphers the stored package password, as 16 hex digits")
set(QK_KEYS_SCRAMBLE_TABLE
    "2f9caf25137a5429991f0c3c3a11d05e2157365f0f1f6e6638a0e76e5f961b9bc16aac585866ce3f8648b8b31d69ad59b92e5d03a6ba8786cc759a7a2eb58582"
    CACHE STRING "64-byte scramble table of Keys.pack, as 128 hex digits")
mark_as_advanced(QK_STORED_PACKAGE_PASSWORD QK_PASSWORD_TABLE QK_KEYS_SCRAMBLE_TABLE)

# The load's budget: what one load of a project may read and build. A package or data folder
# that goes beyond a limit is refused with an error that names it. Far above any real game
# (the 10,000-model benchmark game reads 2 MB of packs and 205 keys).
set(QK_LOAD_MAX_PACK_BYTES 67108864 CACHE STRING "Largest pack (and Keys.pack) a load reads, in bytes")
set(QK_LOAD_MAX_BYTES 268435456 CACHE STRING "Most bytes of packs (as stored, unpacked) one load reads")
set(QK_LOAD_MAX_MODELS 250000 CACHE STRING "Most models (objects of packs) one pass of a load reads")
set(QK_LOAD_MAX_KEYS 100000 CACHE STRING "Most key names Keys.pack may list")
mark_as_advanced(QK_LOAD_MAX_PACK_BYTES QK_LOAD_MAX_BYTES QK_LOAD_MAX_MODELS QK_LOAD_MAX_KEYS)
# The media's budget: what one mesh file (.obj) or one image may hold. A file past a limit is
# refused with a line that names it, and what it was for draws nothing. An image is also
# refused when a side exceeds the GL context's largest texture.
set(QK_MESH_MAX_BYTES 67108864 CACHE STRING "Largest mesh file (.obj) the player reads, in bytes")
set(QK_MESH_MAX_FACES 1000000 CACHE STRING "Most triangles (faces, polygons counted as their triangles) of one mesh file")
set(QK_IMAGE_MAX_PIXELS 33554432 CACHE STRING "Most pixels (width × height) of one decoded image")
mark_as_advanced(QK_MESH_MAX_BYTES QK_MESH_MAX_FACES QK_IMAGE_MAX_PIXELS)
foreach(_qk_limit QK_LOAD_MAX_PACK_BYTES QK_LOAD_MAX_BYTES QK_LOAD_MAX_MODELS QK_LOAD_MAX_KEYS
        QK_MESH_MAX_BYTES QK_MESH_MAX_FACES QK_IMAGE_MAX_PIXELS)
  if(NOT ${_qk_limit} MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "${_qk_limit} must be a positive whole number")
  endif()
endforeach()

# What one game's scripts may take: the longest one call from the player into scripts (a hook,
# a callback, a script's evaluation, with the promise jobs it leaves) may run before it is stopped
# with a script error, and the most memory scripts may hold (their objects, the elements of their
# arrays and the contents of their buffers) before the player stops running them.
set(QK_SCRIPT_CALL_BUDGET_MS 2000 CACHE STRING "Longest one call into scripts may run, in milliseconds")
set(QK_SCRIPT_MAX_MEMORY_BYTES 268435456 CACHE STRING "Most memory scripts may hold, in bytes")
# The most entities one 3D scene holds: past it no entity is made (by a script, a spawner or a
# level section) until some are removed, and the scene says so once. Far above any real game.
set(QK_SCENE_MAX_ENTITIES 30000 CACHE STRING "Most entities one 3D scene holds")
# The most components scripts make (entity.createComponent) that one 3D scene holds: past it no
# component is made until some are removed, and the scene says so once.
set(QK_SCENE_MAX_SCRIPT_COMPONENTS 30000 CACHE STRING "Most components scripts make that one 3D scene holds")
mark_as_advanced(QK_SCRIPT_CALL_BUDGET_MS QK_SCRIPT_MAX_MEMORY_BYTES QK_SCENE_MAX_ENTITIES
                 QK_SCENE_MAX_SCRIPT_COMPONENTS)
foreach(_qk_limit QK_SCRIPT_CALL_BUDGET_MS QK_SCRIPT_MAX_MEMORY_BYTES QK_SCENE_MAX_ENTITIES
                  QK_SCENE_MAX_SCRIPT_COMPONENTS)
  if(NOT ${_qk_limit} MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "${_qk_limit} must be a positive whole number")
  endif()
endforeach()

function(qk_hex_to_initializer hex expected_bytes out_var)
  string(LENGTH "${hex}" len)
  math(EXPR expected_len "${expected_bytes} * 2")
  if(NOT len EQUAL expected_len OR NOT hex MATCHES "^[0-9a-fA-F]+$")
    message(FATAL_ERROR "${out_var}: expected ${expected_len} hex digits")
  endif()
  string(REGEX REPLACE "([0-9a-fA-F][0-9a-fA-F])" "0x\\1, " list "${hex}")
  set(${out_var} "${list}" PARENT_SCOPE)
endfunction()

string(LENGTH "${QK_STORED_PACKAGE_PASSWORD}" _qk_pw_len)
if(NOT _qk_pw_len EQUAL 20 OR NOT QK_STORED_PACKAGE_PASSWORD MATCHES "^[A-Za-z0-9+/=]+$")
  message(FATAL_ERROR "QK_STORED_PACKAGE_PASSWORD must be 20 base64 characters")
endif()
qk_hex_to_initializer("${QK_PASSWORD_TABLE}" 8 QK_PASSWORD_TABLE_BYTES)
qk_hex_to_initializer("${QK_KEYS_SCRAMBLE_TABLE}" 64 QK_KEYS_SCRAMBLE_TABLE_BYTES)

set(QK_GENERATED_INCLUDE_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/QKBuildSettings.h.in"
               "${QK_GENERATED_INCLUDE_DIR}/QKBuildSettings.h" @ONLY)

# The build settings as a target: package loading, the player and the package tool read them.
add_library(qk_build_settings INTERFACE)
target_include_directories(qk_build_settings INTERFACE "${QK_GENERATED_INCLUDE_DIR}")
