# Warnings every target of the project compiles with.
function(velk_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VELK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
