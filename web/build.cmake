# Runs npm for the web UI when it has to: `npm ci` when node_modules is missing
# or older than package-lock.json (npm keeps its copy of the lock file there),
# `npm run build` when dist/index.html is missing or older than one of the
# inputs listed in the file INPUTS. The plain, sanitized, fuzzing and package
# build trees share web/dist; ninja would run npm again the first time each new
# tree builds, as it has no record of the command there yet.
#
#   cmake -D NPM=… -D WEB=… -D INPUTS=… -P build.cmake

set(installed ${WEB}/node_modules/.package-lock.json)
if(NOT EXISTS ${installed} OR ${WEB}/package-lock.json IS_NEWER_THAN ${installed})
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund
    WORKING_DIRECTORY ${WEB} COMMAND_ERROR_IS_FATAL ANY)
endif()

set(index ${WEB}/dist/index.html)
file(STRINGS ${INPUTS} inputs)
foreach(input IN LISTS inputs)
  if(${input} IS_NEWER_THAN ${index})
    execute_process(COMMAND ${NPM} run build WORKING_DIRECTORY ${WEB} COMMAND_ERROR_IS_FATAL ANY)
    return()
  endif()
endforeach()
