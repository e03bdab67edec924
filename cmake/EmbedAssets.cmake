include_guard(GLOBAL)

# Compresses page files into a C++ source defining
#   std::vector<shell::AssetEntry> <FUNCTION>()
# with the service host put in place of @QUORVANE_SERVICE_HOST@. Each file is
# keyed "/" + its file name. Add OUTPUT to a target that links shell_core (or
# shell_interface) and declare the function where it is used.
#
#   quorvane_embed_assets(OUTPUT <cpp path> FUNCTION <[ns::]name>
#                         SERVICE_HOST <host> FILES <absolute paths...>)
#
# The source is regenerated when a page file or the tool changes.
function(quorvane_embed_assets)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT;FUNCTION;SERVICE_HOST" "FILES")
  foreach(required OUTPUT FUNCTION SERVICE_HOST FILES)
    if(NOT arg_${required})
      message(FATAL_ERROR "quorvane_embed_assets: ${required} is required")
    endif()
  endforeach()
  if(NOT TARGET quorvane_embed_assets)
    message(FATAL_ERROR "quorvane_embed_assets: the tool target is not defined (tools/embed_assets)")
  endif()

  # The command line alone does not make every generator rebuild when the host
  # setting changes; a file that changes with it does.
  set(host_file ${arg_OUTPUT}.service-host)
  file(CONFIGURE OUTPUT ${host_file} CONTENT "${arg_SERVICE_HOST}\n")

  add_custom_command(
    OUTPUT ${arg_OUTPUT}
    COMMAND quorvane_embed_assets
            --output ${arg_OUTPUT}
            --function ${arg_FUNCTION}
            --service-host ${arg_SERVICE_HOST}
            ${arg_FILES}
    DEPENDS quorvane_embed_assets ${arg_FILES} ${host_file}
    COMMENT "Embedding page assets into ${arg_OUTPUT}"
    VERBATIM)
endfunction()
