# Shared by the check scripts that CTest runs with `cmake -P`.

# vellomir_require_variables(<name>...): stops the script when one of them is not set.
function(vellomir_require_variables)
  foreach(var ${ARGN})
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "${var} is not set")
    endif()
  endforeach()
endfunction()

# run_step(<what> <command>...): runs the command and stops the script, with its output, when
# it fails; otherwise its standard output is left in step_output.
function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()
