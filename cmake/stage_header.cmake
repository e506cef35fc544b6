# Copies the public header IN to OUT for installation, turning the tree-root includes of folio's
# own headers ("value/value.h") into their installed form ("folio/value/value.h"). PREFIXES is the
# list of top-level folders of the installed modules, separated by '|'.
file(READ "${IN}" text)
string(REGEX REPLACE "#include \"(${PREFIXES})/" "#include \"folio/\\1/" text "${text}")
file(WRITE "${OUT}" "${text}")
