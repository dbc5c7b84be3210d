# tarvo_embed_shaders(<target> <directory> <files...>): builds each shader
# source file of directory into target as
# `extern const unsigned char shader_<file name>[]` and `shader_<file name>_size`,
# the file name made a C identifier (solid_color.vert: shader_solid_color_vert).
function(tarvo_embed_shaders target directory)
  foreach(file ${ARGN})
    string(MAKE_C_IDENTIFIER "shader_${file}" symbol)
    set(input "${directory}/${file}")
    set(output "${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp")
    add_custom_command(
      OUTPUT "${output}"
      COMMAND "${CMAKE_COMMAND}" -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
              -P "${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake"
      DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake"
      COMMENT "Embedding shader ${file}")
    target_sources(${target} PRIVATE "${output}")
  endforeach()
endfunction()
