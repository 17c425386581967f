# kestrin_npm_ci(SOURCE_DIR DEST_DIR WHAT): installs the npm packages pinned
# by SOURCE_DIR/package.json and package-lock.json into DEST_DIR/node_modules
# with `npm ci` at configure time, again only when the lock file changes (its
# hash is kept in DEST_DIR/installed-lock.sha256). WHAT names them in the
# messages. Nothing is fetched at build or run time.
function(kestrin_npm_ci source_dir dest_dir what)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${source_dir}/package.json ${source_dir}/package-lock.json)
  file(SHA256 ${source_dir}/package-lock.json lock_hash)
  set(stamp ${dest_dir}/installed-lock.sha256)
  set(installed_hash "")
  if(EXISTS ${stamp})
    file(READ ${stamp} installed_hash)
  endif()
  if(installed_hash STREQUAL lock_hash)
    return()
  endif()
  find_program(NPM_PROGRAM npm)
  if(NOT NPM_PROGRAM)
    message(FATAL_ERROR "${what}: npm is needed to install them: run scripts/install-deps, or install nodejs and npm.")
  endif()
  message(STATUS "${what}: npm ci in ${dest_dir}")
  file(REMOVE_RECURSE ${dest_dir})
  file(MAKE_DIRECTORY ${dest_dir})
  file(COPY ${source_dir}/package.json ${source_dir}/package-lock.json DESTINATION ${dest_dir})
  execute_process(
    COMMAND ${NPM_PROGRAM} ci --ignore-scripts --no-audit --no-fund --prefer-offline --loglevel=error
    WORKING_DIRECTORY ${dest_dir}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what}: npm ci failed in ${dest_dir}:\n${output}")
  endif()
  file(WRITE ${stamp} ${lock_hash})
endfunction()
