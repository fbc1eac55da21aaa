# Our own targets call ovrano_warnings(target); third-party code keeps its own flags.
function(ovrano_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
