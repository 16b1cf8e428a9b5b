# Layering check: every source folder includes only folders at or below its
# own layer. Run as a test (cmake -DSOURCE_DIR=<repo> -P CheckLayering.cmake);
# fails naming each offending file and line.
#
#   platform/core                   the bottom
#   platform/<piece>                the core and itself; the backends
#                                   (headless, sdl) are chosen by programs
#   platform/services               the core, images (share snapshots) and
#                                   itself
#   platform/privileged             the core, audio (the sound outputs a
#                                   run holds for whom it runs as) and itself
#   engine/core, engine/support     the GL-free engine base: the platform
#                                   (no backend) and the base
#   engine/<other>                  the platform (no backend) and the engine;
#                                   engine/director is the top of the engine
#                                   and nothing else in it includes it but
#                                   engine/transitions (scenes that hand
#                                   over through the director);
#                                   engine/host (above the director) alone
#                                   may take the backends
#   sound                           beside the engine: the platform (no
#                                   backend), the engine base and itself
#   sound/actions                   fades on the engine's actions: the
#                                   platform, the engine below the director
#                                   and the sound engine
#   game/model                      the platform core and itself
#   game/screens                    anything but app and tools
#   app                             anything but tools
#   tools                           anything
#
# The GL-free folders (platform/core, engine base, sound, game/model) include
# no GL or EGL header either. An include climbing with ".." is never allowed.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckLayering: pass -DSOURCE_DIR=<repository root>")
endif()

set(backends "platform/headless|platform/sdl")
# The programs, and the engine's host that picks a backend at run time.
set(backend_choosers "engine/host|app|tools")
set(engine_base "engine/core|engine/support")
set(gl_free "^(platform/core|engine/core|engine/support|sound|game/model)/")

# The folders a source in folder `folder` may include, as one regex over the
# included path; empty when the folder is not checked.
function(allowed_includes folder out)
  set(rule "")
  set(below_director FALSE)
  if(folder STREQUAL "platform/core")
    set(rule "^platform/core/")
  elseif(folder STREQUAL "platform/services")
    set(rule "^(platform/core|platform/image|${folder})/")
  elseif(folder STREQUAL "platform/privileged")
    set(rule "^(platform/core|platform/audio|${folder})/")
  elseif(folder MATCHES "^platform/")
    set(rule "^(platform/core|${folder})/")
  elseif(folder MATCHES "^(${engine_base})$")
    set(rule "^((platform/[^/]+)|${engine_base})/")
  elseif(folder MATCHES "^engine/(director|host|transitions)$")
    set(rule "^(platform/[^/]+|engine/[^/]+)/")
  elseif(folder MATCHES "^engine/")
    set(rule "^(platform/[^/]+|engine/[^/]+)/")
    set(below_director TRUE)
  elseif(folder STREQUAL "sound")
    set(rule "^(platform/[^/]+|${engine_base}|sound)/")
  elseif(folder STREQUAL "sound/actions")
    set(rule "^(platform/[^/]+|engine/[^/]+|sound)/")
    set(below_director TRUE)
  elseif(folder STREQUAL "game/model")
    set(rule "^(platform/core|game/model)/")
  elseif(folder MATCHES "^game/")
    set(rule "^(platform|engine|sound|game)/")
  elseif(folder MATCHES "^app(/|$)")
    set(rule "^(platform|engine|sound|game|app)/")
  elseif(folder MATCHES "^tools/")
    set(rule "^(platform|engine|sound|game|app|tools)/")
  endif()
  set(${out} "${rule}" PARENT_SCOPE)
  set(${out}_below_director ${below_director} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES false
     ${SOURCE_DIR}/platform/*.h ${SOURCE_DIR}/platform/*.cpp ${SOURCE_DIR}/platform/*.c
     ${SOURCE_DIR}/engine/*.h ${SOURCE_DIR}/engine/*.cpp ${SOURCE_DIR}/engine/*.c
     ${SOURCE_DIR}/sound/*.h ${SOURCE_DIR}/sound/*.cpp
     ${SOURCE_DIR}/game/*.h ${SOURCE_DIR}/game/*.cpp
     ${SOURCE_DIR}/app/*.h ${SOURCE_DIR}/app/*.cpp
     ${SOURCE_DIR}/tools/*.h ${SOURCE_DIR}/tools/*.cpp)

set(failures 0)
foreach(source ${sources})
  get_filename_component(folder ${source} DIRECTORY)
  allowed_includes("${folder}" rule)
  if(rule STREQUAL "")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" included "${line}")
    set(why "")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"")
      if(included MATCHES "(^|/)\\.\\.(/|$)")
        set(why "climbs out of its folder")
      elseif(NOT included MATCHES "/" )
        set(why "names no folder (include by repo-relative path)")
      elseif(NOT included MATCHES "${rule}")
        set(why "is not at or below the layer of ${folder}")
      elseif(rule_below_director AND included MATCHES "^engine/director/")
        set(why "is the director, the top of the engine (use engine::context())")
      elseif(NOT folder MATCHES "^(${backends}|${backend_choosers})(/|$)" AND included MATCHES "^(${backends})/")
        set(why "is a platform backend (programs choose theirs)")
      endif()
    elseif(source MATCHES "${gl_free}" AND included MATCHES "^(GLES[0-9]*|EGL|KHR)/")
      set(why "is GL; ${folder} is GL-free")
    endif()
    if(why)
      file(READ ${SOURCE_DIR}/${source} text)
      string(FIND "${text}" "${line}" at)
      string(SUBSTRING "${text}" 0 ${at} before)
      string(REGEX MATCHALL "\n" newlines "${before}")
      list(LENGTH newlines number)
      math(EXPR number "${number} + 1")
      message("${source}:${number}: includes \"${included}\", which ${why}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()

list(LENGTH sources checked)
if(failures GREATER 0)
  message(FATAL_ERROR "Layering check: ${failures} include(s) break the layering (${checked} files checked)")
endif()
message(STATUS "Layering check: ${checked} files, no include above its layer")
