# Lays out the npm package in PACKAGE_DIR (the sources, the licence and the
# module, each readable by all and executable by none) and packs it into
# DESTINATION with npm, which writes fixed times and modes in a fixed order.
file(COPY ${JS_DIR}/index.js ${JS_DIR}/index.d.ts ${LICENSE_FILE} DESTINATION ${PACKAGE_DIR}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(COPY_FILE ${MODULE} ${PACKAGE_DIR}/veltrane.wasm)
file(CHMOD ${PACKAGE_DIR}/veltrane.wasm PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(COMMAND ${NPM} pack --ignore-scripts --silent --pack-destination ${DESTINATION}
                WORKING_DIRECTORY ${PACKAGE_DIR} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
