# tarvo_embed_configuration(<plist> <symbol> <out-var>): ciphers a framework
# configuration at build time and embeds the ciphered bytes as the array
# <symbol>; <out-var> names the generated source to compile.
function(tarvo_embed_configuration plist symbol out_var)
  get_filename_component(stem "${plist}" NAME_WE)
  set(ciphered "${CMAKE_CURRENT_BINARY_DIR}/${stem}.cf")
  set(embedded "${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp")
  add_custom_command(
    OUTPUT "${ciphered}"
    COMMAND mirethjs-cipher cipher "${plist}" "${ciphered}"
    DEPENDS mirethjs-cipher "${plist}"
    COMMENT "Ciphering ${stem}")
  add_custom_command(
    OUTPUT "${embedded}"
    COMMAND "${CMAKE_COMMAND}" -DINPUT=${ciphered} -DOUTPUT=${embedded}
            -DSYMBOL=${symbol} -P "${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake"
    DEPENDS "${ciphered}" "${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake"
    COMMENT "Embedding ${stem}")
  set(${out_var} "${embedded}" PARENT_SCOPE)
endfunction()
