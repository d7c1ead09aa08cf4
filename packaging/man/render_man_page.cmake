# Turns a manual page source into gzipped roff, as Debian keeps its pages:
#   cmake -DSCDOC=... -DGZIP=... -DINPUT=page.scd -DOUTPUT=page.1.gz -P render_man_page.cmake
get_filename_component(roff "${OUTPUT}" NAME_WLE)
get_filename_component(directory "${OUTPUT}" DIRECTORY)
set(roff "${directory}/${roff}")
execute_process(COMMAND "${SCDOC}" INPUT_FILE "${INPUT}" OUTPUT_FILE "${roff}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "scdoc failed on ${INPUT}")
endif()
# -n leaves the name and time out, so that the same page gives the same bytes.
execute_process(COMMAND "${GZIP}" -9 -n -c "${roff}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${roff}")
endif()
