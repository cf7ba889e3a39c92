# Makes the page's one script: the module and the page's code inside one
# function, which the page runs and which a Web Worker runs again from the
# function's own text, since pages opened from disk may not start workers
# from files.
file(READ ${MODULE} module)
file(READ ${APP} app)
file(MAKE_DIRECTORY ${SITE})
file(WRITE ${SITE}/trimaze.js "function trimazeScript() {\n${module}\n${app}\n}\ntrimazeScript();\n")
configure_file(${PAGE} ${SITE}/index.html COPYONLY)
