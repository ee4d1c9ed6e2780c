# Installs the tests' npm tools from package-lock.json into BINARY_DIR, once
# for each lock file; no browser is downloaded.
file(COPY ${SOURCE_DIR}/package.json ${SOURCE_DIR}/package-lock.json DESTINATION ${BINARY_DIR})
file(SHA256 ${SOURCE_DIR}/package-lock.json lock)
if(EXISTS ${BINARY_DIR}/installed AND EXISTS ${BINARY_DIR}/node_modules)
  file(READ ${BINARY_DIR}/installed installed)
  if(installed STREQUAL lock)
    return()
  endif()
endif()
set(ENV{PUPPETEER_SKIP_DOWNLOAD} 1)
set(ENV{PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD} 1)
execute_process(COMMAND ${NPM} ci --ignore-scripts --no-audit --no-fund
                WORKING_DIRECTORY ${BINARY_DIR} COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${BINARY_DIR}/installed ${lock})
