# Puts the templates that quillon-mkdb made in STAGE into DEST (the CommData
# folder beside the executable). The build only ever writes templates. The
# registry is replaced only when it is the template an earlier build put there
# (its SHA-256 is recorded in RECORD): an old layout or a portable copy kept its
# live registry in this very folder, so any other file there is left as it is.
# The diary template was never live data anywhere and is always renewed.
foreach(var STAGE DEST RECORD)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "InstallTemplates.cmake needs -D${var}=...")
    endif()
endforeach()

file(MAKE_DIRECTORY "${DEST}" "${RECORD}")
foreach(name JrnlUsers.mdb JrnlComm.mdb)
    set(target "${DEST}/${name}")
    set(record "${RECORD}/${name}.sha256")
    if(name STREQUAL "JrnlUsers.mdb" AND EXISTS "${target}")
        file(SHA256 "${target}" current)
        set(built "")
        if(EXISTS "${record}")
            file(READ "${record}" built)
        endif()
        if(NOT current STREQUAL built)
            message(WARNING "${target} is not a template this build made; it may hold live data and is left as it is.")
            continue()
        endif()
    endif()
    file(COPY_FILE "${STAGE}/${name}" "${target}.part")
    file(SHA256 "${target}.part" made)
    file(RENAME "${target}.part" "${target}")
    file(WRITE "${record}" "${made}")
endforeach()
