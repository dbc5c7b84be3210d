# Libraries of the system register their classes by name from static
# initialisers, in translation units that nothing may reference. Each library
# is therefore a shared object: all of its code is loaded with it, so every
# registration runs. Programs keep every library they link (--no-as-needed),
# even one they call nothing of directly.

# tarvo_add_library(<name> <sources...>): the library of one subsystem, with
# src/ as its public include root.
function(tarvo_add_library name)
  add_library(${name} SHARED ${ARGN})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_options(${name} INTERFACE "LINKER:--no-as-needed")
  # A library's calls and function pointers to its own functions are bound
  # when it is linked, not looked up by the dynamic loader across every
  # library at each start: about a quarter of the symbol look-ups a start
  # pays. Only functions are bound so: data (static variables of inline
  # functions and templates, type information, vtables as objects) stays
  # one per process across libraries. What this gives up is one address per
  # inline function across libraries, which nothing here compares.
  target_link_options(${name} PRIVATE "LINKER:-Bsymbolic-functions")
endfunction()

# tarvo_link_libraries(<target> <PUBLIC|PRIVATE> <tarvo libraries...>): links
# the system's own libraries.
function(tarvo_link_libraries target scope)
  target_link_libraries(${target} ${scope} ${ARGN})
endfunction()
