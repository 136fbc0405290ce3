# Puts the compiled engine and the form's script into the page template:
# cmake -DTEMPLATE= -DENGINE= -DWASM= -DAPP= -DVERSION= -DOUTPUT= -P assemble.cmake
# The template marks the places %%VERSION%%, %%ENGINE%%, %%WASM%% (the
# WebAssembly in base64) and %%APP%%.
cmake_minimum_required(VERSION 3.25)
file(READ ${TEMPLATE} page)
file(READ ${ENGINE} engine)
file(READ ${APP} app)
file(READ ${WASM} wasm)
foreach(script engine app)
    # a script ends at the first </script, whatever stands around it
    string(TOLOWER "${${script}}" lower)
    string(FIND "${lower}" "</script" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "${script} holds </script and cannot stand inline")
    endif()
endforeach()
string(REPLACE "%%VERSION%%" "${VERSION}" page "${page}")
string(REPLACE "%%ENGINE%%" "${engine}" page "${page}")
string(REPLACE "%%WASM%%" "${wasm}" page "${page}")
string(REPLACE "%%APP%%" "${app}" page "${page}")
file(WRITE ${OUTPUT}.part "${page}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
